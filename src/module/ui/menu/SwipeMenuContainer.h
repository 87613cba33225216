#pragma once

#include "module/ui/GroupFilled.h"
#include "module/ui/menu/TapBackdrop.h"

#include <functional>

#include <QPointer>

class QQmlEngine;

namespace lumo {

class SwipeMenu;

// The menu layer (`menu` of the application object): the sheets on screen, newest on top, the
// current one over the shadow, and a user sheet built in advance.
class SwipeMenuContainer : public GroupFilled {
    Q_OBJECT
    Q_PROPERTY(GroupFilled* menuShadow READ menuShadow CONSTANT)
    Q_PROPERTY(
        SwipeMenu* currentMenu READ currentMenu WRITE setCurrentMenu NOTIFY currentMenuChanged)
    Q_PROPERTY(bool showed READ showed NOTIFY showedChanged)
    QML_ELEMENT
public:
    // The reserve user sheet is rebuilt this long after each use.
    static constexpr int kReserveDelayMs = 500;

    explicit SwipeMenuContainer(QQuickItem* parent = nullptr);
    ~SwipeMenuContainer() override;
    static SwipeMenuContainer* instance();

    GroupFilled* menuShadow() const { return m_shadow; }
    SwipeMenu* currentMenu() const { return m_current; }
    void setCurrentMenu(SwipeMenu* sheet);
    bool showed() const;

    Q_INVOKABLE void menuBack();
    void showMenu(SwipeMenu* sheet);
    void onMenuHided(SwipeMenu* sheet);
    Q_INVOKABLE void showUser(const QString& iid);
    Q_INVOKABLE double getShadowAlpha(bool shown) const;

    SwipeMenu* reservedUserMenu() const { return m_reserve; }
    // Builds a user sheet; the profiles library installs it (no sheet, no reserve).
    using UserSheetMaker = std::function<SwipeMenu*()>;
    static void setUserSheetMaker(UserSheetMaker maker);
    // Builds the reserve now (also its look, when an engine is known).
    void buildReserve();
    // Whether show() keeps the reserve (the bench turns it off to measure the cost).
    static void setReserveEnabled(bool on);

    // Off the layer at once: no slide, no onClose, no hide callback.
    void takeOff(SwipeMenu* sheet);
    void takeOffAllBut(SwipeMenu* keep);
    QList<SwipeMenu*> sheets() const;

signals:
    void currentMenuChanged();
    void showedChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void updateCurMenu();
    void refresh();
    void watchSheet(SwipeMenu* sheet);

    // The dimming below the current sheet; a tap on it goes back.
    TapBackdrop* m_shadow;
    QPointer<SwipeMenu> m_current;
    SwipeMenu* m_reserve = nullptr;
};

} // namespace lumo
