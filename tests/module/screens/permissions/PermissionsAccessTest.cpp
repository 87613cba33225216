// The permission prompts as the user meets them: which banner shows with which sticker and
// buttons, when the system's dialog opens, and whether the feature's work runs, for every
// status the device can report and for statuses that change while a prompt is open.
#include "module/screens/permissions/PermissionsAccess.h"

#include "BannerFixture.h"
#include "PermissionFakes.h"
#include "module/core/ModuleState.h"

#include <QPointer>
#include <QtQml/qqmlextensionplugin.h>

// Plays scripted steps against the permission prompts and compares one ordered list of strings,
// the trace, with what the case expects. The fake device adds an entry for a system request, the
// settings service and the feature's work add theirs, and settleAll adds one for a newly shown
// banner. A case sets the three statuses, start() makes the call, and run() plays each step and
// settles again, so the order of events is checked as well as their presence. The single tests at
// the end cover overlapping asks, a reset and a device that answers later.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_BannerPlugin)

using namespace Qt::StringLiterals;
using zb::device::Capability;
using zb::device::PermissionStatus;
using Status = std::optional<PermissionStatus>;

// Stands outside the anonymous namespace because QString is a global type and GoogleTest looks for
// printers in the type's own namespace. A trace that differs is then shown as quoted texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

constexpr auto Granted = PermissionStatus::Granted;
constexpr auto Limited = PermissionStatus::Limited;
constexpr auto Denied = PermissionStatus::Denied;
constexpr auto Unknown = PermissionStatus::Unknown;
// An empty optional means the device could not report a status. That differs from Unknown, which
// is a reported status and leads to the explaining banner.
const Status Unreadable = std::nullopt;

// CamPhoto is the camera call with its second argument true, which selects the texts whose keys
// end in _for_ava.
enum class Call { Cam, CamPhoto, Media, Gallery };

// What the user or the device does next.
struct Step {
    // The kind decides whether the other two fields matter: Answer, Change and Set read them, the
    // remaining kinds ignore them. Answer and Change need a status that is present, while Set also
    // takes an empty one.
    enum Kind { Allow, Deny, TapBanner, TapAway, Settings, Answer, Change, Set } kind;
    Capability capability = Capability::Camera;
    Status status = Granted;
};
Step allow{Step::Allow};
Step deny{Step::Deny};
Step tapBanner{Step::TapBanner};
Step tapAway{Step::TapAway};
Step settings{Step::Settings};
// The user answers the system dialog.
Step answer(Capability c, PermissionStatus s)
{
    return {Step::Answer, c, s};
}
// The status changes in the system settings and the device tells the app.
Step change(Capability c, PermissionStatus s)
{
    return {Step::Change, c, s};
}
// The status changes without a notice reaching the app.
Step set(Capability c, Status s)
{
    // Takes a Status where answer and change take a plain PermissionStatus, so a case can make a
    // capability unreadable halfway through.
    return {Step::Set, c, s};
}

struct FlowCase {
    const char* name;
    // Rows give these three by position, in the order camera, microphone, gallery. Swapping two of
    // them still compiles, so check the order when adding a row.
    Status camera, microphone, gallery;
    Call call;
    std::vector<Step> steps;
    QStringList trace; // banners, system dialogs, the work and the settings page, in order
};
void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

// A banner entry is the word banner, the text key, the sticker's name and the button keys joined
// by commas, exactly as settleAll puts it together. A change of that format has to be made in both
// places.
const QString kCamExplain =
    u"banner need_access_to_camera cats_begging_eyes button_allow,button_deny"_s;
const QString kCamAvaExplain =
    u"banner need_access_to_camera_for_ava cats_begging_eyes button_allow,button_deny"_s;
const QString kGalleryExplain =
    u"banner need_access_to_galery black_selfie button_allow,button_deny"_s;
const QString kCamDenied = u"banner denied_access_to_the_camera cats_cry settings_button"_s;
const QString kCamAvaDenied =
    u"banner denied_access_to_the_camera_for_ava cats_cry settings_button"_s;
const QString kGalleryDenied = u"banner denied_access_to_the_galery black_selfie settings_button"_s;
const QString kAskCamera = u"ask camera"_s;
const QString kAskMicrophone = u"ask microphone"_s;
const QString kAskGallery = u"ask gallery"_s;
const QString kWork = u"work"_s;
const QString kSettings = u"settings"_s;

// No string bundle is loaded, so each banner shows its keys, and the sticker is the last part
// of the picture's address.
class PermissionFlow : public BannerFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        BannerFixture::SetUp();
        Settings::IMG_URL = u"https://img.test"_s;
        // Picture requests pile up in the loader until settleAll answers them, so the test decides
        // when a sticker arrives.
        UpMessager::setPictureLoader(loader.loader());
        PermissionsAccess::installServices({[this] { trace << kSettings; }});
        // Adds entries such as "ask camera". The last word comes from capabilityName(), so it has
        // to agree with kAskCamera and the two constants after it.
        device.requested = [this](Capability c) {
            trace << u"ask "_s + zb::device::capabilityName(c);
        };
        makeWindow();
    }
    void TearDown() override
    {
        BannerFixture::TearDown();
        resetModuleState();
    }

    void start(Call call)
    {
        // The work adds one entry per run, so work that ran twice would show up as two entries and
        // fail the comparison.
        auto work = [this] { trace << kWork; };
        switch (call) {
        case Call::Cam:
            PermissionsAccess::getAccessCam(work);
            break;
        case Call::CamPhoto:
            PermissionsAccess::getAccessCam(work, true);
            break;
        case Call::Media:
            PermissionsAccess::getAccessMedia(work);
            break;
        case Call::Gallery:
            PermissionsAccess::getAccessGallery(work);
            break;
        }
        settleAll();
    }

    // Lets slides, delayed actions and the banner queue run, loading each banner's sticker and
    // noting each banner and system request as it appears.
    void settleAll()
    {
        // One step can set off a chain: a slide out, the pause of the queue, the next banner and
        // its picture. Each round lasts for the queue's pause plus one slide plus 50 ms, and eight
        // rounds leave room for such a chain to finish.
        for (int round = 0; round < 8; ++round) {
            framesFor(UpMessager::kQueueResumeMs + UpMessage::kSlideMs + 50);
            // std::exchange empties the loader's list before the loop starts, so a request made
            // from inside done() lands in the new list and waits for the next round instead of
            // changing the list being walked.
            for (auto& r : std::exchange(loader.requests, {})) {
                stickers << r.url;
                r.done(picture());
            }
            // Remembering the banner keeps it from being noted again in later rounds. The QPointer
            // becomes null once the banner is deleted, so a new banner that happens to get the
            // same address is still noticed.
            if (UpMessage* b = UpMessager::current(); b && b != noted) {
                noted = b;
                // The latest picture asked for is taken as this banner's sticker. From an address
                // ending in /cats_cry.png the first section() call leaves cats_cry.png and the
                // second leaves cats_cry.
                const QString sticker = stickers.isEmpty() ? QString() : stickers.last();
                trace << u"banner %1 %2 %3"_s.arg(b->text(),
                                                  sticker.section(u'/', -1).section(u'.', 0, 0),
                                                  b->buttonLabels().join(u','));
            }
        }
    }

    void run(const Step& s)
    {
        // Taken before the step acts, because closing the banner may change which one is current.
        UpMessage* b = UpMessager::current();
        switch (s.kind) {
        case Step::Allow:
        case Step::Settings:
            // An ASSERT here leaves run() only: the step fails and is not settled, and the test
            // goes on with the next step.
            ASSERT_TRUE(b);
            // Button 0 is the allow button of an explanation and the settings button of a refusal,
            // which is why both kinds share this branch.
            b->buttonClicked(0);
            b->close();
            break;
        case Step::Deny:
            ASSERT_TRUE(b);
            // Button 1 is the deny button, found only on the explaining banners; those of a
            // refusal have a single button.
            b->buttonClicked(1);
            b->close();
            break;
        case Step::TapBanner:
            ASSERT_TRUE(b);
            // A point 30 in from the banner's right edge and 12 above its bottom. The cases expect
            // the same outcome as from button 0: settings on a refusal, the system request on an
            // explanation.
            click(at(b, {b->width() - 30, b->height() - 12}));
            break;
        case Step::TapAway:
            ASSERT_TRUE(b);
            // A point 5 in from the window's left and bottom edges. The trace then ends with the
            // explanation, just as it does after Deny.
            click({5, int(window->height()) - 5});
            break;
        case Step::Answer:
            // A case that answers although the flow never asked the system fails here, instead of
            // feeding in a status nobody requested.
            ASSERT_TRUE(device.dialogOpen(s.capability));
            device.answer(s.capability, *s.status);
            break;
        case Step::Change:
            device.change(s.capability, *s.status);
            break;
        case Step::Set:
            device.set(s.capability, s.status);
            break;
        }
        settleAll();
    }

    HeldLoader loader;
    zb::device::test::FakePermissions device;
    QStringList trace;
    QStringList stickers;
    QPointer<UpMessage> noted;
};

// The parameter is added in a class of its own, so PermissionFlow stays usable for the TEST_F
// tests below, which have no parameter.
class PermissionFlows : public PermissionFlow, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(PermissionFlows, ShowTheRightPromptsAndRunTheWorkOnlyWhenAllowed)
{
    const FlowCase& c = GetParam();
    device.set(Capability::Camera, c.camera);
    device.set(Capability::Microphone, c.microphone);
    device.set(Capability::Gallery, c.gallery);
    start(c.call);
    for (const Step& s : c.steps)
        run(s);
    // The lists are compared whole, so a missing, extra or misplaced entry fails the case.
    EXPECT_EQ(trace, c.trace);
    // Whatever happened, no request is left waiting unless the dialog is still up.
    for (Capability cap : {Capability::Camera, Capability::Microphone, Capability::Gallery})
        EXPECT_EQ(PermissionsAccess::requestOpen(cap), device.dialogOpen(cap))
            << zb::device::capabilityName(cap).toStdString();
}

constexpr auto Cam = Capability::Camera;
constexpr auto Mic = Capability::Microphone;
constexpr auto Gal = Capability::Gallery;

// An unreadable camera still lets the work run here. A dialog that ends with Unknown is taken as a
// refusal: unknownDialogDismissed expects the explanation, the request and then the denied banner.
// Turning down the explanation itself ends quietly, with no second banner.
INSTANTIATE_TEST_SUITE_P(
    Camera, PermissionFlows,
    ::testing::Values(
        FlowCase{"granted", Granted, Granted, Granted, Call::Cam, {}, {kWork}},
        FlowCase{"limited", Limited, Granted, Granted, Call::Cam, {}, {kWork}},
        FlowCase{"unreadable", Unreadable, Granted, Granted, Call::Cam, {}, {kWork}},
        FlowCase{
            "denied", Denied, Granted, Granted, Call::Cam, {settings}, {kCamDenied, kSettings}},
        FlowCase{"deniedTapOnBanner",
                 Denied,
                 Granted,
                 Granted,
                 Call::Cam,
                 {tapBanner},
                 {kCamDenied, kSettings}},
        FlowCase{"deniedAvatar",
                 Denied,
                 Granted,
                 Granted,
                 Call::CamPhoto,
                 {settings},
                 {kCamAvaDenied, kSettings}},
        FlowCase{"unknownAllowed",
                 Unknown,
                 Granted,
                 Granted,
                 Call::Cam,
                 {allow, answer(Cam, Granted)},
                 {kCamExplain, kAskCamera, kWork}},
        FlowCase{"unknownTapGivesLimited",
                 Unknown,
                 Granted,
                 Granted,
                 Call::Cam,
                 {tapBanner, answer(Cam, Limited)},
                 {kCamExplain, kAskCamera, kWork}},
        FlowCase{"unknownRefusedInDialog",
                 Unknown,
                 Granted,
                 Granted,
                 Call::CamPhoto,
                 {allow, answer(Cam, Denied)},
                 {kCamAvaExplain, kAskCamera, kCamAvaDenied}},
        FlowCase{"unknownDialogDismissed",
                 Unknown,
                 Granted,
                 Granted,
                 Call::Cam,
                 {allow, answer(Cam, Unknown)},
                 {kCamExplain, kAskCamera, kCamDenied}},
        FlowCase{"unknownDeny", Unknown, Granted, Granted, Call::Cam, {deny}, {kCamExplain}},
        FlowCase{"unknownTapAway", Unknown, Granted, Granted, Call::Cam, {tapAway}, {kCamExplain}},
        // The user grants in the system settings while the explanation is up: the request
        // answers at once.
        FlowCase{"grantedWhileExplaining",
                 Unknown,
                 Granted,
                 Granted,
                 Call::Cam,
                 {set(Cam, Granted), allow},
                 {kCamExplain, kAskCamera, kWork}},
        FlowCase{"deniedInSettingsWhileDialogOpen",
                 Unknown,
                 Granted,
                 Granted,
                 Call::Cam,
                 {allow, change(Cam, Denied)},
                 {kCamExplain, kAskCamera, kCamDenied}},
        // A change of another capability is not the camera's answer.
        FlowCase{"otherCapabilityChangesWhileDialogOpen",
                 Unknown,
                 Granted,
                 Granted,
                 Call::Cam,
                 {allow, change(Gal, Denied), answer(Cam, Granted)},
                 {kCamExplain, kAskCamera, kWork}}),
    [](const auto& info) { return std::string(info.param.name); });

// This call needs both capabilities and asks for them one after the other. With both Unknown the
// trace is explanation, ask camera, ask microphone, work, so one explanation covers two dialogs.
// If either status is unreadable at the start the trace stays empty, and a refused microphone
// brings up the camera's denied banner.
INSTANTIATE_TEST_SUITE_P(
    Media, PermissionFlows,
    ::testing::Values(
        FlowCase{"bothGranted", Granted, Granted, Granted, Call::Media, {}, {kWork}},
        FlowCase{"limitedAndGranted", Limited, Granted, Granted, Call::Media, {}, {kWork}},
        FlowCase{"cameraUnreadable", Unreadable, Granted, Granted, Call::Media, {}, {}},
        FlowCase{"microphoneUnreadable", Granted, Unreadable, Granted, Call::Media, {}, {}},
        // The microphone's explanation speaks of the camera.
        FlowCase{"cameraAllowedMicrophoneNeverAsked",
                 Granted,
                 Unknown,
                 Granted,
                 Call::Media,
                 {allow, answer(Mic, Granted)},
                 {kCamExplain, kAskMicrophone, kWork}},
        FlowCase{"bothNeverAsked",
                 Unknown,
                 Unknown,
                 Granted,
                 Call::Media,
                 {allow, answer(Cam, Granted), answer(Mic, Granted)},
                 {kCamExplain, kAskCamera, kAskMicrophone, kWork}},
        FlowCase{"cameraNeverAskedMicrophoneLimited",
                 Unknown,
                 Limited,
                 Granted,
                 Call::Media,
                 {allow, answer(Cam, Granted)},
                 {kCamExplain, kAskCamera, kWork}},
        FlowCase{"cameraAllowedMicrophoneDenied",
                 Granted,
                 Denied,
                 Granted,
                 Call::Media,
                 {settings},
                 {kCamDenied, kSettings}},
        FlowCase{"cameraDeniedMicrophoneAllowed",
                 Denied,
                 Granted,
                 Granted,
                 Call::Media,
                 {},
                 {kCamDenied}},
        FlowCase{"cameraDeniedMicrophoneNeverAsked",
                 Denied,
                 Unknown,
                 Granted,
                 Call::Media,
                 {},
                 {kCamDenied}},
        FlowCase{"cameraRefusedInDialog",
                 Unknown,
                 Unknown,
                 Granted,
                 Call::Media,
                 {allow, answer(Cam, Denied)},
                 {kCamExplain, kAskCamera, kCamDenied}},
        FlowCase{"microphoneRefusedInDialog",
                 Unknown,
                 Unknown,
                 Granted,
                 Call::Media,
                 {allow, answer(Cam, Granted), answer(Mic, Denied)},
                 {kCamExplain, kAskCamera, kAskMicrophone, kCamDenied}},
        FlowCase{"microphoneExplainDenied",
                 Granted,
                 Unknown,
                 Granted,
                 Call::Media,
                 {deny},
                 {kCamExplain}},
        // Statuses that change while the camera's dialog is up are read again for the
        // microphone.
        FlowCase{"microphoneGrantedMeanwhile",
                 Unknown,
                 Unknown,
                 Granted,
                 Call::Media,
                 {allow, set(Mic, Granted), answer(Cam, Granted)},
                 {kCamExplain, kAskCamera, kWork}},
        FlowCase{"microphoneDeniedMeanwhile",
                 Unknown,
                 Unknown,
                 Granted,
                 Call::Media,
                 {allow, set(Mic, Denied), answer(Cam, Granted)},
                 {kCamExplain, kAskCamera, kCamDenied}},
        FlowCase{"microphoneUnreadableMeanwhile",
                 Unknown,
                 Unknown,
                 Granted,
                 Call::Media,
                 {allow, set(Mic, Unreadable), answer(Cam, Granted)},
                 {kCamExplain, kAskCamera}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the camera on its own, an unreadable gallery gives neither banner nor work. The last row
// leaves the dialog unanswered, so the check after the trace expects an open request for the
// gallery and none for the other two.
INSTANTIATE_TEST_SUITE_P(
    Gallery, PermissionFlows,
    ::testing::Values(
        FlowCase{"granted", Granted, Granted, Granted, Call::Gallery, {}, {kWork}},
        FlowCase{"limited", Granted, Granted, Limited, Call::Gallery, {}, {kWork}},
        FlowCase{"unreadable", Granted, Granted, Unreadable, Call::Gallery, {}, {}},
        FlowCase{"denied",
                 Granted,
                 Granted,
                 Denied,
                 Call::Gallery,
                 {tapBanner},
                 {kGalleryDenied, kSettings}},
        FlowCase{"unknownAllowed",
                 Granted,
                 Granted,
                 Unknown,
                 Call::Gallery,
                 {allow, answer(Gal, Granted)},
                 {kGalleryExplain, kAskGallery, kWork}},
        FlowCase{"unknownRefused",
                 Granted,
                 Granted,
                 Unknown,
                 Call::Gallery,
                 {tapBanner, answer(Gal, Denied)},
                 {kGalleryExplain, kAskGallery, kGalleryDenied}},
        FlowCase{
            "unknownDeny", Granted, Granted, Unknown, Call::Gallery, {deny}, {kGalleryExplain}},
        FlowCase{"dialogStillOpen",
                 Granted,
                 Granted,
                 Unknown,
                 Call::Gallery,
                 {allow},
                 {kGalleryExplain, kAskGallery}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two features ask while the camera's dialog is up: one dialog, and its answer serves the
// newest work only, so a feature never starts twice on one grant.
TEST_F(PermissionFlow, SecondAskWhileTheDialogIsOpenSharesItsAnswer)
{
    device.set(Capability::Camera, Unknown);
    // Called directly and not through start(), because the two works have to leave different
    // entries in the trace.
    PermissionsAccess::getAccessCam([this] { trace << u"first"_s; });
    settleAll();
    run(allow);
    PermissionsAccess::getAccessCam([this] { trace << u"second"_s; });
    settleAll();
    // Allowing the second explanation adds no further "ask camera" entry; the request already open
    // is used, and the device counts one request in total.
    run(allow);
    run(answer(Cam, Granted));
    EXPECT_EQ(trace, (QStringList{kCamExplain, kAskCamera, kCamExplain, u"second"_s}));
    EXPECT_EQ(device.requests.size(), 1);
}

// A reset (a new run of the module) drops the work waiting on an open dialog.
TEST_F(PermissionFlow, ResetDropsTheWaitingWork)
{
    device.set(Capability::Gallery, Unknown);
    start(Call::Gallery);
    run(allow);
    ASSERT_TRUE(PermissionsAccess::requestOpen(Capability::Gallery));
    // The dialog is still open on the device's side when the reset comes, so the grant that
    // follows finds nobody waiting, and the trace has to stop at "ask gallery".
    PermissionsAccess::reset();
    EXPECT_FALSE(PermissionsAccess::requestOpen(Capability::Gallery));
    device.answer(Capability::Gallery, Granted);
    settleAll();
    EXPECT_EQ(trace, (QStringList{kGalleryExplain, kAskGallery}));
}

// The desktop's permissions answer after the request: the work runs on the next turn.
TEST_F(PermissionFlow, TheWorkRunsWhenTheDeviceAnswersLater)
{
    // Its status() stays Unknown even after the grant is signalled, so the work can run only on
    // the status that statusChanged carries, not on a fresh reading.
    struct LaterDevice : zb::device::Permissions {
        std::optional<PermissionStatus> status(Capability) const override { return Unknown; }
        void request(Capability c) override
        {
            // The queued call makes request() return before the answer is sent. Naming this object
            // as the context also drops the call if the device is destroyed first.
            QMetaObject::invokeMethod(
                this, [this, c] { emit statusChanged(c, Granted); }, Qt::QueuedConnection);
        }
    } later;
    zb::device::setPermissions(&later);
    start(Call::Cam);
    run(allow);
    QCoreApplication::processEvents();
    // There is no "ask camera" entry, because that one is written by the fake device's hook and
    // this device has none.
    EXPECT_EQ(trace, (QStringList{kCamExplain, kWork}));
    // The other device is a local object, so the global pointer has to be moved off it before the
    // test body ends and TearDown runs.
    zb::device::setPermissions(&device);
}

} // namespace
