/*
 * Drives the settings screens through real taps: the row widget, the settings menu, the language
 * sheet and the sign-in sheet. Each test builds the window, sets the account and language the case
 * needs, opens or creates an item, and then reads its geometry, the overlay stack, the signals of
 * SwipeMenuSettings::actions() or the calls recorded by the host. Account and language are set
 * before the sheet is opened, since the expected rows and marks depend on them. Checks placed
 * right after click() cover what happens within the tap itself; those after settle() cover the
 * state once the overlays have finished moving.
 */
#include "SheetsFixture.h"
#include "module/core/TipsKeys.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/settings/SettingButton.h"
#include "module/screens/settings/SwipeChangeLanguage.h"
#include "module/screens/settings/SwipeLogIn.h"
#include "module/screens/settings/SwipeMenuNotification.h"
#include "module/screens/settings/SwipeMenuSettings.h"
#include "module/ui/badges/Badges.h"
#include "module/ui/sliders/Sliders.h"

#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

// The QML snippets below import Lumo.Screens by name. In a static build that import resolves
// because these macros link the plugins in.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

using namespace sheets_test;

namespace {

// ---- the row widget

struct RowCase {
    const char* name;
    const char* lead; // "picture", "item" or "" (none)
    bool trailing;    // the owner gives its own trailing element
    bool hideArraw;
    // The expected x of the label: LABEL_LEFT without a picture, 57 with one.
    double labelLeft;
    const char* shownTrailing; // "arrow", "own" or "" (none)
};

class RowBuild : public SheetsFixture, public ::testing::WithParamInterface<RowCase> {};

// Only a picture moves the label; an unset trailing element becomes the arrow unless hidden.
TEST_P(RowBuild, PlacesItsParts)
{
    const RowCase& c = GetParam();
    build();
    // The row is assembled as QML text. A part the case does not want is left out altogether, so
    // the property stays unset and the widget's own default is what gets tested.
    const QByteArray lead =
        QByteArray(c.lead) == "picture" ? "prevElement: FlagPicture { code: 'de' }\n"
        : QByteArray(c.lead) == "item"  ? "prevElement: Rectangle { width: 20; height: 20 }\n"
                                        : "";
    const QByteArray trailing =
        c.trailing ? "element: Rectangle { objectName: 'own'; width: 30; height: 10 }\n" : "";
    auto* row = create<SettingButton>("import QtQuick\nimport Lumo.Screens\nSettingButton {\n"
                                      "width: 300\ntext: 'Row'\n" +
                                      lead + trailing +
                                      "hideArraw: " + (c.hideArraw ? "true" : "false") + "\n}\n");
    ASSERT_NE(row, nullptr);
    row->setParentItem(window->contentItem());
    // Lets the event loop run before positions are read.
    QTest::qWait(20);

    EXPECT_EQ(row->labelLeft(), c.labelLeft);
    EXPECT_GE(row->height(), SettingButton::MIN_HEIGHT);
    EXPECT_EQ(row->currentState(), QStringLiteral("normal"));
    const QString shown = QString::fromLatin1(c.shownTrailing);
    // Both the property and the item's real visibility are compared, so they cannot drift apart
    // unnoticed.
    EXPECT_EQ(row->arrowShown(), shown == u"arrow");
    EXPECT_EQ(row->arrow()->isVisible(), shown == u"arrow");
    if (shown == u"own") {
        ASSERT_NE(row->element(), nullptr);
        EXPECT_EQ(row->element()->objectName(), QStringLiteral("own"));
        // at the trailing edge, beside the label, not under it
        const double right = row->element()->mapToItem(row, QPointF(30, 0)).x();
        // The own element is 30 wide, so its point x = 30 is its right edge. In a row 300 wide
        // that edge belongs at 288, give or take 1, which puts the left edge near 258, and the
        // label has to end at or before that.
        EXPECT_NEAR(right, row->width() - 12, 1);
        EXPECT_LE(row->label()->x() + row->label()->width(),
                  row->element()->mapToItem(row, {0, 0}).x());
    } else if (shown.isEmpty()) {
        EXPECT_EQ(row->element(), nullptr);
    }
    // A picture is moved into the row's holder. A plain item stays out of it and leaves the label
    // where it was.
    if (QByteArray(c.lead) == "picture") {
        EXPECT_EQ(row->prevElement()->parentItem()->objectName(), QStringLiteral("prevHolder"));
    } else if (QByteArray(c.lead) == "item") {
        EXPECT_NE(row->prevElement()->parentItem(), part(row, QStringLiteral("prevHolder")));
    }

    // A tap anywhere on the row, the label included, is one click.
    QSignalSpy clicks(row, &SettingButton::clicked);
    click(row->label());
    EXPECT_EQ(clicks.count(), 1);
}

// hideArraw affects the default arrow alone: with an own trailing element the last case still
// shows that element.
INSTANTIATE_TEST_SUITE_P(
    Parts, RowBuild,
    ::testing::Values(
        RowCase{"Plain", "", false, false, SettingButton::LABEL_LEFT, "arrow"},
        RowCase{"PictureFirst", "picture", false, false, 57, "arrow"},
        RowCase{"NonPictureIgnored", "item", false, false, SettingButton::LABEL_LEFT, "arrow"},
        RowCase{"ArrowHidden", "", false, true, SettingButton::LABEL_LEFT, ""},
        RowCase{"OwnTrailing", "picture", true, false, 57, "own"},
        RowCase{"OwnTrailingWithArrowHidden", "", true, true, SettingButton::LABEL_LEFT, "own"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the settings sheet

enum class Who { Nobody, GuestSession, Registered };

struct RowsCase {
    const char* name;
    Who who;
    const char* shown; // the visible rows, in order
};

class SettingsRows : public SheetsFixture, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(SettingsRows, ShowsTheRowsOfItsState)
{
    const RowsCase& c = GetParam();
    build();
    // Each case starts signed out, and signIn() is then told whether the session is a guest one. A
    // guest session is expected to give the same state and rows as nobody being signed in.
    host.logged = false;
    if (c.who != Who::Nobody)
        signIn(c.who == Who::GuestSession);
    auto* sheet = open(new SwipeMenuSettings);

    EXPECT_EQ(sheet->currentState(),
              c.who == Who::Registered ? SwipeMenuSettings::LOGINED : SwipeMenuSettings::GUEST);
    QStringList visible;
    // Starts below zero so that a first row at y = 0 still passes the strict comparison.
    double lastY = -1;
    // Object names are the row name plus "Row", as in "languageRow". The item must exist even when
    // hidden; visibility decides whether it is listed.
    for (const QString& row : SwipeMenuSettings::rows()) {
        auto* item = sheet->findChild<SettingButton*>(row + QStringLiteral("Row"));
        ASSERT_NE(item, nullptr) << row.toStdString();
        if (!item->isVisible())
            continue;
        visible << row;
        // Scene coordinates make rows comparable even if they have different parents.
        const double y = item->mapToScene({0, 0}).y();
        EXPECT_GT(y, lastY) << row.toStdString() << " stands below the row before it";
        lastY = y;
        EXPECT_FALSE(item->text().isEmpty());
    }
    // The names come in the order of rows(), and the y check ties that order to the screen, so
    // this one string covers both which rows show and how they are stacked.
    EXPECT_EQ(visible.join(u' '), QString::fromLatin1(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    States, SettingsRows,
    ::testing::Values(
        RowsCase{"SignedOut", Who::Nobody, "language fullScreen logIn rules dailyBonus support"},
        RowsCase{"GuestSession", Who::GuestSession,
                 "language fullScreen logIn rules dailyBonus support"},
        RowsCase{"Registered", Who::Registered,
                 "profile notifications language fullScreen logOut rules dailyBonus support"}),
    [](const auto& info) { return std::string(info.param.name); });

// A hidden row takes no space: the row after it stands where it would have stood.
TEST_F(SettingsRows, HiddenRowsTakeNoSpace)
{
    // A plain TEST_F on a parameterized fixture runs once and has no parameter, so it must not
    // call GetParam().
    build();
    host.logged = false;
    auto* sheet = open(new SwipeMenuSettings);
    auto* language = sheet->findChild<SettingButton*>(QStringLiteral("languageRow"));
    auto* caption = sheet->findChild<QQuickItem*>(QStringLiteral("mainCaption"));
    ASSERT_TRUE(language && caption);
    // Signed out, the profile and notifications rows are hidden, so the language row has to start
    // right at the bottom of the caption. Both y values are relative to a parent, so the two items
    // must share one.
    EXPECT_NEAR(language->y(), caption->y() + caption->height(), 0.5);
}

struct TapCase {
    const char* name;
    const char* row;
    // Compared by meta-object, so one test body can check for different overlay classes.
    const QMetaObject* opens; // the overlay on top afterwards, or none
    const char* signal;       // the action asked of the features above, or none
};

class SettingsTaps : public SheetsFixture, public ::testing::WithParamInterface<TapCase> {};

TEST_P(SettingsTaps, EachRowDoesItsOwnThing)
{
    const TapCase& c = GetParam();
    build();
    signIn();
    LumoPreloader::setDFLT_LANG(QStringLiteral("en"));
    SettingsActions* actions = SwipeMenuSettings::actions();
    // The spies are connected before the tap, because a signal sent earlier would be missed.
    QSignalSpy fullscreen(actions, &SettingsActions::fullscreenWanted);
    QSignalSpy rules(actions, &SettingsActions::rulesWanted);
    QSignalSpy bonus(actions, &SettingsActions::dailyBonusWanted);
    QSignalSpy support(actions, &SettingsActions::supportWanted);
    QSignalSpy claims(actions, &SettingsActions::claimsCleanDue);
    auto* sheet = open(new SwipeMenuSettings);

    click(part(sheet, QString::fromLatin1(c.row) + QStringLiteral("Row")));
    settle();

    const QString signal = QString::fromLatin1(c.signal);
    // Every action is compared, not just the wanted one, so a row wired to a second action fails
    // too.
    EXPECT_EQ(fullscreen.count(), signal == u"fullscreen" ? 1 : 0);
    EXPECT_EQ(rules.count(), signal == u"rules" ? 1 : 0);
    EXPECT_EQ(bonus.count(), signal == u"bonus" ? 1 : 0);
    EXPECT_EQ(support.count(), signal == u"support" ? 1 : 0);
    // Cleaning claims, logging out and signing in belong to other rows; none of the rows listed
    // here may touch the session.
    EXPECT_EQ(claims.count(), 0);
    EXPECT_EQ(host.logOuts, 0);
    EXPECT_EQ(host.logins, 0);
    EXPECT_TRUE(host.authEvents.isEmpty());
    if (c.opens) {
        // Two popups means the menu is still in the stack with the new overlay above it.
        ASSERT_EQ(PopUper::popups().size(), 2);
        EXPECT_TRUE(PopUper::isInstanceOf(top(), c.opens)) << top()->metaObject()->className();
    } else {
        // Nothing opens and the menu stays: the full-screen row has no effect on a phone.
        ASSERT_EQ(PopUper::popups().size(), 1);
        EXPECT_EQ(top(), sheet);
        EXPECT_TRUE(sheet->showed());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsTaps,
    ::testing::Values(TapCase{"Profile", "profile", &PopupShortProfile::staticMetaObject, ""},
                      TapCase{"Notifications", "notifications",
                              &SwipeMenuNotification::staticMetaObject, ""},
                      TapCase{"Language", "language", &SwipeChangeLanguage::staticMetaObject, ""},
                      TapCase{"FullScreen", "fullScreen", nullptr, "fullscreen"},
                      TapCase{"Rules", "rules", nullptr, "rules"},
                      TapCase{"DailyBonus", "dailyBonus", nullptr, "bonus"},
                      TapCase{"Support", "support", nullptr, "support"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTaps, ProfileRowShowsTheOwnProfile)
{
    build();
    signIn();
    auto* sheet = open(new SwipeMenuSettings);
    click(part(sheet, QStringLiteral("profileRow")));
    auto* profile = qobject_cast<PopupShortProfile*>(top());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->user(), me);
}

// Records the log-out's steps as the launcher bridge and the stack see them.
struct OrderHost : RecordingHost {
    // Must be set before the host is installed: both overrides write through it without a null
    // check. They add their line before calling the base, so anything the base sets off is logged
    // after it.
    QStringList* log = nullptr;
    void logOut() override
    {
        *log << QStringLiteral("bridge logOut");
        RecordingHost::logOut();
    }
    void dispatchAuthEvent(const QString& type, const QString& social) override
    {
        *log << QStringLiteral("event ") + type + u'/' + social;
        RecordingHost::dispatchAuthEvent(type, social);
    }
};

TEST_F(SettingsTaps, LogOutRunsItsStepsInOrder)
{
    build();
    signIn();
    QStringList log;
    OrderHost order;
    order.log = &log;
    order.logged = true;
    // From here on the calls go to this local object instead of the fixture's host. Its own logged
    // flag was set above, because signIn() ran while the other host was in place.
    OverlayHost::install(&order);
    QObject::connect(SwipeMenuSettings::actions(), &SettingsActions::claimsCleanDue, &owned,
                     [&log] { log << QStringLiteral("claims"); });
    auto* sheet = open(new SwipeMenuSettings);
    QObject::connect(sheet, &SwipeMenu::showedChanged, &owned, [&log, sheet] {
        // The signal fires on opening as well as on closing, so only the change to hidden is
        // written down.
        if (!sheet->showed())
            log << QStringLiteral("stack closed");
    });

    click(part(sheet, QStringLiteral("logOutRow")));

    // Compared before settle(), so all four steps have to happen within the click. Claims go
    // first, while the session still exists, and the stack closes last. The event line ends in "/"
    // because log-out names no provider.
    EXPECT_EQ(log, (QStringList{QStringLiteral("claims"), QStringLiteral("bridge logOut"),
                                QStringLiteral("event logOut/"), QStringLiteral("stack closed")}));
    settle();
    EXPECT_TRUE(PopUper::popups().isEmpty());
    // The local host is about to go out of scope, so the fixture's own is put back.
    OverlayHost::install(&host);
}

// The host shows the sign-in sheet as the launcher bridge does.
struct LoginHost : RecordingHost {
    void showLogin() override
    {
        // The base call counts the request, which is what the test reads as logins; the sheet is
        // then put on the stack from within the tap.
        RecordingHost::showLogin();
        PopUper::show(new SwipeLogIn);
    }
};

TEST_F(SettingsTaps, LogInLeavesOnlyTheSignInSheet)
{
    build();
    LoginHost login;
    login.logged = false;
    OverlayHost::install(&login);
    auto* sheet = open(new SwipeMenuSettings);

    click(part(sheet, QStringLiteral("logInRow")));
    EXPECT_EQ(login.logins, 1);
    settle();

    // One popup left means the menu has closed itself and not stayed beneath the sign-in sheet.
    ASSERT_EQ(PopUper::popups().size(), 1);
    EXPECT_NE(qobject_cast<SwipeLogIn*>(top()), nullptr);
    // Backing out of the sign-in sheet leaves nothing to return to.
    PopUper::close();
    settle();
    EXPECT_TRUE(PopUper::popups().isEmpty());
    OverlayHost::install(&host);
}

// ---- the language sheet

struct CheckCase {
    const char* name;
    const char* inUse;
    const char* checked; // the one row with the mark, or none
};

class LanguageRows : public SheetsFixture, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(LanguageRows, MarkOnlyTheLanguageInUse)
{
    const CheckCase& c = GetParam();
    build();
    LumoPreloader::setDFLT_LANG(QString::fromLatin1(c.inUse));
    auto* sheet = open(new SwipeChangeLanguage);

    const auto rows = sheet->rows();
    ASSERT_EQ(rows.size(), 8);
    QStringList marked;
    for (LanguageSettingButton* row : rows) {
        // Rows carry two-letter codes. The mark depends on the code matching the language in use,
        // which the longer-code test below relies on too.
        EXPECT_EQ(row->locale().size(), 2) << row->locale().toStdString();
        EXPECT_TRUE(SettingButton::isPicture(row->prevElement())) << "each row has its flag";
        EXPECT_FALSE(row->arrowShown());
        if (row->checkMark()) {
            marked << row->locale();
            // The check mark takes the trailing slot where other rows have an arrow. A row without
            // the mark leaves that slot empty.
            EXPECT_EQ(row->element(), row->checkMark());
            EXPECT_TRUE(row->checkMark()->isVisible());
        } else {
            EXPECT_EQ(row->element(), nullptr);
        }
    }
    // checked[0] is the terminating zero for an empty string, so "ko", which has no row, expects
    // an empty list. The list also catches a second marked row.
    EXPECT_EQ(marked, c.checked[0] ? QStringList{QString::fromLatin1(c.checked)} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageRows,
                         ::testing::Values(CheckCase{"English", "en", "en"},
                                           CheckCase{"Russian", "ru", "ru"},
                                           CheckCase{"Arabic", "ar", "ar"},
                                           CheckCase{"KoreanHasNoRow", "ko", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LanguageRows, LongerCodeNeverCarriesTheMark)
{
    build();
    // Set before the rows are created, since a row without a locale of its own takes the language
    // in use.
    LumoPreloader::setDFLT_LANG(QStringLiteral("en"));
    auto* plain = create<LanguageSettingButton>(
        "import QtQuick\nimport Lumo.Screens\nLanguageSettingButton { width: 300 }\n");
    auto* longer =
        create<LanguageSettingButton>("import QtQuick\nimport Lumo.Screens\nLanguageSettingButton "
                                      "{ width: 300; locale: 'en_US' }\n");
    ASSERT_TRUE(plain && longer);
    EXPECT_EQ(plain->locale(), QStringLiteral("en")) << "the language in use unless set";
    EXPECT_NE(plain->checkMark(), nullptr);
    // "en_US" begins with the language in use but is not equal to it, so a comparison by prefix
    // would wrongly give this row the mark.
    EXPECT_EQ(longer->checkMark(), nullptr);
}

struct ChooseCase {
    const char* name;
    const char* inUse;
    const char* tapped;
};

class LanguageTap : public SheetsFixture, public ::testing::WithParamInterface<ChooseCase> {};

TEST_P(LanguageTap, ClosesAndSwitchesTheInterface)
{
    const ChooseCase& c = GetParam();
    build();
    LumoPreloader::setDFLT_LANG(QString::fromLatin1(c.inUse));
    QSignalSpy chosen(SwipeMenuSettings::actions(), &SettingsActions::languageChosen);
    auto* sheet = open(new SwipeChangeLanguage);

    click(part(sheet, QStringLiteral("lang_") + QLatin1String(c.tapped)));

    // Checked before settle(), so the closing has to begin in the tap itself.
    EXPECT_FALSE(sheet->showed()) << "the sheet slides away";
    // A fatal check, because the next line reads the first signal's first argument and needs at
    // least one to exist.
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QString::fromLatin1(c.tapped));
    settle();
    EXPECT_TRUE(PopUper::popups().isEmpty());
}

// Tapping the language already in use is expected to behave like any other row: the sheet closes
// and the choice is still announced once.
INSTANTIATE_TEST_SUITE_P(Rows, LanguageTap,
                         ::testing::Values(ChooseCase{"TheOneInUse", "ru", "ru"},
                                           ChooseCase{"Another", "en", "ar"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the sign-in sheet

struct ProviderCase {
    const char* name;
    const char* social;
    bool guestSession;
    const char* hello;
};

class SignInTap : public SheetsFixture, public ::testing::WithParamInterface<ProviderCase> {};

TEST_P(SignInTap, AsksTheLauncherOnceAndSlidesAway)
{
    const ProviderCase& c = GetParam();
    build();
    host.logged = false;
    My::setTemporaryAccount(c.guestSession);
    // The key is static and survives from one case to the next. Cleared here, it can match
    // afterwards only if this tap has set it.
    TipsKeys::helloMsgKey().clear();
    auto* sheet = open(new SwipeLogIn);

    click(part(sheet, QStringLiteral("provider_") + QLatin1String(c.social)));

    // Fatal for the sake of the at(0) calls below. Each entry pairs the event type with the
    // provider's code.
    ASSERT_EQ(host.authEvents.size(), 1);
    EXPECT_EQ(host.authEvents.at(0).first, QStringLiteral("logIn"));
    EXPECT_EQ(host.authEvents.at(0).second, QString::fromLatin1(c.social));
    // The greeting depends on the session and not on the provider: "fb" appears in both forms,
    // with the guest one speaking of an activated account.
    EXPECT_EQ(TipsKeys::helloMsgKey(), QString::fromLatin1(c.hello));
    EXPECT_FALSE(sheet->showed()) << "gone before the launcher answers";
    settle();
    EXPECT_TRUE(PopUper::popups().isEmpty());
    // Counted again after the sheet has gone, so an extra event sent while closing would be found.
    EXPECT_EQ(host.authEvents.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Providers, SignInTap,
    ::testing::Values(ProviderCase{"Google", "gg", false, "hello_message_main"},
                      ProviderCase{"FacebookFromAGuestSession", "fb", true,
                                   "success_activated_guest_account"},
                      ProviderCase{"Facebook", "fb", false, "hello_message_main"},
                      ProviderCase{"VK", "vk", false, "hello_message_main"},
                      ProviderCase{"Phone", "phone", true, "success_activated_guest_account"},
                      ProviderCase{"Email", "email", false, "hello_message_main"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInTap, ButtonsStandInTheirOrder)
{
    build();
    auto* sheet = open(new SwipeLogIn);
    double lastY = -1;
    for (const char* social : {"gg", "fb", "vk", "phone", "email"}) {
        QQuickItem* button = part(sheet, QStringLiteral("provider_") + QLatin1String(social));
        ASSERT_NE(button, nullptr);
        const double y = button->mapToScene({0, 0}).y();
        EXPECT_GT(y, lastY) << social;
        lastY = y;
    }
    // After the loop lastY holds the top of the email button, the last of the five, so the
    // agreement is measured against the lowest one.
    EXPECT_GT(part(sheet, QStringLiteral("text"))->mapToScene({0, 0}).y(), lastY)
        << "the agreement stands below the buttons";
}

} // namespace
