#pragma once

#include <functional>

class QObject;
class QString;

namespace lumo {

class APIProxy;
class FMSResponse;

// Where the notices of the server's calls reach the parts built so far, one group a file; the
// start-up calls each once with the session's client object. `owner` bounds the connections.
void wireAccountCalls(FMSResponse& response, QObject* owner);
void wireCardCalls(FMSResponse& response, QObject* owner);
// The card screens: details, the shop and the English names of the analytics labels.
void wireCardScreens(FMSResponse& response, QObject* owner);
void wireFeatureCalls(FMSResponse& response, QObject* owner);
// The gift catalogue, the sets and the gift screens (GiftsWiring.cpp).
void wireGifts(FMSResponse& response, QObject* owner);
// After the user and application services are installed: received gifts and their refresh
// (ReceivedGiftsWiring.cpp).
void wireReceivedGifts(FMSResponse& response, QObject* owner);
// After the application's services are installed: it adds the call screen's answers to them.
void wireCalls(FMSResponse& response, QObject* owner);
void wireFollows(FMSResponse& response, QObject* owner);
// Moderation: claims, the content-rules wizard and the rules popup (ModerationWiring.cpp).
void wireModeration(FMSResponse& response, QObject* owner);
// The content-rules wizard, then `accepted` once its last page is confirmed.
void showContentTerms(std::function<void()> accepted);
// The rules markup from the server setting; empty when it is missing or not a JSON object.
QString moderationRulesText();
void wireServerMessages(FMSResponse& response, QObject* owner);
// The sticker picker, its neighbours and the counts (StickersWiring.cpp); after wireShop.
void wireStickers(FMSResponse& response, QObject* owner);
void wireStickersBridge(APIProxy* bridge, QObject* owner);
// The tips in the chat (StickersWiring.cpp).
void wireTips(FMSResponse& response, QObject* owner);
// The chat panel's routes and histories (ChatWiring.cpp).
void wireChat(FMSResponse& response, QObject* owner);
void wireChatBridge(APIProxy* bridge, QObject* owner);
void wireInformer(FMSResponse& response, QObject* owner);
// The room users the navigation and the room state read from the presence data.
void wireNavigation();
// The user sheet's ban row opens the ban dialog for that user.
void wireBan(QObject* owner);
// The user sheet: the menu layer builds it, and its actions reach the other libraries.
void wireUserMenu();
void openBanAlert(const QString& uid);
void wireDrawerHead(FMSResponse& response, QObject* owner);
// The paid effects' price list, the level hearts and drawings over the room's tiles.
void wireEffects(QObject* owner);
// The profile save's hooks: analytics through the session's client object.
void wireProfile(FMSResponse& response);
// The catalogue's register and filters.
void wireCatalogue(FMSResponse& response, QObject* owner);
void wireCatalogueBridge(APIProxy* bridge, QObject* owner);
// The face detector's worker, the photo addresses of the picture elements and the photo
// change's neighbours.
void wirePhotos(FMSResponse& response, QObject* owner);
// The people screens' neighbours: the birthday picker's edit flag and month names.
void wirePeople();

// The chat input's send road and a line's actions (InputWiring.cpp, ActionsWiring.cpp).
void wireChatInput();
void wireMessageActions();

// The shops' makers and model, and the room's effect buttons.
void wireShop(QObject* owner);

// The drawer's list blocks: presence, the followed users and the own store (after the
// neighbours are installed); the log-out's steps through the launcher bridge.
void wireDrawer(QObject* owner);
void wireDrawerBridge(APIProxy* bridge, QObject* owner);
// The settings sheets: the bridge's sign-in sheet, the language and the full screen.
void wireSettings(QObject* owner);
// The private dialogs' store, log and list (DialogsWiring.cpp); the log-out's clean-up.
void wireDialogs(FMSResponse& response, QObject* owner);
void wireDialogsBridge(APIProxy* bridge, QObject* owner);

// Live video: the publisher's, the views' and the play pool's neighbours, the stream
// connection's success, the resumed broadcast, the side services' failures; the bridge's
// dropped publishing.
void wireVideo(FMSResponse& response, QObject* owner);
void wireVideoBridge(APIProxy* bridge, QObject* owner);
// The rooms: the broadcast gate's steps, the publisher's reading of the rooms, the tiles' starts,
// ends, likes and effects, the end that waits for the connection, the log-out's end.
// After wireVideo.
void wireRooms(FMSResponse& response, QObject* owner);
void wireRoomsBridge(APIProxy* bridge, QObject* owner);
// Usage events of the session and the previews to the analytics sender, the bandwidth probe on
// the stream connection; the bridge's tracker to the sender.
void wireAnalytics(FMSResponse& response, QObject* owner);
void wireAnalyticsBridge(APIProxy* bridge, QObject* owner);
// The permission prompts' way to the system settings.
void wirePermissions();

// Going idle after a minute in the background closes the four connections; coming back opens
// them again. The profile connection belongs to the start-up.
void wireIdle(QObject* owner, std::function<void()> connectProfiles,
              std::function<void()> closeProfiles);

// What a tap on a chat line leads to.
void wireChatList();

} // namespace lumo
