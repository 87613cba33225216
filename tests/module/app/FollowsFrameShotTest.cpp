// The follow list over the real application frame, in English, Russian and Arabic at each
// window size, kept in the build's shots folder.
#include "FrameFixture.h"
#include "module/lang/StringStore.h"
#include "module/screens/follows/PopupSubscription.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// Each case starts the frame in one size and language, loads the list's texts from the locale
// files, fills the user pool and the user's friends, opens the list and saves a picture of the
// window. Texts, users and friends go into shared static stores and have to be there before
// openMySubscription runs. followShots supplies the cases.
QJsonObject followsBundle(const QString& lang)
{
    QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
    // A file that cannot be opened gives an empty object, so the test goes on with an empty bundle
    // instead of stopping here.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

struct FollowShot {
    const char* lang;
    int w, h;
};

class FollowsInTheFrame : public FrameFixture, public ::testing::WithParamInterface<FollowShot> {};

TEST_P(FollowsInTheFrame, ListWhomTheUserFollows)
{
    const FollowShot& c = GetParam();
    const QString lang = QString::fromLatin1(c.lang);
    startFrame(c.w, c.h);
    if (lang != u"en"_s)
        app->setLangModule(lang);
    auto& store = lumo::StringStore::instance();
    store.addBundle(u"en"_s, lumo::StringStore::BASE, followsBundle(u"en"_s));
    if (lang != u"en"_s)
        store.addBundle(lang, lumo::StringStore::BASE, followsBundle(lang));
    // Arabic gets the chain ar, en; English stands alone so that it is not listed twice.
    store.setLocaleChain(lang == u"en"_s ? QStringList{lang} : QStringList{lang, u"en"_s});

    const QStringList names{u"Anna"_s, u"Борис"_s, u"ليلى"_s, u"Zoe"_s};
    QVariantList array;
    QVariantMap friends;
    for (int i = 0; i < names.size(); ++i) {
        // Pads on the right to the id length: i = 1 gives f1x followed by zeros.
        const QString id = QString(u"f%1x"_s.arg(i)).leftJustified(lumo::User::ID_LENGTH, u'0');
        lumo::UserPtr u = lumo::User::make(id);
        u->setName(names[i]);
        // Experience falls with the index, 4000 down to 1000, so no two users tie.
        u->setExperience(1000 * (names.size() - i));
        lumo::PoolUsers::addUser(u);
        array << id;
        // Only the users at 0 and 2 go into the friends map, while all four are in the array; the
        // list must still have four rows.
        if (i % 2 == 0)
            friends.insert(id, u"0"_s);
    }
    lumo::My::setFriendsArray(array);
    lumo::My::setFriends(friends);
    lumo::UserPtr me = lumo::User::make(u"mex"_s.leftJustified(lumo::User::ID_LENGTH, u'0'));
    lumo::PoolUsers::addUser(me);
    lumo::My::setInfo(me);
    lumo::Lumo::setLogined(true); // the list is for signed-in users
    lumo::NavigationLogic::openMySubscription();
    settle();
    // Null both when no screen is open and when another kind of screen is, so the assert below
    // covers the two.
    auto* list = qobject_cast<lumo::PopupSubscription*>(
        lumo::PopUper::currentScreen() ? lumo::PopUper::currentScreen()->popupItem() : nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowCount(), names.size());
    EXPECT_FALSE(list->loading());

    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    // QImage::save does not create folders, so the path must exist first.
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + u"/frame_follows_%1_%2x%3.png"_s.arg(lang).arg(c.w).arg(c.h)));
}

std::vector<FollowShot> followShots()
{
    std::vector<FollowShot> out;
    for (const char* lang : {"en", "ru", "ar"})
        for (auto [w, h] : {std::pair{320, 568}, {360, 640}, {760, 650}, {1280, 720}})
            out.push_back({lang, w, h});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Follows, FollowsInTheFrame, ::testing::ValuesIn(followShots()),
                         [](const auto& info) {
                             return std::string(info.param.lang) + "_" +
                                    std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h);
                         });

} // namespace
