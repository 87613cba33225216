#pragma once

#include <algorithm>
#include <vector>

namespace lumo {

// The module's class-wide state, reset as one. Each class with state registers its reset in
// its own source file, so a program resets exactly the classes it links. The order runs
// from the top of the module down: what the application and the screens hold goes first,
// then the session's connections (closing them leaves the channels they fed), the channels,
// the users, the strings, the deferred calls, and the settings last, so that every reset
// may still read the layers below it and none sees a layer above come back half-way.
enum class ResetOrder {
    // app
    Lumo,             // the application object's class state and its process-long timers
    LaunchBridge,     // ApiMobile: hooks and queued push texts
    UniversalActions, // the busy overlay
    // features
    CroppedVideo,      // the views' hooks
    NetStreamsManager, // the pooled play streams, before their connection goes
    PreviewLoader,     // the preview queues and cache, before the connection they wait on
    BroadcastData,     // the camera rule's hooks
    CreatePhoto,       // the photo change in progress
    Gifts,             // the gift catalogue, the sets and their pictures, the sheets' openers
    Moderation,        // the claims' evidence and state, the moderation screens' hooks
    // the own camera before the stream it feeds
    MyCam,                // the camera in use, the snapshot timer
    StreamPublishControl, // the own outgoing stream and its encoders
    MyMicrophone,
    // screens
    NavigationLogic,
    ScreenHistory,
    DrawerLists, // the drawer's followed-users and viewers blocks
    Follows,     // the fetched follow lists
    RoomHistory, // the in-memory recent rooms
    NavigationDrawer,
    RoomScreen, // the current room's class-wide state
    RoomsManager,
    CallScreens,   // the call screen in use, the own broadcast's summary
    PostersScreen, // the register of live broadcasts
    ChatScreen,
    PermissionsAccess, // the open system requests
    // ui
    PopUper,
    FaceDetector, // the request in flight and those waiting; the worker stays
    UpMessager,
    ChatInput,
    BitmapLoaderManager, // the picture cache and the downloads in flight
    ToolTipManager,      // the pointer watch, the tooltip standing and its delays
    // session
    FMSRequest, // both connections, their timers and the shared-object wiring; the session id
    GeoLookup,  // lookups in flight
    // the preview, claims and log connections
    SideServices,
    // the informer's id and hooks, and a banner still waiting for its picture
    SoftInformer,
    // channels
    ChatSO, // with the newcomer channel
    MySO,
    // game
    Buffs,
    Cards,
    EnergyCosts,
    // users
    UserLoader, // before the pool: a batch in flight answers into nothing
    PoolUsers,
    Online,
    My,
    Server,
    UserServices,
    // lang
    StringStore,
    LumoPreloader,
    // utils
    FunctionUtils,
    GASender, // the tracker and the bandwidth probe
    // core
    Settings, // every field back to its initial value, the hosts from the deployment
};

namespace detail {
struct ResetEntry {
    ResetOrder order;
    void (*reset)();
};
inline std::vector<ResetEntry>& resetEntries()
{
    static std::vector<ResetEntry> entries;
    return entries;
}
} // namespace detail

// Registers a class's reset; one static instance in the class's source file.
struct ModuleReset {
    ModuleReset(ResetOrder order, void (*reset)())
    {
        detail::resetEntries().push_back({order, reset});
    }
};

// Every registered reset, in ResetOrder. Used by the module's teardown and by every test
// fixture; a fixture calls it before installing its fakes and again when it ends, while its
// clock still exists.
inline void resetModuleState()
{
    std::vector<detail::ResetEntry> entries = detail::resetEntries();
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const detail::ResetEntry& a, const detail::ResetEntry& b) { return a.order < b.order; });
    for (const detail::ResetEntry& e : entries)
        e.reset();
}

} // namespace lumo
