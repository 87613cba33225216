// The hub's actions that leave the module: the system settings page with the exit after it,
// and the gift shop for oneself or the sign-in sheet.
#include "AppFixture.h"
#include "module/app/APIProxy.h"
#include "module/core/ModuleState.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "platform/device/DeviceCapabilities.h"

using namespace lumo;

using lumo::UniversalActions;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the device and notes each request for the settings page in the test's own log, so
// the page and the exit land in one list and their order can be compared. The log is held by
// reference and must outlive the device.
struct RecordingDevice : zb::device::DeviceCapabilities {
    explicit RecordingDevice(QStringList& log, bool opens) : log(log), opens(opens) {}
    bool openApplicationSettings() override
    {
        log << u"open"_s;
        return opens;
    }
    QStringList& log;
    bool opens;
};

class SettingsPage : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        lumo::resetModuleState();
        // The exit becomes a log entry, so the test process keeps running and can check what came
        // before it.
        UniversalActions::setExitApp([this](int code) { log << u"exit %1"_s.arg(code); });
    }
    void TearDown() override
    {
        // The device a test registered was a local of its body and is gone by now, so the pointer
        // to it must be dropped here.
        zb::device::setCapabilities(nullptr);
        lumo::resetModuleState();
    }
    QStringList log;
};

TEST_P(SettingsPage, OpensThePageThenExitsWithZero)
{
    RecordingDevice device(log, GetParam());
    zb::device::setCapabilities(&device);
    UniversalActions::openApplicationSetting();
    // Both parameter values expect the same list: a page that fails to open must not hold back the
    // exit or change its code.
    EXPECT_EQ(log, (QStringList{u"open"_s, u"exit 0"_s}));
}
INSTANTIATE_TEST_SUITE_P(Device, SettingsPage, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "PageOpens" : "NoPage"; });

// A Qt message handler is a plain function and cannot capture the fixture, so the messages go to a
// global list that the test clears first.
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages << message;
}

// Borrows the parameterised fixture without having a parameter, so GetParam() must not be called
// in this body.
TEST_F(SettingsPage, DesktopHasNoPageSaysSoOnceAndStillExits)
{
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    zb::device::DesktopDeviceCapabilities desktop;
    EXPECT_FALSE(desktop.openApplicationSettings());
    UniversalActions::openApplicationSetting(); // the desktop capabilities are the default ones
    UniversalActions::openApplicationSetting();
    qInstallMessageHandler(previous);
    // Three requests were made, one on the local object and two through the action, yet one
    // message is expected: the notice is not repeated per call or per object.
    EXPECT_EQ(g_messages.size(), 1) << g_messages.join(u" | "_s).toStdString();
    EXPECT_EQ(log, (QStringList{u"exit 0"_s, u"exit 0"_s}));
}

struct GiftCase {
    const char* name;
    bool logined;
    const char* myId; // nullptr: no signed-in user record
    bool shop;        // the gift shop opens (else the sign-in sheet)
};
void PrintTo(const GiftCase& c, std::ostream* os)
{
    *os << c.name;
}

// The fixture is already a googletest test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GiftForYourself : public AppFixture, public ::testing::WithParamInterface<GiftCase> {};

TEST_P(GiftForYourself, ShopWhenSignedInElseTheSignInSheet)
{
    const GiftCase& c = GetParam();
    english({});
    startApp();
    ASSERT_NE(lumo::Lumo::api(), nullptr);
    lumo::BridgeServices bridge;
    bridge.makeLogInSheet = [this]() -> IPopUp* {
        log << u"login"_s;
        return nullptr;
    };
    lumo::APIProxy::installServices(bridge);
    lumo::UserPtr shopUser;
    UniversalActions::setShowGiftShop([&](const lumo::UserPtr& u) {
        log << u"shop"_s;
        shopUser = u;
    });
    if (c.myId)
        lumo::My::setInfo(lumo::User::make(QString::fromLatin1(c.myId)));
    lumo::Lumo::setLogined(c.logined);
    // Starting the app and signing in may have left entries, and the comparison below must see
    // those of the action alone.
    log.clear();

    UniversalActions::buyGiftForYourself();

    EXPECT_EQ(log, QStringList{c.shop ? u"shop"_s : u"login"_s});
    if (c.shop) {
        EXPECT_EQ(shopUser, lumo::My::info());
    }
}

// The shop needs the signed-in flag and a user record other than "n". The short id "42" is enough,
// while a full id without the flag still leads to the sign-in sheet.
INSTANTIATE_TEST_SUITE_P(
    Cases, GiftForYourself,
    ::testing::Values(GiftCase{"SignedIn", true, "0123456789abcdef0123456789abcdef", true},
                      GiftCase{"SignedInGuestId", true, "42", true},
                      GiftCase{"NobodyUser", true, "n", false},
                      GiftCase{"NoUserRecord", true, nullptr, false},
                      GiftCase{"SignedOut", false, "0123456789abcdef0123456789abcdef", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
