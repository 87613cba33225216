#pragma once

#include <array>

#include <QLatin1StringView>

// The launcher exports these to the module; everything else in either program stays private.
#pragma GCC visibility push(default)

namespace zb::events {

// Types of the plain events (no class of their own).
inline constexpr QLatin1StringView SHOW_APP{"showApp"};
inline constexpr QLatin1StringView INIT_APP{"initApp"};
inline constexpr QLatin1StringView AUTH_APP{"authApp"};
inline constexpr QLatin1StringView UPDATE_APP{"updateApp"};
inline constexpr QLatin1StringView ON_DEACTIVATE{"onDeactivate"};
inline constexpr QLatin1StringView ON_ACTIVATE{"onActivate"};

enum class Route {
    LauncherToModule, // dispatched on the module's root object
    ModuleToLauncher, // bubbling from the module's application object up to the host
    InsideLauncher,   // dispatched on the host by the launcher's own parts
};

enum class EventClass { Plain, Auth, Accounts, OpenProfile, Notification };

struct EventKind {
    QLatin1StringView type;
    Route route;
    EventClass eventClass;
};

// Every event type that crosses between the programs or travels inside the launcher.
inline constexpr std::array<EventKind, 18> kEventTable{{
    {QLatin1StringView("onAuthSuccess"), Route::LauncherToModule, EventClass::Accounts},
    {QLatin1StringView("onAuthFailed"), Route::LauncherToModule, EventClass::Accounts},
    {QLatin1StringView("notification"), Route::LauncherToModule, EventClass::Notification},
    {QLatin1StringView("closeFine"), Route::LauncherToModule, EventClass::OpenProfile},
    {ON_DEACTIVATE, Route::LauncherToModule, EventClass::Plain},
    {ON_ACTIVATE, Route::LauncherToModule, EventClass::Plain},
    {SHOW_APP, Route::ModuleToLauncher, EventClass::Plain},
    {INIT_APP, Route::ModuleToLauncher, EventClass::Plain},
    {AUTH_APP, Route::ModuleToLauncher, EventClass::Plain},
    {QLatin1StringView("logIn"), Route::ModuleToLauncher, EventClass::Auth},
    {QLatin1StringView("logOut"), Route::ModuleToLauncher, EventClass::Auth},
    {QLatin1StringView("update"), Route::ModuleToLauncher, EventClass::Auth},
    {QLatin1StringView("openProfile"), Route::ModuleToLauncher, EventClass::OpenProfile},
    {QLatin1StringView("closeProfile"), Route::ModuleToLauncher, EventClass::OpenProfile},
    {UPDATE_APP, Route::ModuleToLauncher, EventClass::Plain},
    {QLatin1StringView("onAuthSuccess"), Route::InsideLauncher, EventClass::Accounts},
    {QLatin1StringView("onAuthFailed"), Route::InsideLauncher, EventClass::Accounts},
    {QLatin1StringView("openProfile"), Route::InsideLauncher, EventClass::OpenProfile},
}};

// Social codes beyond the AuthEvent constants: "all" forgets the held sign-in only.
inline constexpr QLatin1StringView SOCIAL_ALL{"all"};

} // namespace zb::events

#pragma GCC visibility pop
