// The missed-call popup: the caller's preview, calling back or ending the caller's broadcast in
// the own room, ignoring the caller, and its compact layout.
#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/lang/StringStore.h"
#include "module/screens/call/PopupCallBackScreen.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/video/side/PoolPreviews.h"
#include "module/video/side/PreviewLoader.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// Opens PopupCallBackScreen for a caller and checks what it shows and what each button leads to.
// The fixture installs two recording actions in place of real ones, one for calling back and one
// for ending the caller's broadcast, and also collects the chat's system messages. A test prepares
// previews or broadcasts, opens the popup, clicks, and compares the recorded lists and the popup
// stack. The actions, strings and user pool are shared state, so SetUp and TearDown both reset the
// module around each test.
const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kCaller = u"b00000000000000000000000000000b1"_s;
const QString kStranger = u"d00000000000000000000000000000d1"_s;

class CallBack : public OverlayFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        My::setInfo(User::make(kMe));
        // Just the one string that the ignore test reads is loaded.
        StringStore::instance().addBundle(
            u"en"_s, StringStore::BASE,
            QJsonObject{{u"added_to_the_ignore"_s, u"{0} was added to your ignore list."_s}});
        StringStore::instance().setLocaleChain({u"en"_s});
        caller = User::make(kCaller);
        caller->setName(u"Bo"_s);
        // The register starts a broadcast once its people's profiles are known.
        PoolUsers::addUser(caller);
        PoolUsers::addUser(User::make(kStranger));
        PoolUsers::addUser(My::info());
        PopupCallBackScreen::installActions(
            {[this](const UserPtr& u) { calls << u->iid(); },
             [this](const QString& uid) { companionsEnded << uid; }});
        // Using the owner as context ends the connection together with it, so the lambda cannot
        // run on a fixture that is gone.
        QObject::connect(ChatInputState::instance(), &ChatInputState::systemMessageAdded, &owner,
                         [this](const QString& text, const QVariantMap& values) {
                             lines << text;
                             lineUsers << values.value(u"user"_s).value<UserPtr>();
                         });
    }
    void TearDown() override
    {
        // The installed actions capture this fixture, so they are replaced before it is destroyed.
        PopupCallBackScreen::installActions({});
        StringStore::instance().reset();
        OverlayFixture::TearDown();
        resetModuleState();
    }
    // The caller is set before the popup is shown. Tests leave the returned pointer alone once a
    // click has closed the popup.
    PopupCallBackScreen* open()
    {
        auto* popup = new PopupCallBackScreen;
        popup->setToUser(caller);
        PopUper::show(popup);
        return popup;
    }
    UserPtr caller;
    QStringList calls, companionsEnded, lines;
    QList<UserPtr> lineUsers;
};

TEST_F(CallBack, TheCachedPreviewShowsAtOnce)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The preview is stored before opening and the clock is not moved, so the picture can come
    // only from the pool, not from a later load.
    PoolPreviews::addPreview(kCaller, picture);
    PopupCallBackScreen* popup = open();
    EXPECT_TRUE(popup->picShown());
    EXPECT_EQ(popup->picture().pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(CallBack, NoPreviewShowsNoPictureAndTheButtonsStillWork)
{
    PopupCallBackScreen* popup = open();
    EXPECT_FALSE(popup->picShown());
    // One millisecond past the batch delay plus its timeout, so a request made on opening has had
    // its full time and run out.
    clock.advance(PreviewLoader::BATCH_MS + PreviewLoader::BATCH_TIMEOUT_MS + 1);
    EXPECT_FALSE(popup->picShown());
    popup->callClicked();
    EXPECT_EQ(calls, QStringList{kCaller});
    EXPECT_TRUE(stack().isEmpty());
}

struct ColourCase {
    const char* name;
    QString room; // the caller's broadcast; empty for none
    QString colour;
    // Picks which of the two recording lists must hold the caller; the other must stay empty.
    bool endsCompanion;
};
void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}
class CallBackButton : public CallBack, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(CallBackButton, CallsBackUnlessTheCallerIsLiveInTheOwnRoom)
{
    const ColourCase& c = GetParam();
    if (!c.room.isEmpty())
        PostersScreen::broadcastStart({{u"uid"_s, kCaller}, {u"roomId"_s, c.room}});
    PopupCallBackScreen* popup = open();
    EXPECT_EQ(popup->callColor(), c.colour);
    popup->callClicked();
    EXPECT_TRUE(stack().isEmpty()) << "the popup closes first";
    // Both lists are compared whole, so doing both actions, or one of them twice, fails as well.
    EXPECT_EQ(companionsEnded, c.endsCompanion ? QStringList{kCaller} : QStringList{});
    EXPECT_EQ(calls, c.endsCompanion ? QStringList{} : QStringList{kCaller});
}
// Only a room that starts with the own id turns the button orange: kMe with "_1_k2j3" ends the
// companion, while the caller's or a stranger's room stays green and calls back.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallBackButton,
    ::testing::Values(ColourCase{"NotLive", {}, u"green"_s, false},
                      ColourCase{"LiveInTheOwnRoom", kMe + u"_1_k2j3"_s, u"orange"_s, true},
                      ColourCase{"LiveInTheirRoom", kCaller, u"green"_s, false},
                      ColourCase{"LiveInAStrangersRoom", kStranger, u"green"_s, false}));

TEST_F(CallBack, IgnoringListsTheCallerAndSaysSoInTheChat)
{
    PopupCallBackScreen* popup = open();
    popup->ignorClicked();
    // checkIgnor gives back the id itself when the user is listed.
    EXPECT_EQ(RoomsManager::checkIgnor(kCaller), kCaller);
    ASSERT_EQ(lines.size(), 1);
    // The "{0}" of the loaded string has become the marker "%user%", and the user object travels
    // beside the text in the values map.
    EXPECT_EQ(lines[0], u"%user% was added to your ignore list."_s);
    EXPECT_EQ(lineUsers.value(0), caller);
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(CallBack, NarrowScreensSwitchTheCompactLayoutOnEachResize)
{
    PopupCallBackScreen* popup = open();
    EXPECT_FALSE(popup->mobile());
    // Either side below 400 makes the layout compact: 399x650 and 760x399 do, while exactly
    // 400x400 does not.
    for (const auto& [w, h, compact] : {std::tuple{399, 650, true}, std::tuple{760, 650, false},
                                        std::tuple{760, 399, true}, std::tuple{400, 400, false}}) {
        Settings::W = w;
        Settings::H = h;
        // Setting an unchanged size would signal nothing, so the width grows by one on each pass
        // to make the popup look at Settings again.
        popup->setSize(QSizeF(popup->width() + 1, popup->height()));
        EXPECT_EQ(popup->mobile(), compact) << w << "x" << h;
    }
}

} // namespace
