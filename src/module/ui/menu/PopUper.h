#pragma once

#include "module/ui/GroupFilled.h"
#include "module/ui/IPopUp.h"
#include "module/ui/menu/PopUperLayout.h"
#include "module/ui/menu/TapBackdrop.h"

#include <functional>
#include <optional>

#include <QList>
#include <QQuickItem>

namespace lumo {

class SwipeMenu;
class SwipeMenuContainer;

// The one overlay stack of the app: dialogs and sheets in one back order, kept in statics so
// any code can show and close without a reference. The instance is the popup layer
// (`popupManager` of the application object); it shows the current dialog, laid out by
// PopUperLayout, and scrolls when a dialog is taller than the screen.
class PopUper : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(GroupFilled* container READ container CONSTANT)
    Q_PROPERTY(double contentY READ contentY WRITE setContentY NOTIFY contentChanged)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY contentChanged)
    QML_ELEMENT
public:
    explicit PopUper(QQuickItem* parent = nullptr);
    ~PopUper() override;

    // The popup layer made first, and the menu layer; null before they exist.
    static PopUper* popupLayer();
    static SwipeMenuContainer* menuLayer();

    static IPopUp* currentScreen();
    static const QList<IPopUp*>& popups();

    static void show(IPopUp* overlay);
    // For what the system raises (a server alert, an incoming call): while the current sheet
    // slides, the overlay waits for the slide's end instead of being dropped; one that is
    // destroyed meanwhile is forgotten. What the user asks for goes through show().
    static void showSystem(IPopUp* overlay);
    // Overlays waiting in showSystem for a slide to end.
    static qsizetype heldCount();
    static void close();
    static void closeAll();
    // Takes the first entry of the class (or a subclass) off the stack and runs its onClose.
    static bool closeByClass(const QMetaObject* cls);
    // The shown dialog's screen name ("someName" without one) after asking it to close;
    // nullopt when no dialog is shown.
    static std::optional<QString> removieWindows();
    static void showCoinsShop(const QString& reason = {}, int amount = 0);
    static void showVipShop(const QString& reason = {});
    // The shops live above this layer: the start-up installs what makes them, each set up
    // for the reason it is opened with; without them nothing opens.
    struct ShopMakers {
        std::function<IPopUp*(const QString& reason)> coins{};
        std::function<IPopUp*(const QString& reason)> vip{};
    };
    static void setShopMakers(ShopMakers makers);
    static void showUserMenu(const QString& uid);

    // Sign-out and tests: an empty stack, nothing shown.
    static void reset();

    Q_INVOKABLE void dellLocalBan();
    Q_INVOKABLE void dellIf(const QString& name);

    // QML entry points onto the statics.
    Q_INVOKABLE void showItem(QObject* overlay) { show(qobject_cast<IPopUp*>(overlay)); }
    Q_INVOKABLE void closeTop() { close(); }
    Q_INVOKABLE void closeEverything() { closeAll(); }

    GroupFilled* container() const { return m_container; }
    double contentY() const { return m_contentY; }
    void setContentY(double y);
    double contentHeight() const { return m_contentHeight; }

    // Whether obj's class is cls or derives from it (QML types included).
    static bool isInstanceOf(const QObject* obj, const QMetaObject* cls);
    static bool isSheet(IPopUp* overlay);

    // Menu-layer bookkeeping.
    static void removeFromStack(IPopUp* overlay);
    static bool onStack(IPopUp* overlay);
    // An overlay that left the stack and the screen is deleted unless something owns it.
    static void release(IPopUp* overlay);
    // Tells the layer's and the QML facade's bindings.
    static void notifyCurrent();
    static void notifyStack();

signals:
    void currentScreenChanged();
    void popupsChanged();
    void contentChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;
    void wheelEvent(QWheelEvent* event) override;

private:
    static void setCurrent(IPopUp* dialog);
    void attach(IPopUp* dialog);
    void detach(IPopUp* dialog);
    void layoutDialog();
    static void setLayerDepths(int menuOffset);
    static void waitForSlide(SwipeMenu* sheet);
    static void showHeld();
    // Drops the waiting overlays that `which` picks (destroyed ones always).
    static void dropHeld(const std::function<bool(IPopUp*)>& which);

    // Holds the shown dialog; a tap on it (not on the dialog) closes.
    TapBackdrop* m_container;
    PopUperLayout m_layout;
    double m_contentY = 0;
    double m_contentHeight = 0;
};

} // namespace lumo
