#pragma once

#include <QString>

namespace lumo {

// What the overlays need of the application object and its neighbours (the banner, the drawer,
// the sign-in state, the launcher bridge, the session). The application installs its own with
// OverlayHost::install(); until then every hook does nothing and nobody counts as signed in.
class OverlayHost {
public:
    virtual ~OverlayHost() = default;

    virtual void closeBanner() {}                       // UpMessager::close
    virtual bool drawerSlided() const { return false; } // Lumo::slided
    virtual void slideDrawer() {}                       // Lumo::slider
    virtual bool noClick() const { return false; }      // Lumo::noClick: the keyboard is up
    virtual bool fineOpened() const { return false; }   // Lumo::fineOpened: the penalty page
    virtual bool loggedIn() const { return false; }     // Lumo::$logined
    virtual void showLogin() {}                         // $api.showLogin
    virtual void hideProgress() {}                      // UniversalActions::progressDialog(false)
    virtual void clearStageFocus() {}                   // stage.focus = null
    virtual void focusApp() {}                          // Lumo::setFocus
    virtual void resetCursor() {}
    // The width of the chat list (chat of chatScreen), in points, which sizes side panels. The
    // chat screen spans the stage until it has a column of its own, so the default is the stage.
    virtual double chatListWidth() const;

    // Bubbling events from the application object towards the launcher.
    virtual void dispatchAppEvent(const QString& type) { (void)type; }
    virtual void dispatchAuthEvent(const QString& type, const QString& social)
    {
        (void)type, (void)social;
    }
    virtual void logOut() {} // $api.logOut
    // allowRec = true, then connectFMS and connectToLiveFMS of $fmsRST.
    virtual void reconnect() {}

    static OverlayHost& current();
    // Not owned; nullptr restores the inert host.
    static void install(OverlayHost* host);
};

} // namespace lumo
