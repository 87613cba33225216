/*
 * Tests the alert popup on two levels: its fields and button actions against a recording host, and
 * its QML layout in a window. The first group fills an alert through setInfo or setState, reads
 * back sizes, texts and flags, and follows its actions through the lists of opened addresses and
 * host events. The second calls makeLayers, shows the alert, finds items by object name and
 * compares their places on the screen. The Alert and AlertTexts fixtures change the shared
 * UrlOpener and StringStore and clear them again in TearDown.
 */
#include "QmlFixture.h"
#include "module/core/TipsKeys.h"
#include "module/lang/StringStore.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/ui/UrlOpener.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtQml/qqmlextensionplugin.h>

using namespace lumo;

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

class Alert : public OverlayFixture {
protected:
    void SetUp() override
    {
        OverlayFixture::SetUp();
        // These two values make up the expected default address in cameraman: the base, then
        // /stuff/, the resolution m and the file name.
        Settings::IMG_URL = QStringLiteral("https://img.test/lumo/img");
        Settings::RESOLUTION = QStringLiteral("m");
        // The sink records addresses instead of opening them. It captures this fixture, so
        // TearDown has to remove it before the fixture is destroyed.
        UrlOpener::setSink([this](const QUrl& url, const QString& window) {
            opened.append({url, window});
        });
    }
    void TearDown() override
    {
        UrlOpener::setSink({});
        // Later layouts in this program must not look the made-up picture host up.
        Settings::IMG_URL = QString();
        OverlayFixture::TearDown();
    }
    PopupNewAlert* alert()
    {
        auto* a = new PopupNewAlert;
        // The QObject parent frees alerts that a test never shows.
        a->setParent(&owner);
        return a;
    }
    QList<QPair<QUrl, QString>> opened;
    const QString cameraman = QStringLiteral("https://img.test/lumo/img/stuff/m/cameraman.png");
};

TEST_F(Alert, OnlyMainGivesTheDefaults)
{
    auto* a = alert();
    a->setInfo(QVariantMap{{QStringLiteral("main"), QStringLiteral("Hello")}});
    EXPECT_EQ(a->currentState(), QStringLiteral("information"));
    // With no url, pw or ph given, the picture falls back to the cameraman at 102 by 125. These
    // defaults come back in the InfoCase rows below.
    EXPECT_EQ(a->pictureUrl(), cameraman);
    EXPECT_EQ(a->pictureWidth(), 102);
    EXPECT_EQ(a->pictureHeight(), 125);
    EXPECT_EQ(a->title(), QString());
    EXPECT_FALSE(a->buttonShown());
    EXPECT_EQ(a->helpRectAfter(), 0);
    EXPECT_EQ(a->bgrW(), 0);
    EXPECT_EQ(a->bgrH(), 0);
    EXPECT_FALSE(a->noBackArrow());
    EXPECT_FALSE(a->needAuth());
}

// A map for setInfo and the values to read back. The numbers stand in the order picture width,
// picture height, w, h, help, money, and the rows give them by position.
struct InfoCase {
    const char* name;
    QVariantMap info;
    double pw, ph;
    int w, h, help, money;
    bool button, noBack;
};
inline void PrintTo(const InfoCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlertInfo : public Alert, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(AlertInfo, KeysAreReadByType)
{
    const InfoCase& c = GetParam();
    auto* a = alert();
    a->setInfo(c.info);
    EXPECT_EQ(a->pictureWidth(), c.pw);
    EXPECT_EQ(a->pictureHeight(), c.ph);
    EXPECT_EQ(a->bgrW(), c.w);
    EXPECT_EQ(a->bgrH(), c.h);
    EXPECT_EQ(a->helpRectAfter(), c.help);
    EXPECT_EQ(a->buttonShown(), c.button);
    EXPECT_EQ(a->buttonMoney(), c.money);
    EXPECT_EQ(a->noBackArrow(), c.noBack);
}

// Builds one entry for a QVariantMap's initializer list. QStringLiteral accepts only a literal, so
// the key cannot be a variable.
#define KV(k, v)                                                                                   \
    {                                                                                              \
        QStringLiteral(k), QVariant(v)                                                             \
    }
// Each key falls back on its own: pw "wide" gives 102 while ph "60", a number written as text,
// gives 60. A pw of 0 also gives the default. 340.7 is cut to 340, not rounded. The money counts
// only beside a button with a label, so 25 without one reads as 0. For noBack a real boolean is
// needed; the text "yes" leaves it false.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlertInfo,
    ::testing::Values(
        InfoCase{"PwZero", {KV("pw", 0)}, 102, 125, 0, 0, 0, 0, false, false},
        InfoCase{"PwText",
                 {KV("pw", QStringLiteral("wide")), KV("ph", QStringLiteral("60"))},
                 102,
                 60,
                 0,
                 0,
                 0,
                 0,
                 false,
                 false},
        InfoCase{"Sizes",
                 {KV("w", 440), KV("h", 340.7), KV("help", 280)},
                 102,
                 125,
                 440,
                 340,
                 280,
                 0,
                 false,
                 false},
        InfoCase{"SizesWrongType",
                 {KV("w", QStringLiteral("big")), KV("h", QVariantList{})},
                 102,
                 125,
                 0,
                 0,
                 0,
                 0,
                 false,
                 false},
        InfoCase{"Button",
                 {KV("button", QStringLiteral("Buy")), KV("money", 25)},
                 102,
                 125,
                 0,
                 0,
                 0,
                 25,
                 true,
                 false},
        InfoCase{"MoneyWithoutButton", {KV("money", 25)}, 102, 125, 0, 0, 0, 0, false, false},
        InfoCase{"MoneyNotANumber",
                 {KV("button", QStringLiteral("Buy")), KV("money", QStringLiteral("x"))},
                 102,
                 125,
                 0,
                 0,
                 0,
                 0,
                 true,
                 false},
        InfoCase{"EmptyButton", {KV("button", QString())}, 102, 125, 0, 0, 0, 0, false, false},
        InfoCase{"NoBack",
                 {KV("noBack", true), KV("pw", 50), KV("ph", 40)},
                 50,
                 40,
                 0,
                 0,
                 0,
                 0,
                 false,
                 true},
        InfoCase{"NoBackNotBoolean",
                 {KV("noBack", QStringLiteral("yes"))},
                 102,
                 125,
                 0,
                 0,
                 0,
                 0,
                 false,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Alert, UrlAndTitleAreTaken)
{
    auto* a = alert();
    a->setInfo(QVariantMap{KV("url", QStringLiteral("https://img.test/x.png")),
                           KV("head", QStringLiteral("Title"))});
    EXPECT_EQ(a->pictureUrl(), QStringLiteral("https://img.test/x.png"));
    EXPECT_EQ(a->title(), QStringLiteral("Title"));
    // Reusing the alert shows that an unusable url brings back the default picture and does not
    // keep the address from the call before.
    a->setInfo(QVariantMap{KV("url", 5)});
    EXPECT_EQ(a->pictureUrl(), cameraman) << "a url that is no string";
}

TEST_F(Alert, NullInfoOnlySwitchesTheState)
{
    auto* a = alert();
    // Starts from a state with a card 440 wide, so that a size left alone by the null call can be
    // told from a size of 0.
    a->setState(QStringLiteral("dellSU"));
    a->setInfoNull();
    EXPECT_EQ(a->currentState(), QStringLiteral("information"));
    EXPECT_EQ(a->bgrW(), 440) << "the sizes stay";
}

// The header's close controls belong to the state: an alert that was "oldClient" before
// shows them again once it is a notice.
TEST_F(Alert, InformationShowsTheCloseControlsAfterAStateThatHidThem)
{
    auto* a = alert();
    a->setState(QStringLiteral("oldClient"));
    // Confirms the starting point. On an alert that had never hidden its controls, the checks
    // below would pass without proving anything.
    ASSERT_TRUE(a->headCantClose());
    a->setInfo(QVariantMap{KV("main", QStringLiteral("x"))});
    EXPECT_FALSE(a->headCantClose()) << "setInfo";
    a->setState(QStringLiteral("anotherConnection"));
    a->setInfoNull();
    EXPECT_FALSE(a->headCantClose()) << "null setInfo";
}

TEST_F(Alert, ButtonWithoutCallbackOnlyCloses)
{
    auto* a = alert();
    a->setInfo(QVariantMap{KV("button", QStringLiteral("OK"))});
    PopUper::show(a);
    a->buttonClicked();
    // The alert was the only popup shown, so closing it leaves no current screen.
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    EXPECT_TRUE(host.appEvents.isEmpty());
}

TEST_F(Alert, NonClosableAlertStaysButItsButtonStillCallsBack)
{
    auto* a = alert();
    int calls = 0;
    a->setInfo(QVariantMap{KV("button", QStringLiteral("OK"))}, [&] { ++calls; });
    // Blocks the closing alone: the click still reaches the callback, exactly once, while the
    // alert remains the current screen.
    a->setCantBeClosed(true);
    PopUper::show(a);
    a->buttonClicked();
    EXPECT_EQ(PopUper::currentScreen(), a);
    EXPECT_EQ(calls, 1);
}

TEST_F(Alert, BackKeyIsUsedUpByTheRefusedConnectionNotice)
{
    auto* a = alert();
    a->setInfo(QVariantMap{KV("main", QStringLiteral("connection_faild")), KV("noBack", true)});
    a->setCantBeClosed(true);
    PopUper::show(a);
    // A name comes back although nothing was closed, so the key counts as handled while the alert
    // stays on top.
    EXPECT_EQ(PopUper::removieWindows(), QStringLiteral("someName"));
    EXPECT_EQ(PopUper::currentScreen(), a);
}

TEST_F(Alert, LinksOfTheMarkupShowInTheLinkColourAndUnderlineUnderThePointer)
{
    auto* a = alert();
    a->setInfo(QVariantMap{
        KV("main", QStringLiteral("Read <a href=\"https://rules.test/a\">the rules</a> first"))});
    ASSERT_TRUE(a->mainIsRich());
    // The style is written into the link's own tag: the fixed colour, and no underline while the
    // pointer is elsewhere.
    EXPECT_TRUE(a->mainText().contains(QStringLiteral(
        "<a href=\"https://rules.test/a\" style=\"color:#018598;text-decoration:none\">")))
        << a->mainText().toStdString();
    // Asks for the markup as it looks with the pointer over this address: the same colour, with
    // the underline switched on for that link.
    EXPECT_TRUE(a->markupWithHover(QStringLiteral("https://rules.test/a"))
                    .contains(QStringLiteral("color:#018598;text-decoration:underline")));
    a->linkActivated(QStringLiteral("https://rules.test/a"));
    // The click goes through UrlOpener, so it shows up in the recorded list; the size is asserted
    // before first() is read.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first, QUrl(QStringLiteral("https://rules.test/a")));
}

struct MarkupCase {
    const char* name;
    const char* in;
    const char* out;
};
inline void PrintTo(const MarkupCase& c, std::ostream* os)
{
    *os << c.name;
}

// cleanMarkup is static and works on text alone, so these cases need no alert, host or window.
class Markup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(Markup, OnlyTheBundlesOwnMarkupSurvives)
{
    EXPECT_EQ(PopupNewAlert::cleanMarkup(QString::fromUtf8(GetParam().in)).toStdString(),
              GetParam().out);
}

// Tags outside the accepted few, such as script and img, become visible text. Accepted tags stay
// but lose what is not allowed in them: the onclick of b, the face of font, a colour that is not
// well formed, and an href with javascript or plain http. Entities already present are not escaped
// twice, while a lone ampersand is escaped. A br comes out in its closed form.
INSTANTIATE_TEST_SUITE_P(
    Cases, Markup,
    ::testing::Values(
        MarkupCase{"Bold", "a <b>b</b><br>c", "a <b>b</b><br/>c"},
        MarkupCase{"Script", "<script>x()</script>", "&lt;script&gt;x()&lt;/script&gt;"},
        MarkupCase{"Image", "<img src=\"https://x.test/a.png\">",
                   "&lt;img src=\"https://x.test/a.png\"&gt;"},
        MarkupCase{"JavascriptLink", "<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        MarkupCase{"HttpLink", "<a href='http://x.test/'>x</a>", "<a>x</a>"},
        MarkupCase{"HandlersDropped", "<b onclick=\"x()\">y</b>", "<b>y</b>"},
        MarkupCase{"FontColour", "<font color=\"#FF0000\" face=\"x\">r</font>",
                   "<font color=\"#FF0000\">r</font>"},
        MarkupCase{"FontBadColour", "<font color=\"red;x\">r</font>", "<font>r</font>"},
        MarkupCase{"Entities", "5 &lt; 6 &amp; 7 & 8", "5 &lt; 6 &amp; 7 &amp; 8"},
        MarkupCase{"StrayBrackets", "a < b > c", "a &lt; b &gt; c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Alert, EscapeKeepsOutsideTextPlain)
{
    // Here no tag survives, not even an https link that cleanMarkup would keep, and the double
    // quotes become entities too.
    EXPECT_EQ(PopupNewAlert::escape(QStringLiteral("<a href=\"https://x\">me</a>")),
              QStringLiteral("&lt;a href=&quot;https://x&quot;&gt;me&lt;/a&gt;"));
}

// The card expected for a state: its size, the help value, and whether the default picture, the
// hidden close controls and the main button apply.
struct StateCase {
    const char* name;
    const char* state;
    int w, h, help;
    bool picture, headCantClose, button;
};
inline void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlertStates : public Alert, public ::testing::WithParamInterface<StateCase> {};

TEST_P(AlertStates, EachStateSetsItsCard)
{
    const StateCase& c = GetParam();
    auto* a = alert();
    // Turns noBack on first, so the last check can see that setState switched it off.
    a->setInfo(QVariantMap{KV("noBack", true)});
    a->setState(QString::fromLatin1(c.state));
    EXPECT_EQ(a->currentState(), QString::fromLatin1(c.state));
    EXPECT_EQ(a->bgrW(), c.w);
    EXPECT_EQ(a->bgrH(), c.h);
    EXPECT_EQ(a->helpRectAfter(), c.help);
    // Compares two booleans: a row with picture false only requires some address other than the
    // default one.
    EXPECT_EQ(a->pictureUrl() == cameraman, c.picture);
    EXPECT_EQ(a->headCantClose(), c.headCantClose);
    EXPECT_EQ(a->buttonShown(), c.button);
    EXPECT_FALSE(a->noBackArrow()) << "every setState clears it";
}

// Close controls are hidden for oldClient and anotherConnection and stay for the other four. The
// main button is absent for dellSU, bunSU and needLogin; the sign-in state offers its network
// buttons instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlertStates,
    ::testing::Values(StateCase{"OldClient", "oldClient", 440, 330, 330, true, true, true},
                      StateCase{"AnotherConnection", "anotherConnection", 440, 330, 330, true, true,
                                true},
                      StateCase{"DellSU", "dellSU", 440, 330, 330, true, false, false},
                      StateCase{"BunSU", "bunSU", 440, 430, 280, false, false, false},
                      StateCase{"NeedLogin", "needLogin", 440, 430, 120, false, false, false},
                      StateCase{"Settings", "settings", 440, 330, 330, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Alert, EmptyStateOnlyClearsNoBackAndStoresTheData)
{
    auto* a = alert();
    a->setState(QStringLiteral("dellSU"));
    a->setInfo(QVariantMap{KV("noBack", true), KV("w", 300), KV("h", 200)});
    // An empty name does not choose a new card: the state stays at information and the width at
    // 300 from setInfo, not the 440 of dellSU. The flag and the stored data do change.
    a->setState(QString(), QVariantMap{KV("k", 1)});
    EXPECT_FALSE(a->noBackArrow());
    EXPECT_EQ(a->data().value(QStringLiteral("k")).toInt(), 1);
    EXPECT_EQ(a->currentState(), QStringLiteral("information"));
    EXPECT_EQ(a->bgrW(), 300);
}

struct MobileCase {
    const char* name;
    int W, H;
    bool mobile;
};
inline void PrintTo(const MobileCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlertMobile : public Alert, public ::testing::WithParamInterface<MobileCase> {};

TEST_P(AlertMobile, CardWithAn80PointMarginMustFit)
{
    // Written to the shared settings before the alert is made, since mobile() weighs the card
    // against this screen size.
    Settings::W = GetParam().W;
    Settings::H = GetParam().H;
    auto* a = alert();
    a->setState(QStringLiteral("oldClient")); // 440 x 330
    EXPECT_EQ(a->mobile(), GetParam().mobile);
}

// The limit itself still fits: 440 + 80 = 520, so 520 wide is not mobile and 519 is; 330 + 80 =
// 410, so 410 high is not mobile and 409 is. One side being too small is enough, as the other is
// 800 in each row.
INSTANTIATE_TEST_SUITE_P(Cases, AlertMobile,
                         ::testing::Values(MobileCase{"W519", 519, 800, true},
                                           MobileCase{"W520", 520, 800, false},
                                           MobileCase{"H409", 800, 409, true},
                                           MobileCase{"H410", 800, 410, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Alert, OldClientOpensTheStorePageOrAsksForAnUpdate)
{
    // The accessor returns a reference, so this assigns the id that the store address is built
    // from.
    TipsKeys::googlePlayID() = QStringLiteral("air.com.example");
    auto* a = alert();
    a->setCantBeClosed(true);
    // The number in the data decides what the button does: with 10000 it opens the store page,
    // with 47 further down it raises updateApp on the host.
    a->setState(QStringLiteral("oldClient"), QVariantMap{KV("showerVersionFromAms", 10000)});
    PopUper::show(a);
    a->buttonClicked();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first.toString(),
              QStringLiteral("market://details?id=air.com.example"));
    EXPECT_EQ(opened.first().second, QStringLiteral("_blank"));
    EXPECT_TRUE(host.appEvents.isEmpty());

    // The same alert gets its state again with new data, without being shown anew. The list of
    // opened addresses has to stay at one entry, so the second click took the other way.
    a->setState(QStringLiteral("oldClient"), QVariantMap{KV("showerVersionFromAms", 47)});
    a->buttonClicked();
    EXPECT_EQ(host.appEvents, QStringList{QStringLiteral("updateApp")});
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(PopUper::currentScreen(), a) << "the alert stays open";
}

TEST_F(Alert, AnotherConnectionClosesAndReconnects)
{
    auto* a = alert();
    a->setScreenNameP(QStringLiteral("anotherConnection"));
    a->setState(QStringLiteral("anotherConnection"));
    PopUper::show(a);
    a->buttonClicked();
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    // One click has to give exactly one reconnect along with the closing.
    EXPECT_EQ(host.reconnects, 1);
}

TEST_F(Alert, NeedLoginRaisesTheSignInEventForEachNetwork)
{
    for (const QString& code : PopupNewAlert::socialCodes()) {
        // A new alert for every code, because the click closes the one that is shown.
        auto* a = alert();
        a->setState(QStringLiteral("needLogin"));
        PopUper::show(a);
        a->socialClicked(code);
        EXPECT_EQ(PopUper::currentScreen(), nullptr) << code.toStdString();
        // last() must not be called on an empty list, so the loop stops here if the click raised
        // no event.
        ASSERT_FALSE(host.authEvents.isEmpty());
        EXPECT_EQ(host.authEvents.last(), qMakePair(QStringLiteral("logIn"), code));
    }
    // One event for each of the six codes. The number is fixed, so adding a network to
    // socialCodes() means changing it here and below.
    EXPECT_EQ(host.authEvents.size(), 6);
    auto* a = alert();
    a->setState(QStringLiteral("needLogin"));
    a->socialClicked(QStringLiteral("myspace"));
    EXPECT_EQ(host.authEvents.size(), 6) << "an unknown network raises nothing";
}

TEST_F(Alert, SettingsLogsOutThenRaisesLogOut)
{
    auto* a = alert();
    a->setState(QStringLiteral("settings"));
    PopUper::show(a);
    a->buttonClicked();
    // The host counts the log-out and records the event separately; one click has to produce one
    // of each.
    EXPECT_EQ(host.logOuts, 1);
    ASSERT_EQ(host.authEvents.size(), 1);
    EXPECT_EQ(host.authEvents.first().first, QStringLiteral("logOut"));
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
}

TEST_F(Alert, ASecondAlertReplacesTheFirst)
{
    auto* under = dialog();
    PopUper::show(under);
    auto* first = alert();
    first->setState(QStringLiteral("dellSU"));
    PopUper::show(first);
    auto* second = alert();
    second->setState(QStringLiteral("oldClient"));
    PopUper::show(second);
    // Only the earlier alert leaves the stack. The dialog shown before both stays underneath and
    // becomes current again when the second alert closes.
    EXPECT_FALSE(PopUper::popups().contains(first));
    PopUper::close();
    EXPECT_EQ(PopUper::currentScreen(), under);
}

TEST_F(Alert, UrlOpenerRefusesOtherSchemes)
{
    // A refusal has to show twice: in the false result and in the list of opened addresses, which
    // stays empty because the sink was not called.
    EXPECT_FALSE(UrlOpener::open(QStringLiteral("http://x.test/")));
    EXPECT_FALSE(UrlOpener::open(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(UrlOpener::open(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(opened.isEmpty());
}

using AlertLook = QmlFixture;

TEST_F(AlertLook, EveryStateBuildsItsLayout)
{
    makeLayers();
    for (const char* state : {"information", "oldClient", "anotherConnection", "dellSU", "bunSU",
                              "needLogin", "settings"}) {
        // Alerts are not closed between rounds; each new one takes the place of the one before it.
        auto* a = new PopupNewAlert;
        // The information state is reached through setInfo, so it gets a full map with a link, a
        // title and a button; the others take their content from setState.
        if (QLatin1String(state) == QLatin1String("information"))
            a->setInfo(
                QVariantMap{KV("main", QStringLiteral("Body <a href=\"https://x.test\">link</a>")),
                            KV("head", QStringLiteral("Head")), KV("button", QStringLiteral("OK")),
                            KV("w", 440), KV("h", 370), KV("help", 280)});
        else
            a->setState(QString::fromLatin1(state));
        PopUper::show(a);
        ASSERT_NE(a->look(), nullptr) << state;
        auto* button = a->look()->findChild<QQuickItem*>(QStringLiteral("button"));
        ASSERT_NE(button, nullptr) << state;
        // The button item exists in every one of these states and is merely hidden where there is
        // no button, so finding it must succeed even when buttonShown() is false.
        EXPECT_EQ(button->isVisible(), a->buttonShown()) << state;
        // The popup takes its size from the card: 440 by 430 for bunSU, 440 by 330 for dellSU.
        EXPECT_EQ(a->size(), QSizeF(a->bgrW(), a->bgrH())) << state;
    }
}

TEST_F(AlertLook, SetInfoFromQmlTakesItsCallback)
{
    makeLayers();
    // Goes through the setInfo that takes a JavaScript object. The text '440' is read as the
    // number 440, while 'abc' for money gives 0 and leaves the button in place. The callback is a
    // JavaScript function that raises a QML property, which C++ reads back after the click.
    auto* a = create<PopupNewAlert>(
        QByteArrayLiteral("import QtQuick\nimport Lumo.Ui\nimport Lumo.Screens\nPopupNewAlert { "
                          "property int calls: 0\n"
                          "  Component.onCompleted: setInfo({ main: 'x', button: 'OK', money: "
                          "'abc', w: '440', callBack: function() { calls++ } })\n}"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->buttonMoney(), 0);
    EXPECT_EQ(a->bgrW(), 440);
    PopUper::show(a);
    a->buttonClicked();
    EXPECT_EQ(a->property("calls").toInt(), 1);
    // A JavaScript null is accepted as well and leaves the alert in the information state.
    a->setInfo(QJSValue(QJSValue::NullValue));
    EXPECT_EQ(a->currentState(), QStringLiteral("information"));
}

// Repeater's rows are items of the layout but not its QObject children.
QQuickItem* findItem(QQuickItem* in, const QString& name)
{
    // Looks at the item itself, then goes through each child's subtree in turn, so the first match
    // in depth-first order wins and null means the name is nowhere below.
    if (in->objectName() == name)
        return in;
    for (QQuickItem* child : in->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// The layout's texts of each state come from the bundles the app ships: a key that is
// missing there would show as the bare key.
class AlertTexts : public QmlFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        auto& store = lumo::StringStore::instance();
        // The store is a single object for the whole program, so it is emptied before the case's
        // bundle goes in and again in TearDown.
        store.reset();
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(QLatin1String(GetParam())));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QJsonObject bundle = QJsonDocument::fromJson(file.readAll()).object();
        // JSON that does not parse gives an empty object, which would otherwise show up much later
        // as texts missing in every state.
        ASSERT_FALSE(bundle.isEmpty());
        for (auto it = bundle.begin(); it != bundle.end(); ++it)
            texts.insert(it.value().toString());
        store.addBundle(QLatin1String(GetParam()), lumo::StringStore::BASE, bundle);
        store.setLocaleChain({QLatin1String(GetParam())});
    }
    void TearDown() override
    {
        lumo::StringStore::instance().reset();
        QmlFixture::TearDown();
    }
    // Holds the values of the bundle, not its keys, so a lookup tells a real text from a key shown
    // in its place.
    QSet<QString> texts;
};

TEST_P(AlertTexts, EveryStateShowsBundleTexts)
{
    makeLayers();
    for (const char* state :
         {"oldClient", "anotherConnection", "dellSU", "bunSU", "needLogin", "settings"}) {
        auto* a = new PopupNewAlert;
        a->setState(QString::fromLatin1(state));
        PopUper::show(a);
        EXPECT_TRUE(texts.contains(a->title())) << state << ": " << a->title().toStdString();
        if (QLatin1String(state) != QLatin1String("bunSU")) {
            EXPECT_TRUE(texts.contains(a->mainText()))
                << state << ": " << a->mainText().toStdString();
        }
        if (a->buttonShown()) {
            EXPECT_TRUE(texts.contains(a->buttonLabel()))
                << state << ": " << a->buttonLabel().toStdString();
        }
        if (QLatin1String(state) == QLatin1String("needLogin")) {
            ASSERT_NE(a->look(), nullptr);
            // The labels of these three buttons have to come from the bundle; they are read from
            // the drawn button's setLbl property, not from the alert's data.
            for (const char* code : {"phone", "email", "all"}) {
                auto* b = findItem(a->look(), QStringLiteral("social_") + QLatin1String(code));
                ASSERT_NE(b, nullptr) << code;
                const QString label = b->property("setLbl").toString();
                EXPECT_TRUE(texts.contains(label)) << code << ": " << label.toStdString();
            }
        }
    }
}

// The first screens a user can meet are translated; the rest falls back to English.
INSTANTIATE_TEST_SUITE_P(Bundles, AlertTexts, ::testing::Values("en", "ru", "ar"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(AlertLook, NonClosableAlertShowsNoCloseControls)
{
    makeLayers();
    auto* a = new PopupNewAlert;
    a->setInfo(QVariantMap{KV("main", QStringLiteral("x")), KV("head", QStringLiteral("Head")),
                           KV("w", 440), KV("h", 340)});
    PopUper::show(a);
    ASSERT_NE(a->look(), nullptr);
    auto* head = a->look()->findChild<QQuickItem*>(QStringLiteral("headGroup"));
    ASSERT_NE(head, nullptr);
    EXPECT_FALSE(head->property("cantClose").toBool());
    // Changed while the alert is already on screen. Together with the check before it, this shows
    // that the header follows the flag and does not read it only when the layout is built.
    a->setCantBeClosed(true);
    EXPECT_TRUE(head->property("cantClose").toBool()) << "the stack would refuse the close anyway";
}

// The card laid out on a phone, in points (SCALE_N 1): what a user sees of each state.
class AlertOnPhone : public QmlFixture {
protected:
    // Sets the screen size before the layers are made and lets the caller configure the alert
    // before it is shown, so the first layout already has the right content and room.
    PopupNewAlert* showOn(int w, int h, const std::function<void(PopupNewAlert*)>& configure)
    {
        Settings::W = w;
        Settings::H = h;
        // The cast avoids integer division. 320 by 568 gives about 0.56, well below 1.3, so the
        // phones used here count as upright.
        Settings::landscape = double(w) / h > 1.3;
        Settings::IMG_URL = QString(); // pictures stay local: no host to look up
        makeLayers();
        auto* a = new PopupNewAlert;
        configure(a);
        PopUper::show(a);
        // ASSERT macros contain a plain return and cannot be used in a function that returns a
        // value. part() copes with an alert that has no look.
        EXPECT_NE(a->look(), nullptr);
        // The layouts settle at the next polish.
        waitFor(
            [a] {
                // The scroller is looked up anew on each try, since it may not exist yet on the
                // first ones.
                return a->width() > 0 && part(a, "scroller") && part(a, "scroller")->height() > 0;
            },
            2000);
        QCoreApplication::processEvents();
        QTest::qWait(20);
        return a;
    }
    static QQuickItem* part(PopupNewAlert* a, const char* name)
    {
        // Null comes back when there is no layout or no item of that name, so callers that use the
        // result without a check rely on both being there.
        return a->look() ? findItem(a->look(), QLatin1String(name)) : nullptr;
    }
    static QRectF onScreen(QQuickItem* item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // Visible texts in the card that read `text`.
    static int shownTimes(QQuickItem* in, const QString& text)
    {
        // A hidden child is skipped with all that lies under it, and the whole text has to match,
        // so a longer text containing the sentence does not count. Two visible items reading the
        // same sentence give 2.
        int n = 0;
        if (in->isVisible() && in->property("text").toString() == text)
            ++n;
        for (QQuickItem* child : in->childItems())
            if (child->isVisible())
                n += shownTimes(child, text);
        return n;
    }
};

TEST_F(AlertOnPhone, SignInButtonsFitANarrowPhone)
{
    auto* a = showOn(320, 568, [](PopupNewAlert* a) { a->setState(QStringLiteral("needLogin")); });
    // With equal counts the loop below cannot pass just because it had no or too few entries to
    // visit.
    ASSERT_EQ(a->socialNetworks().size(), PopupNewAlert::socialCodes().size());
    for (const QVariant& v : a->socialNetworks()) {
        const QVariantMap n = v.toMap();
        // toLatin1() makes a temporary that lives until the end of this statement, which is long
        // enough for part() to read the name.
        auto* b = part(
            a,
            QStringLiteral("social_%1").arg(n.value(QStringLiteral("code")).toString()).toLatin1());
        ASSERT_NE(b, nullptr) << n.value(QStringLiteral("code")).toString().toStdString();
        const QRectF r = onScreen(b);
        // Both edges are checked in scene coordinates, so a button that sticks out on either side
        // of the 320 wide phone fails.
        EXPECT_GE(r.left(), 0) << n.value(QStringLiteral("code")).toString().toStdString();
        EXPECT_LE(r.right(), 320) << n.value(QStringLiteral("code")).toString().toStdString();
        EXPECT_EQ(b->property("setLbl").toString(), n.value(QStringLiteral("label")).toString());
        EXPECT_EQ(b->property("color").toString(), n.value(QStringLiteral("color")).toString());
    }
}

// A card that fills the screen keeps its body in the middle, not at the top.
TEST_F(AlertOnPhone, FullScreenCardCentresItsBody)
{
    auto* a = showOn(320, 568, [](PopupNewAlert* a) { a->setState(QStringLiteral("oldClient")); });
    // The card of this state is 440 wide and the phone 320, so it has to fill the screen; centring
    // is tested only under that condition.
    ASSERT_TRUE(a->fullscreen());
    QQuickItem* scroller = part(a, "scroller");
    QQuickItem* picture = part(a, "bitmapImageWithLoader");
    QQuickItem* button = part(a, "button");
    ASSERT_TRUE(scroller && picture && button);
    // The body runs from the top of the picture to the bottom of the button, and these are the
    // gaps left in the scroller above and below it. Gaps of 120 and 121 pass, 0 and 240 fail; the
    // lower bound of 40 also turns down a body that fills the scroller with two small equal gaps.
    const double above = onScreen(picture).top() - onScreen(scroller).top();
    const double below = onScreen(scroller).bottom() - onScreen(button).bottom();
    EXPECT_GT(above, 40) << "room left by the body goes above it too";
    EXPECT_NEAR(above, below, 2);
}

TEST_F(AlertOnPhone, RefusedConnectionSaysItsSentenceOnce)
{
    const QString sentence =
        QStringLiteral("Could not connect to the server. Please try again later.");
    auto* a = showOn(360, 640, [&](PopupNewAlert* a) {
        a->setCantBeClosed(true);
        // Title and body get the same sentence on purpose, so an alert that drew both would show
        // it twice.
        a->setInfo(QVariantMap{KV("main", sentence), KV("head", sentence), KV("w", 440),
                               KV("h", 340), KV("help", 280), KV("noBack", true)});
    });
    EXPECT_EQ(a->title(), sentence) << "the title field keeps what the caller gave";
    EXPECT_FALSE(part(a, "headGroup")->isVisible());
    EXPECT_TRUE(part(a, "mainText")->isVisible());
    // Counts in the drawn items, because the alert's own title field still holds the sentence.
    EXPECT_EQ(shownTimes(a->look(), sentence), 1);
}

struct UntitledCase {
    const char* name;
    bool closable;
};
inline void PrintTo(const UntitledCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlertUntitled : public AlertOnPhone, public ::testing::WithParamInterface<UntitledCase> {};

// Without a title there is no header band: the body starts at the card's top, and a closable
// alert keeps a bare cross.
TEST_P(AlertUntitled, HasNoHeaderBand)
{
    auto* a = showOn(360, 640, [](PopupNewAlert* a) {
        // GetParam() is static, so the lambda can call it without capturing anything.
        a->setCantBeClosed(!GetParam().closable);
        a->setInfo(QVariantMap{KV("main", QStringLiteral("Hello")), KV("w", 440), KV("h", 340)});
    });
    EXPECT_FALSE(part(a, "headGroup")->isVisible());
    // With no band in between, the scroller has to start exactly where the card does.
    EXPECT_EQ(onScreen(part(a, "scroller")).top(), onScreen(part(a, "card")).top());
    EXPECT_EQ(part(a, "crossLabel")->isVisible(), GetParam().closable);
    if (GetParam().closable) {
        // A real click in the window at the centre of the cross, so the cross must be reachable
        // there and not covered by another item.
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          onScreen(part(a, "crossLabel")).center().toPoint());
        EXPECT_EQ(PopUper::currentScreen(), nullptr) << "the cross closes the alert";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AlertUntitled,
                         ::testing::Values(UntitledCase{"Closable", true},
                                           UntitledCase{"NotClosable", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The translated bundles hold every text of the English one; only the deployment settings
// that the English bundle carries are not repeated.
TEST_P(AlertTexts, TranslatedBundleHoldsEveryText)
{
    // The English file sets the list of keys to look for; the case's own bundle is already in the
    // store from SetUp.
    QFile file(QStringLiteral(ZB_LOCALE_DIR "/en.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject en = QJsonDocument::fromJson(file.readAll()).object();
    const auto& store = lumo::StringStore::instance();
    for (auto it = en.begin(); it != en.end(); ++it) {
        if (it.key().startsWith(QLatin1String("lumo_settings_")) ||
            it.key().startsWith(QLatin1String("rules_settings_")))
            continue;
        // The store was emptied and filled with the case's bundle only, so English cannot fill a
        // gap. An absent key and an empty text fail alike.
        const auto text =
            store.getString(lumo::StringStore::BASE, it.key(), {}, QLatin1String(GetParam()));
        EXPECT_TRUE(text && !text->isEmpty()) << GetParam() << ": " << it.key().toStdString();
    }
}

// In the cards' own sizes the picture, the bundle's text and the button fit without scrolling.
TEST_P(AlertTexts, CardHoldsItsBodyWithoutScrolling)
{
    makeLayers();
    for (const char* state : {"oldClient", "anotherConnection", "dellSU", "settings"}) {
        auto* a = new PopupNewAlert;
        a->setState(QString::fromLatin1(state));
        PopUper::show(a);
        ASSERT_NE(a->look(), nullptr);
        QQuickItem* scroller = findItem(a->look(), QStringLiteral("scroller"));
        ASSERT_NE(scroller, nullptr);
        waitFor([scroller] { return scroller->height() > 0; }, 2000);
        QTest::qWait(20); // the column's polish
        // A card that filled the screen would have other room than its own size, so the height
        // check below would not say anything about the card.
        EXPECT_FALSE(a->fullscreen()) << state;
        // Content no taller than its viewport leaves nothing to scroll; equal heights still pass.
        EXPECT_LE(scroller->property("contentHeight").toDouble(), scroller->height()) << state;
    }
}
