// The moderation screens as they show in the app's frame, per size and language, kept in the
// build's shots folder.
#include "FrameFixture.h"
#include "module/lang/StringStore.h"
#include "module/profiles/moderation/PopUpLogs.h"
#include "module/profiles/moderation/ReportSheets.h"
#include "module/profiles/moderation/RulesPopup.h"
#include "module/profiles/moderation/Terms.h"
#include "module/profiles/moderation/UserModeration.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// ClaimMenu and ClaimNick make the same call: only the pictures given to bob beforehand decide
// which sheet opens. Terms0 and Terms2 share one branch and differ by a page jump.
enum class What { Terms0, Terms2, Rules, ClaimMenu, ClaimNick, Complaint, ComplaintText, Logs };

// The name serves twice, as the test's suffix and in the picture's file name. It has to be unique
// and made of letters, digits and underscores, or GoogleTest rejects the suite.
struct ShotCase {
    const char* name;
    int w, h;
    const char* language;
    What what;
};
// GoogleTest finds this overload by argument type. Without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModerationShots : public FrameFixture, public ::testing::WithParamInterface<ShotCase> {
protected:
    // Returns void because ASSERT_TRUE can only stand in a function that returns nothing. A locale
    // file that won't open marks the test failed and ends this helper.
    void useLanguage(const QString& lang)
    {
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto& store = lumo::StringStore::instance();
        store.addBundle(lang, lumo::StringStore::BASE,
                        QJsonDocument::fromJson(file.readAll()).object());
        // The chain holds this one language, so a key absent from its bundle has no second
        // language in the chain to come from.
        store.setLocaleChain({lang});
    }
};

TEST_P(ModerationShots, ShowsInTheFrame)
{
    const ShotCase& c = GetParam();
    startFrame(c.w, c.h);
    const QString lang = QString::fromLatin1(c.language);
    useLanguage(lang);
    if (lang != u"en"_s)
        app->setLangModule(lang);
    // The viewer and the reported user need different ids. The viewer is set before a screen is
    // built, and bob is in the pool before a sheet or popup is opened on him.
    lumo::My::setInfo(lumo::User::make(u"a00000000000000000000000000000a1"_s));
    const lumo::UserPtr bob = lumo::User::make(u"b00000000000000000000000000000b1"_s);
    bob->setName(lang == u"ar"_s ? u"بوريس"_s : u"Boris"_s);
    lumo::PoolUsers::addUser(bob);

    switch (c.what) {
    case What::Terms0:
    case What::Terms2: {
        auto* terms = new lumo::Terms;
        // Jumps straight to the last page, which two clicks on the first page would otherwise
        // reach.
        if (c.what == What::Terms2)
            terms->setPage(u"underage"_s);
        lumo::PopUper::show(terms);
        break;
    }
    case What::Rules:
        // Installed before the popup is constructed, since the popup takes its text from these
        // services. The third rule carries an https anchor, so the shot also shows how a link is
        // drawn.
        lumo::RulesPopup::installServices({
            .rulesText =
                [] {
                    return QString(u"• "_s + lumo::Lumo::getString(u"chat_rule_0"_s) + u"\n\n• "_s +
                                   lumo::Lumo::getString(u"chat_rule_1"_s) + u"\n\n• "_s +
                                   lumo::Lumo::getString(u"chat_rule_2"_s) +
                                   u" <a href=\"https://store.test/app\">store</a>"_s);
                },
            .links = {},
            .logined = [] { return true; },
            .text = [](const QString& key) { return lumo::Lumo::getString(key); },
            .openUrl = {},
        });
        lumo::PopUper::show(new lumo::RulesPopup);
        break;
    case What::ClaimMenu:
        // Both pictures must be set before showClaimMenu. With neither picture nor video it skips
        // the first sheet and opens the nickname reasons, which is the ClaimNick shot.
        bob->setAvatar(u"https://img.test/a.jpg"_s);
        bob->setPhoto(u"https://img.test/p.jpg"_s);
        lumo::SwipeMenuClaim::showClaimMenu(bob, nullptr);
        break;
    case What::ClaimNick:
        lumo::SwipeMenuClaim::showClaimMenu(bob, nullptr);
        break;
    case What::Complaint: {
        auto* popup = new lumo::PopupComplaint;
        popup->setUser(bob);
        lumo::PopUper::show(popup);
        break;
    }
    case What::ComplaintText:
        lumo::PopUper::show(new lumo::PopupComplaintText);
        break;
    case What::Logs: {
        lumo::My::setAdmin(true);
        // Each callback that is filled in answers at once, inside the call, so the log needs no
        // wait for data. The third line holds a bold tag, so the shot shows whether markup from a
        // log entry is drawn as plain text.
        lumo::PopUpLogs::installServices({
            .getLogs =
                [](auto done, const QString&, int) {
                    done(QStringList{u"1766900000log_buy_gift_set|250M-50|G12|valentine"_s,
                                     u"1766903600log_x|12E3|1500"_s,
                                     u"1766907200log_x|<b>not bold</b>"_s});
                },
            .accountData =
                [](const QString&, const QString&, auto done) {
                    done(
                        QVariantMap{{u"email"_s, u"boris@mail.test"_s}, {u"fio"_s, u"Boris B."_s}});
                },
            .loadUsers = [](const QStringList&, auto done) { done(); },
            .openCard = {},
            .openGift = {},
            .count = {},
        });
        auto* logs = new lumo::PopUpLogs;
        logs->setUser(bob);
        lumo::PopUper::show(logs);
        break;
    }
    }
    // Sixty steps of 16 ms move the test clock by 960 ms. Each step also draws a frame and runs
    // queued events, so opening animations and deferred work are done before the grab.
    for (int i = 0; i < 60; ++i) {
        clock.advance(16);
        frames(1);
        QCoreApplication::processEvents();
    }
    // Without this check a screen that failed to open would still give a valid picture of the bare
    // frame and pass.
    ASSERT_FALSE(lumo::PopUper::popups().isEmpty());
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    QDir().mkpath(dir);
    // The shot is only saved, not compared with a reference, so a change in looks does not fail
    // the test.
    EXPECT_TRUE(shot.save(dir + u"/moderation_"_s + QString::fromLatin1(c.name) + u".png"_s));
    // The popup stack is reached through static calls rather than owned by this test, so it is
    // emptied before the fixture goes down.
    lumo::PopUper::closeAll();
}

// Adjacent string literals are joined by the compiler, so tag and lang must be literals and not
// variables. For "rules" and "ar" the first case is named rules_ar_320x568 and its picture
// moderation_rules_ar_320x568.png. There is no trailing comma, since the caller supplies the
// separators.
#define SIZES(what, tag, lang)                                                                     \
    ShotCase{tag "_" lang "_320x568", 320, 568, lang, what},                                       \
        ShotCase{tag "_" lang "_360x640", 360, 640, lang, what},                                   \
        ShotCase{tag "_" lang "_760x650", 760, 650, lang, what}, ShotCase                          \
    {                                                                                              \
        tag "_" lang "_1280x720", 1280, 720, lang, what                                            \
    }
// Two languages at four sizes make eight cases for a screen.
#define LANGUAGES(what, tag) SIZES(what, tag, "en"), SIZES(what, tag, "ar")

// Eight screens with eight cases give 64 pictures. A new screen needs a What value, a branch in
// the switch and a line here.
INSTANTIATE_TEST_SUITE_P(Cases, ModerationShots,
                         ::testing::Values(LANGUAGES(What::Terms0, "terms_first"),
                                           LANGUAGES(What::Terms2, "terms_last"),
                                           LANGUAGES(What::Rules, "rules"),
                                           LANGUAGES(What::ClaimMenu, "claimMenu"),
                                           LANGUAGES(What::ClaimNick, "claimNick"),
                                           LANGUAGES(What::Complaint, "complaint"),
                                           LANGUAGES(What::ComplaintText, "complaintText"),
                                           LANGUAGES(What::Logs, "logs")),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
