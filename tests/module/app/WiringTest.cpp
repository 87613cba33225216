// What the module's start-up wires: every neighbour the shipped module has reaches the parts
// that need it, checked through the real start (no test installs a hook here).
#include "TempDir.h"
#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/chat/actions/PopUpMessageActions.h"
#include "module/chat/dialogs/SwipeMenuDialog.h"
#include "module/chat/dialogs/SwipeMenuDialogsList.h"
#include "module/chat/input/ChatInput.h"
#include "module/chat/line/MessageModel.h"
#include "module/chat/list/ChatRenderer.h"
#include "module/chat/list/ChatScrollerBased.h"
#include "module/chat/panel/ChatScreen.h"
#include "module/chat/stickers/PopUpStickers.h"
#include "module/chat/tips/Tipser.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/economy/gifts/SwipeAllGifts.h"
#include "module/economy/gifts/SwipeGiftShop.h"
#include "module/economy/gifts/UserMenuPresentsBlock.h"
#include "module/economy/payouts/PayoutMenus.h"
#include "module/economy/shop/BuyCoins.h"
#include "module/economy/shop/PopupBuyVIP.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/game/EnergyCosts.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/profiles/birthday/PopupBuyPresent.h"
#include "module/profiles/menu/SwipeMenuUser.h"
#include "module/profiles/moderation/ReportSheets.h"
#include "module/profiles/moderation/RulesPopup.h"
#include "module/profiles/moderation/Terms.h"
#include "module/profiles/moderation/UserModeration.h"
#include "module/profiles/photos/CreatePhoto.h"
#include "module/profiles/selfie/PopUpSelfie.h"
#include "module/screens/call/BattleCall.h"
#include "module/screens/call/PopupCallBackScreen.h"
#include "module/screens/call/SwipeBroadcastEnd.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/screens/cards/PopUpCardsShop.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/catalogue/SwipeMenuFilters.h"
#include "module/screens/drawer/DrawerHeadBlock.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/screens/effects/ActionEffects.h"
#include "module/screens/effects/EffectClips.h"
#include "module/screens/effects/MagicDrawPlayer.h"
#include "module/screens/effects/MagicDrawStage.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/nav/ScreenHistory.h"
#include "module/screens/permissions/PermissionsAccess.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/screens/room/ActionBarTranslation.h"
#include "module/screens/room/RoomBroadcast.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/screens/settings/SwipeLogIn.h"
#include "module/screens/settings/SwipeMenuSettings.h"
#include "module/session/AccountCalls.h"
#include "module/session/CardCalls.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/session/FeatureCalls.h"
#include "module/session/GeoLookup.h"
#include "module/session/ServerMessages.h"
#include "module/session/SoftInformer.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/banner/UpMessage.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenu.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/ui/pictures/FaceDetector.h"
#include "module/ui/pictures/PictureServices.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/users/UserServices.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/GASender.h"
#include "module/utils/Hooks.h"
#include "module/video/publish/MyCam.h"
#include "module/video/publish/MyCameras.h"
#include "module/video/side/PoolPreviews.h"
#include "module/video/side/PreviewLoader.h"
#include "module/video/stream/BroadcastData.h"
#include "module/video/stream/CroppedVideo.h"
#include "platform/config/Deployment.h"
#include "platform/device/DeviceCapabilities.h"
#include "platform/device/Permissions.h"
#include "platform/media/Camera.h"
#include "platform/media/LiveCamera.h"
#include "platform/store/Store.h"

#include <functional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

// Global because a Qt message handler is a plain function and can't carry state of its own. Users
// clear it before they install keep().
QStringList g_logged;
void keep(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logged << message;
}

// A chat's system line reaches the start-up's receiver, which logs it until the chat screen
// exists.
bool chatLinesReachTheLog()
{
    g_logged.clear();
    // Switches the category's info level on for this check; the empty rules further down restore
    // the default filter.
    QLoggingCategory::setFilterRules(u"lumo.state.info=true"_s);
    const QtMessageHandler previous = qInstallMessageHandler(keep);
    // The placeholder %c% is filled from a card link with the number 9. The receiver has to turn
    // that into the name under card_9, which the fixture sets to "Bomb", so the logged text
    // contains "card Bomb".
    emit ChatSO::notifier()->systemLine(
        {{}, u"card %c%"_s, {{u"c"_s, QVariantMap{{u"cardLink"_s, 9}}}}, {}, {}});
    // The previous handler is put back before the result is judged, so later messages don't end up
    // in the list.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules({});
    // The size is checked first, which keeps the index valid and also demands that the line was
    // logged exactly once.
    return g_logged.size() == 1 && g_logged[0].contains(u"card Bomb"_s);
}

// The server's typed message on the main connection's client object, as the connection
// dispatches it.
void serverMessage(const char* type, std::initializer_list<zb::amf::Property> fields = {})
{
    // The type is added to the given fields, so a caller names only the extra ones, such as
    // newGenShowerAndroid for "oldClient".
    zb::amf::Value message = zb::amf::Value::object(fields);
    message.asObject()->insert(u"type"_s, zb::amf::Value(QString::fromLatin1(type)));
    // Looks the handler up on the client object as the connection would. Without a handler nothing
    // happens here, and the row fails on the effect it expects.
    const auto* method = FMSRequest::nsClient().client()->find(u"responseFMS"_s);
    if (method)
        (*method)({message});
}

// A call of the server on the main connection's client object.
void serverCall(const char* name, const zb::rtmp::Args& args)
{
    // Same lookup for calls whose name is the handler itself, with the arguments passed on as they
    // are.
    const auto* method = FMSRequest::nsClient().client()->find(QString::fromLatin1(name));
    if (method)
        (*method)(args);
}

// The ids are put together as the rows need them: kRoom begins with kRoomOwner, so that user is
// the owner of the room, and kViewer is somebody else.
const QString kRoomOwner = u"b00000000000000000000000000000b1"_s;
const QString kRoom = kRoomOwner + u"_1_k2j3"_s;
const QString kViewer = u"c00000000000000000000000000000c1"_s;

PopupNewAlert* shownAlert()
{
    // Null both when nothing is shown and when the top popup is of another kind, as a dynamic_cast
    // of a null pointer is null.
    return dynamic_cast<PopupNewAlert*>(PopUper::currentScreen());
}

// Runs the loop until `done` or a second has passed.
bool settleUntil(const std::function<bool()>& done)
{
    // The condition is evaluated once more after the loop, so it has to be repeatable and must not
    // change anything.
    QDeadlineTimer deadline(1000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Keeps usage events as "category/action", for example "vip/buy", in the order in which they
// arrive. Exceptions are ignored.
struct EventTracker final : zb::analytics::Tracker {
    QStringList events;
    void trackException(const QString&, bool) override {}
    void send(const zb::analytics::Hit& hit) override
    {
        events << hit.fields.value(u"category"_s).toString() + u'/' +
                      hit.fields.value(u"action"_s).toString();
    }
};

// The bridge, as the application makes it, hands its tracker over; the session's, the gift
// purchase's and the previews' usage events reach it through the sender.
bool usageEventsReachTheBridgesTracker()
{
    if (!Lumo::app())
        return false;
    // The bridge is announced first, because that is when the application attaches itself to it;
    // the tracker it hands over afterwards would otherwise reach nobody.
    APIProxy bridge;
    emit Lumo::app()->bridgeReady(&bridge);
    EventTracker tracker;
    emit bridge.trackerReady(&tracker);
    // Three events from three different senders: the session, the gift purchase and the previews.
    // The final comparison also requires that they arrive once and in this order.
    emit FMSRequest::nsClient().analyticsEvent(u"vip"_s, u"buy"_s, u"month"_s, 8);
    emit FMSRequest::notifier()->analyticsEvent(u"gifts"_s, u"buy"_s, u"g1"_s, 5);
    emit PreviewLoader::events()->analyticsEvent(u"sendPreview"_s, u"sendCached"_s);
    // The tracker is a local object, so the sender has to let go of it before the function
    // returns.
    GASender::setTracker(nullptr);
    return tracker.events == QStringList{u"vip/buy"_s, u"gifts/buy"_s, u"sendPreview/sendCached"_s};
}

// A camera refused before: the denied banner's button opens the system settings and ends the
// app, and the feature's work never runs.
bool refusedCameraLeadsToTheSystemSettings()
{
    // Reports a refusal for every capability asked about. request() does nothing, so no later
    // answer can change the outcome.
    struct Refusing final : zb::device::Permissions {
        std::optional<zb::device::PermissionStatus> status(zb::device::Capability) const override
        {
            return zb::device::PermissionStatus::Denied;
        }
        void request(zb::device::Capability) override {}
    } device;
    // Counts the openings and reports success, as the incremented counter is above zero.
    struct SettingsPage final : zb::device::DeviceCapabilities {
        int opened = 0;
        bool openApplicationSettings() override { return ++opened; }
    } page;
    zb::device::setPermissions(&device);
    zb::device::setCapabilities(&page);
    // Starts at -1 so that an exit with code 0 can be told from no exit at all.
    int exitCode = -1;
    UniversalActions::setExitApp([&](int code) { exitCode = code; });
    bool ran = false;
    PermissionsAccess::getAccessCam([&] { ran = true; });
    // The banner comes up asynchronously, so the loop runs until there is one. Its text is read
    // only after that wait succeeded, which keeps the pointer valid.
    const bool shown = settleUntil([] { return UpMessager::current() != nullptr; }) &&
                       UpMessager::current()->text() == PermissionsAccess::DENIED_CAMERA;
    // Index 0 is the banner's first button. Without the banner the click is skipped, and the
    // function returns false after waiting in vain for the exit.
    if (shown)
        UpMessager::current()->buttonClicked(0);
    settleUntil([&] { return exitCode >= 0; });
    // The exit hook refers to a local variable and the two devices are local objects, so all three
    // are taken back before they go out of scope.
    UniversalActions::setExitApp({});
    zb::device::setCapabilities(nullptr);
    zb::device::setPermissions(nullptr);
    return shown && page.opened == 1 && exitCode == 0 && !ran;
}

// A link between parts, named after what it should do, with a function that exercises it and tells
// whether the effect arrived.
struct WiringRow {
    const char* name;
    std::function<bool()> check; // runs against the started module
};
void PrintTo(const WiringRow& r, std::ostream* os)
{
    *os << r.name;
}

// Starts the whole module for each row and takes it down afterwards, so a row can change static
// state without affecting the next.
class ModuleWiring : public ::testing::TestWithParam<WiringRow> {
protected:
    void SetUp() override
    {
        // Everything the module asks of the network goes to a loopback port nobody listens on:
        // refused at once, so no request is still under way when the process ends (the
        // network's threads and the application's teardown race otherwise).
        QTcpServer probe;
        // Port 0 lets the system choose a free port. Its number has to be read while the probe
        // still listens; closing it afterwards leaves a port that refuses connections.
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const QString local = u"127.0.0.1:%1"_s.arg(probe.serverPort());
        probe.close();
        QJsonObject hosts;
        // Points each of the listed host roles at the closed port, so requests fail at once and
        // don't leave the machine.
        for (const char* role :
             {"locale", "sideApi", "sideApiTest", "web", "media", "stream", "partners"})
            hosts.insert(QLatin1String(role), local);
        // Installed before the module starts, so its first requests already see these hosts.
        zb::config::setDeployment(QJsonObject{{u"hosts"_s, hosts}});
        window = std::make_unique<QQuickWindow>();
        window->resize(640, 360);
        root =
            lumo::startModule({{u"lang"_s, u"en"_s}, {u"mode"_s, u"gp"_s}}, window->contentItem());
        // A failed start ends the row here: a fatal failure in SetUp keeps the check from running
        // against a module that isn't there.
        ASSERT_NE(root, nullptr);
        // The locale host refuses, so the texts the rows count on are put in by hand: "Gast" for
        // guests and "Bomb" for card 9.
        StringStore::instance().addBundle(
            u"en"_s, StringStore::BASE,
            QJsonObject{{u"guest_name"_s, u"Gast"_s}, {u"card_9"_s, u"Bomb"_s}});
        StringStore::instance().setLocaleChain({u"en"_s});
    }
    // Deleting the root runs the module's own teardown; the reset after it is the fixture's.
    void TearDown() override
    {
        // The refusals come back from the network's thread: take them in while all lives.
        QDeadlineTimer settle(50);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The root goes while its window still exists and before the reset, so the module's own
        // teardown finds the state it works with.
        delete root;
        resetModuleState();
        window.reset();
        zb::config::setDeployment({});
    }

    // Declared first and therefore destroyed last, after the window and whatever still used the
    // data directory.
    zb::test::TempDataDir dataDir;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
};

TEST_P(ModuleWiring, ReachesTheNeighbour)
{
    EXPECT_TRUE(GetParam().check());
}

// The rows don't build on one another. Those that replace parts of the wiring or set static values
// rely on the fixture's reset to undo it.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleWiring,
    ::testing::Values(
        WiringRow{
            "GuestNameAsTheBundleGivesIt",
            [] { return User::createFromGAE({}, u"00ff12"_s, false)->name() == u"Gast 255"_s; }},
        WiringRow{"OthersNamesAreSpelledOutUnlessInTheViewersScript",
                  [] {
                      // The same Cyrillic name is read under both languages, with a different id
                      // each time so that a second user is made. English expects the spelling
                      // "Ivan", Russian the name as it was sent.
                      const QVariantMap profile{{u"name"_s, u"Иван"_s}};
                      const bool english =
                          User::createFromGAE(profile, u"00ff13"_s, false)->name() == u"Ivan"_s;
                      LumoPreloader::setDFLT_LANG(u"ru"_s);
                      const bool russian =
                          User::createFromGAE(profile, u"00ff14"_s, false)->name() == u"Иван"_s;
                      // Back to English before the result is returned.
                      LumoPreloader::setDFLT_LANG(u"en"_s);
                      return english && russian;
                  }},
        WiringRow{"PlatformPlaceholderAvatarIsNoPicture",
                  [] {
                      UserPtr u = User::make(u"00ff12"_s);
                      // The address is built from the configured web host, because the placeholder
                      // is recognised as belonging to the platform's own site. One picture is
                      // tried over http and the other over https.
                      const QString web = zb::config::text(u"hosts.web"_s);
                      u->setAvatar(u"http://"_s + web +
                                   u"/skin/images/avatar_female_100x100.png"_s);
                      const bool female = !u->avatar().contains(u"avatar_female"_s);
                      // The second assignment replaces the first, so each avatar is judged right
                      // after it was set.
                      u->setAvatar(u"https://"_s + web + u"/skin/images/avatar_male_100x100.png"_s);
                      return female && !u->avatar().contains(u"avatar_male"_s);
                  }},
        WiringRow{"ServerMultiplierAndSpecialOfferFromBasicData",
                  [] {
                      // Two values in one settings block; both have to arrive where the
                      // application's getters read them.
                      MySO::applyBasicData(
                          {{u"settings"_s,
                            QVariantMap{{u"coinsMultiplier"_s, 3}, {u"specialOffer"_s, true}}}});
                      return Lumo::multiplier() == 3 && Lumo::specialOffer();
                  }},
        WiringRow{
            "WithoutTheOfferItsDialogCloses",
            [] {
                // The dialog is marked as needing no session because nobody signs in here; the
                // screen name "specialOffer" is what the closing step can recognise it by.
                auto* offer = new PopupNewAlert;
                offer->setNeedAuth(false);
                offer->setScreenNameP(u"specialOffer"_s);
                PopUper::show(offer);
                // Remembered before the closing, as an empty stack at the end proves nothing if
                // the dialog was never shown.
                const bool shown = PopUper::currentScreen() == offer;
                // The offer is switched off before the signal below, so the receiver finds the new
                // value when it decides whether the dialog stays.
                MySO::applyBasicData({{u"settings"_s, QVariantMap{{u"specialOffer"_s, false}}}});
                // The log-in's step after the stickers, as its receiver takes it.
                emit FMSRequest::nsClient().stickersApplied();
                return shown && PopUper::currentScreen() == nullptr;
            }},
        WiringRow{"TermsConfirmedFromTheUsersStore",
                  [] {
                      // The value is written into the store before the store is handed over, and
                      // is then expected to come back through the application's getter.
                      auto store = zb::store::Store::open(u"a00000000000000000000000000000a1"_s);
                      if (!store || !store->setValue(u"termsConfirmed"_s, true))
                          return false;
                      My::setLso(store);
                      return Lumo::termsConfirmed();
                  }},
        WiringRow{
            "PresenceFillsWhoIsInWhichRoom",
            [] {
                // In the server's list a number comes first and the users follow. The 2 must not
                // be taken for an id, so the room ends up with u1 and u2.
                MySO::applyOnlineSync(
                    {{u"online"_s, QVariantMap{{u"room1"_s, QVariantList{2, u"u1"_s, u"u2"_s}}}},
                     {u"time"_s, 1.0}});
                return Lumo::allRoomsVsUsersID().value(u"room1"_s) == QStringList{u"u1"_s, u"u2"_s};
            }},
        WiringRow{"GeoLookupSetsTheLocationCode",
                  [] {
                      // The country comes in capitals and is kept in lower case: "DE" becomes
                      // "de".
                      GeoLookup::setCountry(u"DE"_s);
                      return Lumo::locationCode() == u"de"_s;
                  }},
        WiringRow{"PartnerRuleSeesTheInterfaceLanguage",
                  [] {
                      // A user with no Russian of their own counts under a Russian interface.
                      const UserPtr u = User::make(u"a00000000000000000000000000000a1"_s);
                      // Asked before the chain changes. The second answer is about the same user,
                      // so the difference can come only from the interface language.
                      const bool english = My::isRussianSpeaker(*u);
                      StringStore::instance().setLocaleChain({u"ru"_s, u"en"_s});
                      return !english && My::isRussianSpeaker(*u);
                  }},
        WiringRow{"InformerSettingBecomesTheTopBanner",
                  [] {
                      // The setting is JSON whose values are keys of further texts: "inf_h" leads
                      // to "Sale" and "inf_m" to "Half price today". The banner therefore proves
                      // two steps, the parsing and the lookup.
                      StringStore::instance().addBundle(
                          u"en"_s, StringStore::BASE,
                          QJsonObject{{u"lumo_settings_soft_informer"_s,
                                       uR"({"head":"inf_h","mainText":"inf_m"})"_s},
                                      {u"inf_h"_s, u"Sale"_s},
                                      {u"inf_m"_s, u"Half price today"_s}});
                      // Sent without a value, so the informer has to take its content from the
                      // bundle setting.
                      emit FMSRequest::nsClient().informerDue(std::nullopt);
                      const UpMessage* banner = UpMessager::current();
                      return banner && banner->title() == u"Sale"_s &&
                             banner->text() == u"Half price today"_s;
                  }},
        WiringRow{"ChatLinesGetTheCatalogueAndTheBundle",
                  [] {
                      // The catalogue arrives with the start-up answer; card 9 gets level 2 and
                      // card 10 is left out on purpose.
                      FMSRequest::nsClient().connectedToAms(
                          {{u"cards"_s, QVariantMap{{u"9"_s, QVariantMap{{u"level"_s, 2}}}}}});
                      const ChatServices& chat = ChatSO::services();
                      // The hook is tested before it is called, since calling an empty
                      // std::function throws. The card that isn't in the catalogue has to give 0.
                      return chat.cardLevel && chat.cardLevel(9) == 2 && !chat.cardLevel(10) &&
                             chat.getString(u"card_9"_s, {}) == u"Bomb"_s && chatLinesReachTheLog();
                  }},
        WiringRow{"LoginRoomListAndPresenceFillTheCatalogue",
                  [] {
                      // The filter is switched on first so that the last condition means
                      // something: the log-in has to clear it, or the list could hide broadcasts
                      // without a camera.
                      SwipeMenuFilters::setIndividualFilters(QVariantMap{{u"withCam"_s, true}});
                      // Both profiles are put in the pool beforehand, so the broadcast doesn't
                      // have to wait for the profile service, which is unreachable here.
                      PoolUsers::addUser(User::make(kViewer));
                      PoolUsers::addUser(User::make(kRoomOwner));
                      FMSRequest::nsClient().connectedToAms(
                          {{u"roomOnMain"_s,
                            QVariantList{QVariantMap{{u"uid"_s, kViewer}, {u"roomId"_s, kRoom}}}}});
                      // The number at the head of the room's list is the viewer count, 7, and is
                      // taken as given although only one id follows.
                      Online::newUpdateOnlineUsers({{kRoom, QVariantList{7, kViewer}}}, 0, 1, {});
                      const auto live = PostersScreen::getBroadcast(kViewer);
                      // One broadcast in the answer has to give one poster, found under the
                      // broadcaster and carrying the right room.
                      return live && live->roomId() == kRoom &&
                             PostersScreen::getNumViewers(kRoom) == 7 &&
                             PostersScreen::screenState() == PostersScreen::NORMAL &&
                             PostersScreen::posters().size() == 1 &&
                             !SwipeMenuFilters::onlyWithCam();
                  }},
        WiringRow{"BuffsArriveWithTheStartUpCallAndHideTheInvisible",
                  [] {
                      const QString uid = u"b00000000000000000000000000000b1"_s;
                      // The server's time, the card's description and the buff come in one answer.
                      // The buff starts at the server's present time, 5e6, and lasts 1e9, so it is
                      // still running when it is checked.
                      FMSRequest::nsClient().connectedToAms(
                          {{u"getTime"_s, 5e6},
                           {u"cards"_s,
                            QVariantMap{{u"22"_s, QVariantMap{{u"duration"_s, 1e9},
                                                              {u"actions"_s, QVariantList{22}}}}}},
                           {u"buffs"_s, QVariantMap{{uid, QVariantMap{{u"22"_s, 5e6}}}}}});
                      // The buff must be recorded, and its card's action 22 must also make the
                      // user count as invisible for the user services.
                      return Buffs::getBuffs(uid) && userServices().isInvisible(uid);
                  }},
        WiringRow{"VipExpiryBecomesABuff",
                  [] {
                      // The card's duration has to be known before the expiry is set, because the
                      // start of the buff is worked out from it.
                      FMSRequest::nsClient().connectedToAms(
                          {{u"cards"_s,
                            QVariantMap{{u"18"_s, QVariantMap{{u"duration"_s, 1000}}}}}});
                      const UserPtr u = User::make(u"b00000000000000000000000000000b2"_s);
                      u->setVip(5000);
                      const BuffMap* buffs = Buffs::getBuffs(u->iid());
                      // The buff is kept by its start: an expiry of 5000 less the duration of 1000
                      // gives 4000. The whole map is compared, so no other buff may have appeared.
                      return buffs && *buffs == BuffMap{{Cards::VIP, 4000}};
                  }},
        WiringRow{"EnergyPricesComeWithTheSettingsAndStayWithoutThem",
                  [] {
                      // The first block sets the price to 7. The second has no energyCosts at all,
                      // and the missing block must leave the price alone and not reset it.
                      MySO::applyBasicData(
                          {{u"settings"_s,
                            QVariantMap{{u"energyCosts"_s, QVariantMap{{u"RECOVERY"_s, 7}}}}}});
                      const bool imported = EnergyCosts::RECOVERY == 7;
                      MySO::applyBasicData({{u"settings"_s, QVariantMap{{u"vipCost"_s, 1}}}});
                      return imported && EnergyCosts::RECOVERY == 7;
                  }},
        WiringRow{"AMirrorBuffTurnsTheLayoutDirection",
                  [] {
                      // English normally runs left to right, so "rtl" can come only from the
                      // mirroring. The way back is checked as well, since the direction is shared
                      // by the whole module.
                      Buffs::MirrorApp();
                      const bool mirrored = LumoPreloader::direction() == u"rtl"_s;
                      Buffs::UnmirrorApp();
                      return mirrored && LumoPreloader::direction() == u"ltr"_s;
                  }},
        WiringRow{"TheLogInShowsTheOwnBuffs",
                  [] {
                      // The connection is tied to this object and ends with the row; otherwise a
                      // later signal would write into a variable that no longer exists.
                      QObject context;
                      bool shown = false;
                      QObject::connect(Buffs::notifier(), &BuffsNotifier::ownBuffsShown, &context,
                                       [&shown] { shown = true; });
                      emit FMSRequest::nsClient().ownBuffsDue();
                      return shown;
                  }},
        WiringRow{"ACardUsedInTheRoomChatRunsItsLocalEffect",
                  [] {
                      // The card's action is looked up in the catalogue, so card 7 has to be there
                      // before it is used.
                      FMSRequest::nsClient().connectedToAms(
                          {{u"cards"_s,
                            QVariantMap{{u"7"_s, QVariantMap{{u"actions"_s, QVariantList{7}}}}}}});
                      QObject context;
                      QString tidied;
                      QObject::connect(Cards::notifier(), &CardsNotifier::roomTidied, &context,
                                       [&tidied](const QString& room) { tidied = room; });
                      // The room named in the chat signal must be passed on to the effect
                      // unchanged, which is why an unusual name is compared at the end.
                      emit ChatSO::notifier()->gameCardUsed(u"u1"_s, u"u2"_s, 7, u"room9"_s);
                      return tidied == u"room9"_s;
                  }},
        WiringRow{"LoggedInElsewhereShowsItsAlertAndStopsReconnecting",
                  [] {
                      // The alert has to be up when the call returns, as nothing here runs the
                      // event loop. Reconnecting is switched off so that the two sessions don't
                      // keep throwing each other out.
                      serverMessage("newConnected");
                      const PopupNewAlert* alert = shownAlert();
                      return alert && alert->currentState() == u"anotherConnection"_s &&
                             alert->screenNameP() == u"anotherConnection"_s &&
                             !FMSRequest::allowRec();
                  }},
        WiringRow{"LoggedInElsewhereDuringASheetSlideComesUpAfterIt",
                  [] {
                      // Frames of the real clock: a deferred call runs on a frame after its
                      // due time.
                      auto frameUntil = [](const std::function<bool()>& done) {
                          // Alternates the event loop with frame ticks until the condition holds
                          // or two seconds have passed.
                          QDeadlineTimer deadline(2000);
                          while (!done() && !deadline.hasExpired()) {
                              QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
                              FrameTicker::instance().tick();
                          }
                          return done();
                      };
                      auto* sheet = new SwipeMenu;
                      PopUper::show(sheet);
                      // Waits until the sheet is really moving, since the message has to arrive in
                      // the middle of the slide for the row to mean anything.
                      const bool sliding = frameUntil([sheet] { return sheet->isSliding(); });
                      serverMessage("newConnected");
                      // Read at once after the message: while the sheet slides the alert has to be
                      // held back.
                      const bool waited = shownAlert() == nullptr;
                      // The alert must follow without a second message, and by then the slide has
                      // to be over.
                      const bool shown = frameUntil([] { return shownAlert() != nullptr; });
                      return sliding && waited && shown && !sheet->isSliding() &&
                             shownAlert()->currentState() == u"anotherConnection"_s;
                  }},
        WiringRow{"LocalBanAlertOutlivesClosingAllUntilItsEnd",
                  [] {
                      // The alert has no button, needs no session and can't be closed, so the user
                      // has no way round it while the ban lasts.
                      serverMessage("localBan");
                      PopupNewAlert* alert = shownAlert();
                      const bool shown = alert && alert->screenNameP() == u"localBan"_s &&
                                         alert->cantBeClosed() && !alert->needAuth() &&
                                         !alert->buttonShown();
                      // Closing everything must pass over this alert; it goes when the server
                      // announces the end of the ban.
                      PopUper::closeAll();
                      const bool kept = PopUper::currentScreen() == alert;
                      serverMessage("endLocalBan");
                      return shown && kept && PopUper::currentScreen() == nullptr;
                  }},
        WiringRow{"OldClientForANewerLauncherShowsItsAlert",
                  [] {
                      // Signed in first, so that the later check shows that the message ended the
                      // session.
                      Lumo::setLogined(true);
                      serverMessage("oldClient", {{u"newGenShowerAndroid"_s, zb::amf::Value(48)}});
                      const PopupNewAlert* alert = shownAlert();
                      // Here the server's own number reaches the alert, 48. The user is expected
                      // to be signed out and replaced by the placeholder with the id "n".
                      return alert && alert->currentState() == u"oldClient"_s &&
                             alert->data().value(u"showerVersionFromAms"_s).toInt() == 48 &&
                             alert->cantBeClosed() && !Lumo::logined() &&
                             My::info()->iid() == u"n"_s;
                  }},
        WiringRow{"BroadcastStartsAndEndsKeepTheRegister",
                  [] {
                      // Profiles the service already sent: the start goes on at once.
                      PoolUsers::addUser(User::make(kViewer));
                      PoolUsers::addUser(User::make(kRoomOwner));
                      // The broadcaster and the room come as one object. The room belongs to
                      // somebody else, so the register has to go by the broadcaster's id.
                      serverCall("broadcastStarts",
                                 {zb::amf::Value::object({{u"uid"_s, zb::amf::Value(kViewer)},
                                                          {u"roomId"_s, zb::amf::Value(kRoom)}})});
                      const auto live = PostersScreen::getBroadcast(kViewer);
                      // Sent after the entry was looked up; the shared pointer keeps that entry
                      // readable, while the register must no longer return one.
                      serverCall("broadcastFinished", {zb::amf::Value(kViewer), u"my"_s});
                      return live && live->roomId() == kRoom &&
                             !PostersScreen::getBroadcast(kViewer, true);
                  }},
        WiringRow{"TheRoomsTilesFollowTheBroadcastsOfTheRoomShown",
                  [] {
                      PoolUsers::addUser(User::make(kRoomOwner));
                      PoolUsers::addUser(User::make(kViewer));
                      // The room is entered before the broadcast starts, because tiles are added
                      // for the room on screen.
                      RoomsManager::goInRoom(kRoom);
                      serverCall("broadcastStarts",
                                 {zb::amf::Value::object({{u"uid"_s, zb::amf::Value(kViewer)},
                                                          {u"roomId"_s, zb::amf::Value(kRoom)}})});
                      // Reduced to a yes or no at once, as the tile is taken away by the next call
                      // and the pointer must not be used after it.
                      const bool shown = RoomScreen::getRoomBroadcastByUid(kViewer) != nullptr;
                      serverCall("broadcastFinished", {zb::amf::Value(kViewer), u"my"_s});
                      // The broadcaster's tile goes and the owner's stays, so ending one broadcast
                      // doesn't clear the room.
                      return RoomScreen::roomId() == kRoom && shown &&
                             !RoomScreen::getRoomBroadcastByUid(kViewer) &&
                             RoomScreen::getRoomBroadcastByUid(kRoomOwner);
                  }},
        WiringRow{"LikesReachOnlyTilesOfTheRoom",
                  [] {
                      PoolUsers::addUser(User::make(kRoomOwner));
                      RoomsManager::goInRoom(kRoom);
                      RoomScreen* screen = RoomScreen::instance();
                      if (!screen)
                          return false;
                      // Counts the hearts by object name anywhere below the screen, so it doesn't
                      // matter which tile holds them.
                      const auto hearts = [screen] {
                          return screen->findChildren<QQuickItem*>(u"heart"_s).size();
                      };
                      // "someone" has no tile in this room, so this like must leave no heart; the
                      // next one goes to the owner, who has a tile.
                      emit ChatSO::notifier()->heartDue(User::make(kViewer), u"someone"_s);
                      const bool ignored = hearts() == 0;
                      emit ChatSO::notifier()->heartDue(User::make(kViewer), kRoomOwner);
                      return ignored && hearts() == 1;
                  }},
        WiringRow{"LoggedInElsewhereLeavesTheRoom",
                  [] {
                      PoolUsers::addUser(User::make(kRoomOwner)); // the room needs its owner
                      RoomsManager::goInRoom(kRoom);
                      // Noted before the message, because an empty room id at the end would also
                      // be true if the room had never been entered.
                      const bool entered = RoomScreen::roomId() == kRoom;
                      serverMessage("newConnected");
                      // Leaving means both that the room is cleared and that the navigation has
                      // gone back to the posters.
                      return entered && RoomScreen::roomId().isEmpty() &&
                             NavigationLogic::location() == NavigationLogic::POSTERS;
                  }},
        WiringRow{"InformerActionsNavigate",
                  [] {
                      PoolUsers::addUser(User::make(kRoomOwner));
                      // The second id is the user to be shown large, so the room must open with
                      // that user in the main tile and not with its owner.
                      emit SoftInformer::notifier()->roomDue(kRoom, kViewer);
                      const bool inRoom =
                          RoomScreen::roomId() == kRoom && RoomsManager::mainTileUser() == kViewer;
                      // A link to a profile that isn't known comes as null and must open nothing.
                      emit SoftInformer::notifier()->profileDue(nullptr);
                      const bool noProfile = PopUper::currentScreen() == nullptr;
                      // The shop is checked on the popup stack and in the history, since going
                      // back depends on the second.
                      emit SoftInformer::notifier()->coinsShopDue();
                      return inRoom && noProfile && PopUper::currentScreen() &&
                             PopUper::currentScreen()->screenNameP() == ScreenHistory::COINS &&
                             ScreenHistory::screenHistory().last() == ScreenHistory::COINS;
                  }},
        WiringRow{"PresenceGivesTheRoomsUsers",
                  [] {
                      // The list keeps the order in which the users were given. The viewer is in
                      // the room but owns none, so their id isn't known as a room, and the room's
                      // two users give a viewer count of 2.
                      Lumo::setAllRoomsVsUsersID({{kRoom, {kViewer, kRoomOwner}}});
                      return RoomScreen::usersInRoom(kRoom) == QStringList{kViewer, kRoomOwner} &&
                             !RoomScreen::knowsRoom(kViewer) &&
                             PostersScreen::viewers(kRoom) == 2.0;
                  }},
        WiringRow{"HeldInTheOwnRoomByACard",
                  [] {
                      // The own room carries the user's bare id, so the expected value is
                      // kRoomOwner and not the longer kRoom.
                      My::setInfo(User::make(kRoomOwner));
                      emit FMSRequest::nsClient().cards().ownRoomDue();
                      return RoomScreen::roomId() == kRoomOwner;
                  }},
        WiringRow{"RedirectOpensThePenaltyPageAndMarksItOpen",
                  [] {
                      // The page counts as open from this moment, and reconnecting stops with it.
                      My::setInfo(User::make(u"00ff12"_s));
                      serverMessage("redirect");
                      return Lumo::fineOpened() && !FMSRequest::allowRec();
                  }},
        WiringRow{"OwnRoomLinesElsewhereCountForTheDrawer",
                  [] {
                      // Sent twice because the count has to add up and not just switch to 1.
                      emit ChatSO::notifier()->ownRoomUnread();
                      emit ChatSO::notifier()->ownRoomUnread();
                      return NavigationDrawer::unreadMessages() == 2;
                  }},
        WiringRow{"DrawerHeadFollowsTheSessionArriving",
                  [] {
                      // Built by the row itself, so what it shows can come only from following the
                      // session and not from the drawer around it.
                      DrawerHeadBlock head;
                      My::setInfo(User::make(u"n"_s));
                      Lumo::setLogined(false);
                      // With the placeholder user and no session the head asks for a log-in. The
                      // steps after it go to waiting and back, which shows that it reacts in both
                      // directions.
                      const bool out = head.currentState() == DrawerHeadBlock::NEED_LOGIN;
                      Lumo::setLogined(true); // the session is in, the profile not yet
                      const bool waiting = head.currentState() == DrawerHeadBlock::WAIT_INFO;
                      Lumo::setLogined(false);
                      return out && waiting && head.currentState() == DrawerHeadBlock::NEED_LOGIN;
                  }},
        WiringRow{"ThePublisherReadsTheRoomsState",
                  [] {
                      // The signed-in user owns the room, as one of the values the publisher reads
                      // is the number of broadcasters in the own room.
                      My::setInfo(User::make(kRoomOwner));
                      RoomsManager::setBroadcastingInRoomNow(kRoom);
                      // Profiles the service already sent: the starts go on at once.
                      PoolUsers::addUser(User::make(kViewer));
                      PoolUsers::addUser(User::make(kRoomOwner));
                      // The owner and a guest both start in the same room, which gives the count
                      // of 2 expected below.
                      for (const QString& uid : {kRoomOwner, kViewer})
                          serverCall(
                              "broadcastStarts",
                              {zb::amf::Value::object({{u"uid"_s, zb::amf::Value(uid)},
                                                       {u"roomId"_s, zb::amf::Value(kRoom)}})});
                      const MyCamServices& s = MyCam::services();
                      // Each hook is tested for being set before it is called. The last three are
                      // checked only for being there.
                      return s.broadcastingInRoomNow && s.broadcastingInRoomNow() == kRoom &&
                             s.broadcastersInOwnRoom && s.broadcastersInOwnRoom() == 2 &&
                             s.roomIsPrivate && s.viewersHere && s.sendClaimPreview;
                  }},
        WiringRow{"TheViewsShowThePoolsPreviewAndTheOwnCamera",
                  [] {
                      // The picture's content doesn't matter, only that one exists for this user
                      // and none for the owner.
                      PoolPreviews::addPreview(kViewer, QImage(4, 4, QImage::Format_RGB32));
                      const VideoViewServices& s = CroppedVideo::services();
                      // Asks for both a user with a preview and one without, so a hook that
                      // returned something for everybody would fail.
                      return s.preview && s.preview(kViewer).has_value() &&
                             !s.preview(kRoomOwner).has_value() && s.ownCamera &&
                             s.ownCamera().feed != nullptr && s.loadPreview && s.muteMicrophone;
                  }},
        WiringRow{"ALogInWhileBroadcastingUploadsTheOwnPreviewFirst",
                  [] {
                      My::setInfo(User::make(kRoomOwner));
                      // The selfie stands in for the camera picture: the own preview has to be
                      // made from it, so it is set before the signal.
                      QImage selfie(8, 8, QImage::Format_RGB32);
                      selfie.fill(Qt::darkCyan);
                      My::setSelfie(selfie);
                      RoomsManager::setBroadcastingInRoomNow(kRoom);
                      g_logged.clear();
                      // The outcome can be seen only in the log, so warnings of the video category
                      // are switched on and collected around the one signal.
                      QLoggingCategory::setFilterRules(u"lumo.video.warning=true"_s);
                      const QtMessageHandler previous = qInstallMessageHandler(keep);
                      emit FMSRequest::nsClient().broadcastResumeDue();
                      qInstallMessageHandler(previous);
                      QLoggingCategory::setFilterRules({});
                      // The preview service is down: the upload fails and nothing resumes.
                      return PoolPreviews::hasPreview(kRoomOwner) &&
                             g_logged.filter(u"not resumed"_s).size() == 1;
                  }},
        WiringRow{
            "EffectPricesFromBasicDataReachTheEffectsList",
            [] {
                // The names arrive with tomato at 10 and kiss at 50. The list is expected to run
                // kiss, magic_draw, tomato, so it isn't kept in the order sent, and it holds the
                // drawing although no price for it was given.
                MySO::applyBasicData(
                    {{u"settings"_s,
                      QVariantMap{
                          {u"effectsCost"_s,
                           QVariantList{QVariantMap{{u"name"_s, u"tomato"_s}, {u"price"_s, 10}},
                                        QVariantMap{{u"name"_s, u"kiss"_s}, {u"price"_s, 50}}}}}}});
                QStringList order;
                for (const QVariant& r : ActionEffects::effectsCostArraylist())
                    order << r.toMap().value(u"name"_s).toString();
                return order == QStringList{u"kiss"_s, u"magic_draw"_s, u"tomato"_s};
            }},
        WiringRow{"EffectsAndDrawingsPlayOnTheTargetsTile",
                  [] {
                      // Owner and sender are both known beforehand: the room needs its owner, and
                      // the chat line about the drawing names its sender.
                      PoolUsers::addUser(User::make(kRoomOwner));
                      PoolUsers::addUser(User::make(kViewer));
                      RoomsManager::goInRoom(kRoom);
                      RoomBroadcast* tile = RoomScreen::getRoomBroadcastByUid(kRoomOwner);
                      if (!tile)
                          return false;
                      emit ChatSO::notifier()->effectDue(kRoomOwner, u"petals"_s);
                      // Exactly one effect is expected on the tile, and it must already be
                      // running, not just have been created.
                      const QList<QQuickItem*> clips = tile->effects();
                      const auto* clip =
                          clips.size() == 1 ? qobject_cast<EffectClip*>(clips.front()) : nullptr;
                      const bool clipPlays = clip && clip->running();

                      QObject context;
                      // Collects the chat's system lines, which tell a drawing that was taken from
                      // one that was ignored.
                      QList<SystemLine> lines;
                      QObject::connect(ChatSO::notifier(), &ChatNotifier::systemLine, &context,
                                       [&](const SystemLine& l) { lines << l; });
                      // The points open with a pair of STROKE_START values and go on with three
                      // coordinate pairs, which makes a single stroke.
                      const double s = ChatSO::STROKE_START;
                      const QList<double> points{s, s, 40, 40, 60, 60, 80, 80};
                      // The target has no tile in the room, so the drawing must be dropped without
                      // even a chat line.
                      emit ChatSO::notifier()->magicDrawArrived(u"someone"_s, points, kViewer, 0);
                      const bool ignored = lines.isEmpty();
                      emit ChatSO::notifier()->magicDrawArrived(kRoomOwner, points, kViewer, 0);
                      // Guarded because the tile and its stage may be destroyed when the room is
                      // left; the pointer then reads as null and the last check still works.
                      QPointer<MagicDrawStage> stage = tile->findChild<MagicDrawStage*>();
                      MagicDrawPlayer* first = stage ? stage->player() : nullptr;
                      const bool drawn = first && first->playing();
                      // The chat line has to name the sender and offer a "replay" link, whose
                      // action is run next as a click would run it.
                      const bool replayLink = lines.size() == 1 && lines[0].senderId == kViewer &&
                                              lines[0].linkActions.contains(u"replay"_s);
                      if (replayLink)
                          lines[0].linkActions.value(u"replay"_s)();
                      // A replay makes a new player but must not add a second chat line; otherwise
                      // each replay would offer another one.
                      const bool replayed =
                          stage && stage->player() && stage->player() != first && lines.size() == 1;
                      // Leaving the room has to stop the drawing, so afterwards there is either no
                      // stage or a stage without a player.
                      RoomsManager::exitFromRoom();
                      return clipPlays && ignored && drawn && replayLink && replayed &&
                             (!stage || !stage->player());
                  }},
        WiringRow{"PickingTheDrawingInTheEffectsShopOpensTheBoxOverTheRoom",
                  [] {
                      PoolUsers::addUser(User::make(kRoomOwner));
                      RoomsManager::goInRoom(kRoom);
                      RoomScreen* screen = RoomScreen::instance();
                      // The hook is checked before the call because an empty one would throw.
                      if (!screen || !BuyCoins::services().openMagicDraw)
                          return false;
                      BuyCoins::services().openMagicDraw();
                      QDeadlineTimer due(500);
                      // The box opens through a deferred call, so the loop also runs
                      // FunctionUtils::update(). Half a second is the limit if it doesn't come.
                      while (!screen->drawBoxItem() && !due.hasExpired()) {
                          QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                          FunctionUtils::update();
                      }
                      // Opening the box also puts the room into full screen, and both have to be
                      // undone when it is removed.
                      const bool open = screen->drawBoxItem() && RoomScreen::fullScreen() &&
                                        RoomScreen::drawBox();
                      RoomScreen::removeDrawBox();
                      const bool closed = !screen->drawBoxItem() && !RoomScreen::fullScreen();
                      RoomsManager::exitFromRoom();
                      return open && closed;
                  }},
        WiringRow{"UsageEventsReachTheBridgesTracker", &usageEventsReachTheBridgesTracker},
        WiringRow{"TheAppsTimerProbesTheBandwidthThroughTheSender",
                  [] {
                      // target() gives a pointer only if the stored callable has exactly this
                      // type. The sender's function must therefore be installed directly; a lambda
                      // around it would fail here even though it did the same.
                      const auto* tick = Lumo::services().bandwidthCheck.target<void (*)()>();
                      return tick && *tick == &GASender::bandwidthCheck;
                  }},
        WiringRow{"RefusedCameraLeadsToTheSystemSettings", &refusedCameraLeadsToTheSystemSettings},
        WiringRow{"BridgesSignInSheetIsTheSignInSheet",
                  [] {
                      // What the bridge's showLogin pushes, once the bridge exists.
                      IPopUp* sheet =
                          runHook(APIProxy::services().makeLogInSheet).value_or(nullptr);
                      // An unset hook and one that returns nothing both end as null, so a missing
                      // installation fails here without a crash.
                      const bool made =
                          sheet && qobject_cast<SwipeLogIn*>(sheet->popupItem()) != nullptr;
                      // The sheet was never shown, so nothing else owns it and the row has to
                      // delete it.
                      if (sheet)
                          delete sheet->popupItem();
                      return made;
                  }},
        WiringRow{"LanguageRowSwitchesTheInterface",
                  [] {
                      // Arabic is chosen because it changes two things, the language and the
                      // direction. With another left-to-right language the second wouldn't be
                      // visible.
                      emit SwipeMenuSettings::actions()->languageChosen(u"ar"_s);
                      return LumoPreloader::DFLT_LANG() == u"ar"_s &&
                             LumoPreloader::direction() == u"rtl"_s;
                  }},
        WiringRow{"CardsNamedByTheServerAndTheInformerOpenTheirScreens",
                  [] {
                      // The catalogue holds a single card with no details, so the shop's tile
                      // count can be checked exactly: 1.
                      FMSRequest::nsClient().connectedToAms(
                          {{u"cards"_s, QVariantMap{{u"14"_s, QVariantMap{}}}}});
                      const auto top = [] {
                          return PopUper::currentScreen() ? PopUper::currentScreen()->popupItem()
                                                          : nullptr;
                      };
                      emit FMSRequest::nsClient().cards().cardDetailsDue(14);
                      auto* details = qobject_cast<PopUpCardInfo*>(top());
                      const bool detailsShown = details && details->cardType() == 14;
                      // Clears the stack, so that the next details screen can't be confused with
                      // this one.
                      PopUper::closeAll();
                      emit SoftInformer::notifier()->cardInfoDue(14);
                      const bool informerDetails = qobject_cast<PopUpCardInfo*>(top()) != nullptr;
                      // Opens over the details the informer has just shown; the stack isn't
                      // cleared in between, so the shop has to come out on top.
                      emit SoftInformer::notifier()->cardShopDue();
                      auto* shop = qobject_cast<PopUpCardsShop*>(top());
                      const bool shopShown = shop && shop->tileCount() == 1;
                      PopUper::closeAll();
                      return detailsShown && informerDetails && shopShown;
                  }},
        WiringRow{"AnIncomingCallRingsOnTheCallScreenAndASecondIsRefused",
                  [] {
                      // The user has to be known first because the room of an incoming call is
                      // compared with the own id.
                      My::setInfo(User::make(kViewer));
                      const QString caller = u"g00c1"_s;
                      serverCall("userCall",
                                 {caller, zb::amf::Value::object(
                                              {{u"angle"_s, 90}, {u"roomId"_s, kRoom}})});
                      // The caller is turned by 90 degrees and offers kRoom. The angle is taken
                      // over, but that room isn't, since it belongs to neither of the two: the
                      // screen gives the user's own id as the room.
                      const BattleCall* top = BattleCall::onTop();
                      const bool rings = top && top->currentState() == BattleCall::CALL_TO_ME &&
                                         top->toUser()->iid() == caller && top->ringing() &&
                                         top->rotateCamCallAngle() == 90 &&
                                         top->roomIdFromIncomingCall() == My::info()->iid();
                      // The second caller must not replace the first. The refusal itself isn't
                      // seen here, only that the screen and its user stay the same.
                      serverCall("userCall", {u"g00c2"_s, zb::amf::Value::object({})});
                      const bool kept =
                          BattleCall::onTop() == top && top->toUser()->iid() == caller;
                      // The screen leaves the stack but is read once more afterwards, so it has to
                      // outlive its own closing.
                      serverCall("cancelCall", {caller});
                      return rings && kept && !BattleCall::onTop() && !top->ringing();
                  }},
        WiringRow{"ThePeerAcceptingMeetsInTheRoomTheyMayShare",
                  [] {
                      // Here the user is the one who calls and the peer is the owner of kRoom, so
                      // the peer may offer that room.
                      My::setInfo(User::make(kViewer));
                      // The room is entered once its owner's profile is known.
                      PoolUsers::addUser(User::make(kRoomOwner));
                      BattleCall* screen = BattleCall::callScreen();
                      screen->callOut(User::make(kRoomOwner), false);
                      QDeadlineTimer shown(2000);
                      // The call screen comes up with a delay, so the loop runs for up to two
                      // seconds.
                      while (!BattleCall::onTop() && !shown.hasExpired())
                          QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                      const bool rang = BattleCall::onTop() == screen;
                      // Replies with missing or wrong-typed fields, or for someone else, change
                      // nothing.
                      serverCall("acceptCall", {});
                      // The other replies go from no arguments at all, through a number and a
                      // wrong user, to null, a boolean and an object where an id belongs.
                      serverCall("acceptCall", {zb::amf::Value(7.0), kRoom});
                      serverCall("acceptCall", {kViewer, kRoom});
                      serverCall("cancelCall", {zb::amf::Value::null()});
                      serverCall("callNotAccepted", {zb::amf::Value(true)});
                      serverCall("failedCall", {zb::amf::Value::object({})});
                      // The screen must still ring and no room may be entered, so none of those
                      // replies was taken for an answer.
                      const bool unmoved = BattleCall::onTop() == screen && screen->ringing() &&
                                           RoomScreen::roomId().isEmpty();
                      // The proper reply ends the ringing, enters the offered room and takes the
                      // call screen off the stack.
                      serverCall("acceptCall", {kRoomOwner, kRoom});
                      return rang && unmoved && RoomScreen::roomId() == kRoom &&
                             !screen->ringing() && PopUper::popups().isEmpty();
                  }},
        WiringRow{"TheMissedCallsCallButtonCallsThroughTheRoomController",
                  [] {
                      // A level-0 caller: the room controller's level check answers.
                      My::setInfo(User::make(kViewer));
                      // Shown directly with the missed caller set, so the row begins at the button
                      // and not at the missed call.
                      auto* popup = new PopupCallBackScreen;
                      popup->setToUser(User::make(kRoomOwner));
                      PopUper::show(popup);
                      popup->callClicked();
                      bool lowLevel = false;
                      // Searches the whole stack because the popup itself may still be there next
                      // to the low-level notice.
                      for (IPopUp* p : PopUper::popups())
                          lowLevel = lowLevel || p->screenNameP() == u"lowLvl"_s;
                      // The notice proves that the click went through the room controller; had it
                      // gone straight to the call screen, that would be on top.
                      return lowLevel && !BattleCall::onTop();
                  }},
        WiringRow{"PicturesTakeThePhotoRulesAndTheFaceWorkerRuns",
                  [] {
                      const UserPtr u = User::make(kViewer);
                      // The last two numbers in the name are the picture's width and height, 1000
                      // by 750, a ratio of 4 to 3.
                      u->setPhoto(u"https://img.example/ph/a_b_1000_750.jpg"_s);
                      // The photo's own shape in the bucket of the screen's size class.
                      const QString url = pictureServices().bestSizeUrl(u.get(), 150);
                      // Asked for 150, the service may answer 200 by 150 or 400 by 300. Both keep
                      // the 4 to 3 shape, and which one comes depends on the screen the test runs
                      // on.
                      return FaceDetector::isWorkerAvailable() &&
                             (url == u"https://img.example/ph/a_b_200_150.jpg"_s ||
                              url == u"https://img.example/ph/a_b_400_300.jpg"_s);
                  }},
        WiringRow{"APhotoDeletionSavesTheProfile",
                  [] {
                      // A complete profile with a name and a photo, so there is something to
                      // delete and something left to save.
                      const UserPtr me = User::make(kViewer);
                      me->setName(u"Marta"_s);
                      me->setPhoto(u"https://img.example/ph/m_1000_750.jpg"_s);
                      My::setInfo(me);
                      CreatePhoto::deleteProfilePhoto();
                      // The photo must be gone from the user, the avatar marked as new, and a form
                      // present, which shows that saving was begun.
                      return UniversalActions::form() != nullptr && CreatePhoto::newAva &&
                             me->photo().isEmpty();
                  }},
        WiringRow{"ABroadcastRewardShowsTheSummary",
                  [] {
                      My::setInfo(User::make(kViewer));
                      // The own broadcast in the own room starts the count afresh, so the card
                      // type goes to -1 before anything is earned.
                      serverCall("broadcastStarts",
                                 {zb::amf::Value::object({{u"uid"_s, My::info()->iid()},
                                                          {u"roomId"_s, My::info()->iid()}})});
                      const bool reset = SwipeBroadcastEnd::cardType() == -1;
                      // One share is counted before the reward arrives, as the summary is expected
                      // to show it.
                      serverCall("addShare", {});
                      serverCall("broadcastReward", {9});
                      bool shown = false;
                      // The summary is looked for anywhere in the stack, because its place isn't
                      // what the row is about.
                      for (IPopUp* p : PopUper::popups())
                          shown = shown || dynamic_cast<SwipeBroadcastEnd*>(p);
                      return reset && shown && SwipeBroadcastEnd::cardType() == 9 &&
                             SwipeBroadcastEnd::sharesCount() == 1;
                  }},
        WiringRow{
            "TheCoinAndVipOffersOpenTheShopsAndThePayoutLinkItsMenu",
            [] {
                const auto top = [] {
                    return PopUper::currentScreen() ? PopUper::currentScreen()->popupItem()
                                                    : nullptr;
                };
                // The reason is passed through to the shop, and the coin shop has to open with its
                // full list.
                PopUper::showCoinsShop(u"click-coins"_s);
                auto* shop = qobject_cast<PopupShortStore*>(top());
                const bool coins = shop && shop->reason() == u"click-coins"_s &&
                                   shop->currentState() == u"allShop"_s;
                PopUper::closeAll();
                My::setInfo(User::make(kViewer));
                Lumo::setLogined(true); // the VIP shop asks for a session
                PopUper::showVipShop(u"click-call"_s);
                auto* vip = qobject_cast<PopupBuyVIP*>(top());
                const bool vipShown = vip && vip->reason() == u"click-call"_s;
                PopUper::closeAll();
                DrawerHeadBlock head;
                // The head isn't part of a drawer here; its link has to work through the wiring
                // alone.
                head.payoutClick();
                const bool payout =
                    !PopUper::popups().isEmpty() &&
                    qobject_cast<SwipeMenuPayout*>(PopUper::popups().last()->popupItem());
                PopUper::closeAll();
                BuyCoins* model = BuyCoins::instance(); // the application's shop model
                if (!model)
                    return false;
                // Choosing a pack in the shop's model must be visible to the session, which asks
                // for the chosen pack through its own hook.
                model->buyCoinsPack(u"c_3"_s);
                // Two layers of optional: the outer one is empty when the hook isn't installed,
                // the inner one when no pack is chosen. Both collapse to nullopt and fail the
                // comparison with "c_3".
                const bool receiptPack =
                    runHook(ServerMessages::services().chosenCoinPack).value_or(std::nullopt) ==
                    std::optional<QString>(u"c_3"_s);
                return coins && vipShown && payout && receiptPack;
            }},
        WiringRow{
            "BasicDataFillsTheGiftCatalogueAndSetsAndTheSessionPricesFromIt",
            [] {
                // Sends one gift costing 80 and one set that holds it for 300. The price table is
                // there but empty, so the cost has to come from presentsInfo.
                MySO::applyBasicData(
                    {{u"settings"_s,
                      QVariantMap{{u"presentsInfo"_s,
                                   QVariantMap{{u"7"_s, QVariantMap{{u"cost"_s, 80}}}}}}},
                     {u"prices"_s, QVariantMap{}},
                     {u"giftSets"_s,
                      QVariantMap{{u"s1"_s, QVariantMap{{u"enabled"_s, true},
                                                        {u"fullPrice"_s, 300},
                                                        {u"gifts"_s, QVariantList{u"7"_s}}}}}}});
                const auto set = FeatureCalls::services().giftSet(u"s1"_s);
                // The same cost is asked for in three places: the shop itself and the two session
                // parts that read it through their services. This shows that they share one
                // catalogue.
                return SwipeGiftShop::giftCost(u"7"_s) == 80 &&
                       FMSRequest::services().giftCost(u"7"_s) == 80 &&
                       FeatureCalls::services().giftCost(u"7"_s) == 80 && set &&
                       set->fullPrice == 300 && set->gifts == QStringList{u"7"_s};
            }},
        WiringRow{"BuyingAGiftForOneselfOpensTheGiftShop",
                  [] {
                      // The purchase asks for a session, so both the user and the signed-in state
                      // are set.
                      My::setInfo(User::make(kViewer));
                      Lumo::setLogined(true);
                      UniversalActions::buyGiftForYourself();
                      // The first gift shop found decides the row: it must be opened for the user
                      // themselves.
                      for (IPopUp* p : PopUper::popups())
                          if (auto* shop = dynamic_cast<SwipeGiftShop*>(p))
                              return shop->user() == My::info();
                      return false;
                  }},
        WiringRow{"APeersDrawingPlaysOnlyForTheRoomOneIsIn",
                  [] {
                      QObject context;
                      int arrived = 0;
                      // Counts the signal that passes a drawing on to the screens; a drawing for
                      // another room must be stopped before it.
                      QObject::connect(ChatSO::notifier(), &ChatNotifier::magicDrawArrived,
                                       &context, [&] { ++arrived; });
                      // Only the id is set and the room isn't entered, because the chat compares
                      // nothing but ids.
                      RoomScreen::setRoomId(kRoom);
                      const auto drawing = [](const QString& room) {
                          return zb::rtmp::Args{
                              zb::amf::Value(room),
                              zb::amf::Value(kRoomOwner),
                              zb::amf::Value::array(
                                  {zb::amf::Value::integer(10), zb::amf::Value::integer(20)}),
                              zb::amf::Value::integer(320),
                              zb::amf::Value(kViewer),
                              zb::amf::Value::integer(5)};
                      };
                      // The first drawing is for the room set above. The second is for another
                      // room of the same owner, so comparing just the owner's part of the id would
                      // let both through and give 2.
                      ChatSO::onPlayMagicDraw(drawing(kRoom));
                      ChatSO::onPlayMagicDraw(drawing(kRoomOwner + u"_1_other"_s));
                      return arrived == 1;
                  }},
        WiringRow{"TheSelfieForABroadcastTurnsTheOwnStreamOn",
                  [] {
                      My::setInfo(User::make(kViewer));
                      // A made-up front camera takes the place of the machine's own, so the row
                      // doesn't depend on the hardware.
                      MyCameras::setList(std::make_shared<zb::media::SyntheticCameras>(
                          std::vector<zb::media::CameraInfo>{{u"synthetic"_s, u"front"_s, 0}}));
                      // Confirmed in advance, so the check goes straight to the selfie and not to
                      // the content rules.
                      Lumo::setTermsConfirmed(true);
                      const bool offBefore = !MyCam::cameraActiv();
                      RoomsManager::checkTermsAndGenSelfie({}, true);
                      // The selfie shows first; its start turns the stream on.
                      IPopUp* shown = PopUper::currentScreen();
                      auto* selfie =
                          qobject_cast<PopUpSelfie*>(shown ? shown->popupItem() : nullptr);
                      // The stream must still be off while the selfie is on screen; the user
                      // hasn't agreed to anything yet.
                      if (!selfie || MyCam::cameraActiv())
                          return false;
                      selfie->startClicked();
                      // The earlier state is part of the result, as a stream that was on from the
                      // beginning would prove nothing.
                      return offBefore && MyCam::myCam() && MyCam::cameraActiv();
                  }},
        WiringRow{"AVideoClaimHidesTheUserUntilTheLogOut",
                  [] {
                      const QString uid = u"b00000000000000000000000000000b1"_s;
                      // Put straight into the register, because the row is about who reads the
                      // claims and not about making one.
                      UserModeration::claimsOnVideo.insert(uid, UserModeration::MY);
                      // Two readers have to see it, the session's feature calls and the broadcast
                      // data. An unset hook gives false and fails the row.
                      const bool hidden =
                          runHook(FeatureCalls::services().claimed, uid).value_or(false) &&
                          runHook(BroadcastData::services().videoReported, uid).value_or(false);
                      // The signal the settings send to clear the claims; after it the same user
                      // must no longer count as reported.
                      emit SwipeMenuSettings::actions()->claimsCleanDue();
                      return hidden && !UserModeration::checkClaims(uid);
                  }},
        WiringRow{"TheCallHeadersReportShowsTheComplaintAboutTheUser",
                  [] {
                      ActionBarTranslation header;
                      const UserPtr bob = User::make(u"b00000000000000000000000000000b1"_s);
                      // The complaint has to be about the user shown in the header, so the last
                      // check compares the very same user object.
                      header.setHeadUser(bob);
                      header.reportClicked();
                      IPopUp* shown = PopUper::currentScreen();
                      auto* complaint =
                          qobject_cast<PopupComplaint*>(shown ? shown->popupItem() : nullptr);
                      return complaint && complaint->user() == bob;
                  }},
        WiringRow{"TheFirstBroadcastPassesTheContentRules",
                  [] {
                      // Withdrawn first, so that the gate has to stop at the content rules.
                      Lumo::setTermsConfirmed(false);
                      RoomsManager::checkTermsAndGenSelfie([] {});
                      IPopUp* shown = PopUper::currentScreen();
                      auto* terms = qobject_cast<Terms*>(shown ? shown->popupItem() : nullptr);
                      // An empty picture address would mean that the rules opened without the
                      // wiring that supplies their pictures.
                      if (!terms || terms->pictureUrl().isEmpty())
                          return false;
                      // Three clicks lead through the pages to the confirmation.
                      for (int i = 0; i < 3; ++i)
                          terms->infoClicked();
                      // The gate goes on to the selfie.
                      IPopUp* next = PopUper::currentScreen();
                      // The confirmation is kept, and the selfie follows by itself without a
                      // second call to the gate.
                      return Lumo::termsConfirmed() && next &&
                             qobject_cast<PopUpSelfie*>(next->popupItem());
                  }},
        WiringRow{"TheSettingsRulesRowShowsTheServersRules",
                  [] {
                      // The setting gives a prefix and a number: "r" with 2 stands for the texts
                      // r_0 and r_1.
                      StringStore::instance().addBundle(
                          u"en"_s, StringStore::BASE,
                          QJsonObject{{u"rules_settings_json_structured"_s, u"{\"r\":2}"_s},
                                      {u"r_0"_s, u"Be kind"_s},
                                      {u"r_1"_s, u"No <b>spam</b>"_s}});
                      emit SwipeMenuSettings::actions()->rulesWanted();
                      IPopUp* shown = PopUper::currentScreen();
                      auto* rules = qobject_cast<RulesPopup*>(shown ? shown->popupItem() : nullptr);
                      // Each text becomes a bulleted paragraph. The markup in the second one is
                      // escaped, so it is shown as characters and not applied.
                      const bool built =
                          rules && rules->text() == u"• Be kind\n\n• No &lt;b&gt;spam&lt;/b&gt;"_s;
                      // Replaces the setting with text that can't be parsed, which has to give
                      // empty rules and no failure.
                      StringStore::instance().addBundle(
                          u"en"_s, StringStore::BASE,
                          QJsonObject{{u"rules_settings_json_structured"_s, u"not json"_s}});
                      return built && moderationRulesText().isEmpty();
                  }},
        // Chat list
        WiringRow{"ATapOnAChatLineMakesItsAuthorTheAddressee",
                  [] {
                      // An unset hook ends the row here, before the call that would throw.
                      const auto& reply = ChatRenderer::hooks().replyTo;
                      if (!reply)
                          return false;
                      UserPtr anna = User::make(u"a0000000000000000000000000000001"_s);
                      anna->setName(u"Anna"_s);
                      // Text is already there when the line is tapped, so the row can see that the
                      // name is put in front of it: "hello" becomes "@Anna hello". The message
                      // stays public.
                      ChatInput::setInputText(u"hello"_s);
                      reply(anna);
                      return ChatInput::directToUser() == anna && !ChatInput::toPrivate() &&
                             ChatInput::inputText() == u"@Anna hello"_s;
                  }},
        // ---- the user sheet ----
        WiringRow{"AUserTapOpensTheProfilesUserSheetWithItsSkin",
                  [] {
                      const QString uid = u"c00000000000000000000000000000c1"_s;
                      SwipeMenuContainer* layer = SwipeMenuContainer::instance();
                      // The sheet kept ready by the layer must already be the profiles' own kind,
                      // before a user is shown in it.
                      if (!layer || !qobject_cast<SwipeMenuUser*>(layer->reservedUserMenu()))
                          return false;
                      PopUper::showUserMenu(uid);
                      auto* sheet =
                          layer ? qobject_cast<SwipeMenuUser*>(layer->currentMenu()) : nullptr;
                      // The sheet has to carry the right user, have its skin, and offer the slot
                      // in which the buffs are shown.
                      return sheet && sheet->userId() == uid && sheet->skinItem() &&
                             sheet->part(u"buffsGroup"_s) != nullptr;
                  }},
        WiringRow{"TheUserSheetsGiftItemOpensTheGiftShopForTheUser",
                  [] {
                      const UserPtr bob = User::make(u"c00000000000000000000000000000c2"_s);
                      // The sheet knows its user by id alone, so the profile must be in the pool
                      // for the shop to get the same object.
                      PoolUsers::addUser(bob);
                      // Stands outside the layer, so the shop has to be opened by the item's
                      // wiring and not by the surroundings.
                      SwipeMenuUser sheet;
                      sheet.setUserId(bob->iid());
                      sheet.itemClicked(u"presentsBtn"_s);
                      const QList<IPopUp*> stack = PopUper::popups();
                      auto* shop = stack.isEmpty()
                                       ? nullptr
                                       : qobject_cast<SwipeGiftShop*>(stack.last()->popupItem());
                      return shop && shop->user() == bob;
                  }},
        WiringRow{"TheUserSheetShowsTheUsersShowcase",
                  [] {
                      const UserPtr bob = User::make(u"c00000000000000000000000000000c3"_s);
                      // The total and the showcase differ on purpose, 7 against two gifts, so the
                      // block can't pass by counting the showcase.
                      bob->setTotalPresents(7);
                      bob->setShowcase({u"g1"_s, u"g2"_s});
                      PoolUsers::addUser(bob);
                      PopUper::showUserMenu(bob->iid());
                      SwipeMenuContainer* layer = SwipeMenuContainer::instance();
                      auto* sheet =
                          layer ? qobject_cast<SwipeMenuUser*>(layer->currentMenu()) : nullptr;
                      QQuickItem* slot = sheet ? sheet->part(u"presentsSlot"_s) : nullptr;
                      // The gifts' block is placed in the sheet's slot by the wiring; without it
                      // the slot is empty and the row fails on the null check.
                      auto* block = slot ? slot->findChild<UserMenuPresentsBlock*>() : nullptr;
                      return block && block->user() == bob && block->presentsNum() == 7 &&
                             block->presentsAr() == QVariantList{u"g1"_s, u"g2"_s};
                  }},
        // ---- the selfie and the birthday picker ----
        WiringRow{"TheCameraPhotoOpensTheSelfieForTheAvatar",
                  [] {
                      // The same selfie screen serves broadcasts and avatars, so the state is
                      // checked, and so is the callback that will take the picture.
                      UniversalActions::realCam();
                      IPopUp* shown = PopUper::currentScreen();
                      auto* selfie =
                          qobject_cast<PopUpSelfie*>(shown ? shown->popupItem() : nullptr);
                      return selfie && selfie->state() == PopUpSelfie::AVATAR && selfie->call();
                  }},
        WiringRow{"ABirthdayPickMarksTheProfileEdited",
                  [] {
                      // Cleared first, as the flag is static and the pick has to be what sets it.
                      UniversalActions::setEditedProfile(false);
                      auto* picker = PopupBuyPresent::open(
                          {{u"day"_s, 5}, {u"month"_s, 4}, {u"year"_s, 1990}}, u"day"_s);
                      picker->rowTapped(9);
                      // Beyond the flag, the month rows must be named in the interface language:
                      // the first label has to be what QLocale gives for month 1.
                      return UniversalActions::editedProfile() &&
                             PopupBuyPresent::rowsFor(u"month"_s, 2026).first().label ==
                                 QLocale(LumoPreloader::DFLT_LANG()).standaloneMonthName(1);
                  }},
        // Stickers
        WiringRow{"AFreeStickerIsChosenAndALockedPackOffersThePurchase",
                  [] {
                      // One pack is free and the other costs 150, so the same click can be
                      // followed down both paths.
                      Settings::stickersPacks = QVariantMap{
                          {u"cats"_s,
                           QVariantMap{{u"price"_s, 0}, {u"images"_s, QStringList{u"cats_hi"_s}}}},
                          {u"dogs"_s, QVariantMap{{u"price"_s, 150},
                                                  {u"images"_s, QStringList{u"dogs_a"_s}}}}};
                      Lumo::setLogined(true);
                      emit FMSRequest::nsClient().stickersArrived({});
                      QStringList sent;
                      // Takes the installed services and replaces just the sending, so the
                      // remaining hooks are still the ones the start-up put there.
                      StickerServices s = PopUpStickers::services();
                      s.sendToChat = [&sent](const QString& code) { sent << code; };
                      PopUpStickers::installServices(std::move(s));
                      NavigationLogic::openStickers(u"cats"_s);
                      IPopUp* shown = PopUper::currentScreen();
                      auto* picker =
                          qobject_cast<PopUpStickers*>(shown ? shown->popupItem() : nullptr);
                      if (!picker || !picker->pageOf(u"cats"_s) || !picker->pageOf(u"dogs"_s))
                          return false;
                      // A click on a free sticker sends its code and closes the picker.
                      picker->pageOf(u"cats"_s)->tiles().value(0)->clicked();
                      const bool chosen =
                          sent == QStringList{u"cats_hi"_s} && !PopUper::currentScreen();
                      NavigationLogic::openStickers(u"dogs"_s);
                      shown = PopUper::currentScreen();
                      picker = qobject_cast<PopUpStickers*>(shown ? shown->popupItem() : nullptr);
                      if (!picker)
                          return false;
                      // Empties the banners left over from earlier steps, so a banner found below
                      // belongs to the locked pack.
                      UpMessager::cleanQueue();
                      picker->pageOf(u"dogs"_s)->tiles().value(0)->clicked();
                      const UpMessage* banner = UpMessager::current();
                      // Nothing more may be sent and the picker has to stay open. The offer counts
                      // whether its banner is up already or still in the queue. Its text is the
                      // key itself, as the test bundle has no entry for it.
                      const bool offered =
                          sent.size() == 1 && PopUper::currentScreen() == shown &&
                          ((banner && banner->text().contains(u"need_to_buy_stickers_body"_s)) ||
                           !UpMessager::messageQueue().isEmpty());
                      // Too few coins: the coin shop, and the page adds nothing.
                      PageStickers* dogs = picker->pageOf(u"dogs"_s);
                      // The user has no coins, so the purchase must not go through and the number
                      // of own stickers stays at 0.
                      dogs->buyClicked();
                      return chosen && offered && dogs->myNumStickers() == 0;
                  }},
        WiringRow{"TheSessionsStickerCountsReachThePicker",
                  [] {
                      // The session's counts must reach the picker, and the account's clearing
                      // signal must remove them again.
                      emit FMSRequest::nsClient().stickersArrived({{u"dogs"_s, 3}});
                      const bool set = PopUpStickers::countOf(u"dogs"_s) == 3;
                      emit FMSRequest::nsClient().account().stickersCleared();
                      return set && PopUpStickers::stickers().isEmpty();
                  }},
        WiringRow{"TheSignInBindsTheTipsStoreAndTheOffersDone",
                  [] {
                      // The store is bound to the user first, so that the finished offers are
                      // recorded for the right one.
                      emit FMSRequest::nsClient().userStoresOpened(u"u1"_s);
                      // Two offers are reported as done, which leaves sharing as the only one
                      // still to be promoted.
                      emit FMSRequest::nsClient().actionsForExpChanged(
                          {{u"markAND"_s, true}, {u"newcomerBonus"_s, true}});
                      return Tipser::promoOffers() == QStringList{Tipser::SHARE};
                  }},
        // Private dialogs.
        WiringRow{
            "APrivateLineFromTheServerCountsAsAnUnreadDialogUntilTheLogOut",
            [] {
                const QString me = u"a00000000000000000000000000000a1"_s;
                const QString bob = u"b00000000000000000000000000000b1"_s;
                My::setInfo(User::make(me));
                // A drawer is made only if the module hasn't got one. The pointer lives to the end
                // of the row, since the count is read from the drawer later on.
                std::unique_ptr<NavigationDrawer> own;
                if (!NavigationDrawer::instance())
                    own = std::make_unique<NavigationDrawer>();
                emit FMSRequest::nsClient().messages().chatLineArrived(
                    {{u"from"_s, bob}, {u"to"_s, me}, {u"text"_s, u" hi"_s}, {u"private"_s, true}},
                    MessageModel::ALL_CHAT);
                // The one private line has to show up in three places: the dialog itself, the
                // count in the settings and the count in the drawer.
                const bool stored = SwipeMenuDialog::dialog(bob).size() == 1 &&
                                    Settings::unreadDialogs == 1 && NavigationDrawer::instance() &&
                                    NavigationDrawer::instance()->unreadDialogs() == 1;
                // Adds a second kind of entry, so the clearing has to empty the talking fans as
                // well as the dialogs.
                SwipeMenuDialog::setFanTalking(bob, true);
                APIProxy bridge;
                // The bridge must be announced before it sends its signal, because the application
                // connects to it at that point.
                emit Lumo::app()->bridgeReady(&bridge);
                emit bridge.privatesCleared();
                return stored && SwipeMenuDialog::myDialogs().isEmpty() &&
                       SwipeMenuDialog::myFansTalkingVIP().isEmpty();
            }},
        WiringRow{"TheDrawersDialogsRowOpensTheDialogsList",
                  [] {
                      My::setInfo(User::make(u"a00000000000000000000000000000a1"_s));
                      // The dialogs belong to a signed-in user, so the session is set before the
                      // row is clicked.
                      Lumo::setLogined(true);
                      std::unique_ptr<NavigationDrawer> own;
                      if (!NavigationDrawer::instance())
                          own = std::make_unique<NavigationDrawer>();
                      // The click goes through the drawer's own method, and the list must end up
                      // as the last popup of the stack.
                      NavigationDrawer::instance()->dialogsClick();
                      return !PopUper::popups().isEmpty() &&
                             qobject_cast<SwipeMenuDialogsList*>(
                                 PopUper::popups().last()->popupItem());
                  }},
        // Received gifts.
        WiringRow{"TheOwnGiftsOpenTheAllGiftsSheetOfTheSignedInUser",
                  [] {
                      My::setInfo(User::make(kViewer));
                      Lumo::setLogined(true);
                      NavigationLogic::openMyPresents();
                      // The sheet may share the stack with others, so it is searched for, and the
                      // user it was opened for decides.
                      for (IPopUp* p : PopUper::popups())
                          if (auto* sheet = qobject_cast<SwipeAllGifts*>(p->popupItem()))
                              return sheet->user() == My::info();
                      return false;
                  }},
        WiringRow{"ShowcasesReadTheGiftCacheAndTheCleanerSweepsIt",
                  [] {
                      const UserPtr ann = User::make(u"b00000000000000000000000000000b1"_s);
                      // Two gifts go into the cache and not into the user; the showcase has to
                      // fetch them from there when it is validated.
                      SwipeAllGifts::addPresentsToPool(
                          {QVariantMap{{u"id"_s, u"7"_s}}, QVariantMap{{u"id"_s, u"5"_s}}},
                          ann->iid());
                      ann->validateShowcase();
                      // The total is 2 and the gifts keep the order in which they were cached, 7
                      // before 5.
                      const bool shown = ann->totalPresents() == 2 &&
                                         ann->showcase() == QVariantList{u"7"_s, u"5"_s};
                      // Twenty further users without gifts fill the cache, so that the cleaner
                      // finds enough stored since the last sweep to act.
                      for (int i = 0; i < 20; ++i)
                          SwipeAllGifts::addPresentsToPool({}, u"u%1"_s.arg(i));
                      Lumo::cleaner();
                      // After the sweep the counter starts again at 0, and the first user's gifts
                      // count as not loaded.
                      return shown && SwipeAllGifts::storedSinceDrop() == 0 &&
                             !SwipeAllGifts::giftsLoaded(ann->iid());
                  }},
        // The chat input and a line's actions.
        WiringRow{"AGuestsLineBringsTheSignInAndKeepsTheText",
                  [] {
                      ChatInput input;
                      QStringList lines;
                      QObject context;
                      // Records the input's system messages. An empty list shows that the line
                      // stopped at the sign-in and went no further.
                      QObject::connect(ChatInput::notifier(), &ChatInputState::systemMessageAdded,
                                       &context, [&lines](const QString& text) { lines << text; });
                      ChatInput::setInputText(u"hello"_s);
                      input.sendMsg();
                      // Not wired, the line would go on to the offline refusal.
                      return !Lumo::logined() && lines.isEmpty() &&
                             ChatInput::inputText() == u"hello"_s;
                  }},
        WiringRow{"ALinesReplyPutsItsAuthorAtTheHeadOfTheInput",
                  [] {
                      const UserPtr bob = User::make(u"b00000000000000000000000000000b1"_s);
                      bob->setName(u"Bobby"_s);
                      // The line knows its author by id, so the profile has to be in the pool for
                      // the reply to find the name.
                      PoolUsers::addUser(bob);
                      auto line = MessageModel::make();
                      line->setFromId(bob->iid());
                      line->setText(u" hi"_s);
                      // The actions take the rendered line and not the message, so a render is
                      // made for it here; it stays alive until the row ends.
                      MessageRender render(line);
                      auto* actions = PopUpMessageActions::open(&render);
                      actions->reply();
                      // The input was empty, so it holds just the address and a space, ready for
                      // the reply.
                      const bool addressed = ChatInput::directToUser() == bob &&
                                             ChatInput::inputText() == u"@Bobby "_s;
                      // The addressee and the text are static, so they are cleared before the user
                      // and the line go.
                      ChatInput::setDirectToUser(nullptr);
                      ChatInput::setInputText({});
                      return addressed;
                  }},
        WiringRow{"ALinesComplaintTakesItsEvidenceAndOpensTheReasons",
                  [] {
                      auto line = MessageModel::make();
                      line->setFromId(u"b00000000000000000000000000000b1"_s);
                      line->setText(u" bad"_s);
                      MessageRender render(line);
                      auto* actions = PopUpMessageActions::open(&render);
                      // The reasons must open right after the complaint, even though the author's
                      // profile isn't in the pool.
                      actions->complain();
                      IPopUp* shown = PopUper::currentScreen();
                      const bool reasons =
                          qobject_cast<PopupComplaintText*>(shown ? shown->popupItem() : nullptr);
                      // The popups are closed while the render still exists, since the actions
                      // were opened on it and it is a local object.
                      PopUper::closeAll();
                      return reasons;
                  }},
        WiringRow{"SystemLinesOfTheInputAndTheChatsReachTheChatList",
                  [] {
                      ChatScreen* panel = ChatScreen::instance();
                      // Found by its object name, because the panel doesn't need to offer its list
                      // for this.
                      auto* list =
                          panel ? panel->findChild<ChatScrollerBased*>(u"chatList"_s) : nullptr;
                      if (!list)
                          return false;
                      // A line may wait in the queue before it is shown, so both numbers are
                      // added; either place counts as arrived.
                      const auto lines = [list] { return list->count() + list->queuedCount(); };
                      // Compared by difference, as the start-up may already have put lines into
                      // the list.
                      const int before = lines();
                      ChatInput::addSystemMessage(u"You are banned"_s);
                      const bool input = lines() == before + 1;
                      SystemLine line;
                      line.text = u"%user% sent %replay%"_s;
                      line.values.insert(
                          u"user"_s, lineValue::nameLink(u"b00000000000000000000000000000b1"_s));
                      line.values.insert(u"replay"_s, lineValue::link(u"again"_s));
                      // The link needs an action but not one that does anything, since the row
                      // doesn't click it.
                      line.linkActions.insert(u"replay"_s, [] {});
                      emit ChatSO::notifier()->systemLine(line);
                      const bool chats = lines() == before + 2;
                      // The same line is sent again with a room that isn't shown, and the total
                      // has to stay at two more than before.
                      line.roomId = u"someone_1_k2j3"_s; // another room's line stays there
                      emit ChatSO::notifier()->systemLine(line);
                      const bool otherRoom = lines() == before + 2;
                      list->clearAll();
                      return input && chats && otherRoom;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
