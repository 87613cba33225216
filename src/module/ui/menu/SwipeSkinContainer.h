#pragma once

#include "module/ui/menu/SwipeMenu.h"

#include <QRectF>

namespace lumo {

// A sheet with a ready frame: a white card with a back button; a sheet puts its content in
// the card with `content`. A bottom sheet's card sits at the bottom of the screen when it fits.
class SwipeSkinContainer : public SwipeMenu {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* actions READ actions NOTIFY skinItemChanged)
    Q_PROPERTY(QQuickItem* backBtn READ backBtn NOTIFY skinItemChanged)
    Q_PROPERTY(QQuickItem* contentGroup READ contentGroup NOTIFY skinItemChanged)
    Q_PROPERTY(uint paddings READ paddings WRITE setPaddings NOTIFY paddingsChanged)
    Q_PROPERTY(QQuickItem* content READ content WRITE setContent NOTIFY contentChanged)
    // The card's background, in the card's coordinates (points), and its top corner radius.
    Q_PROPERTY(QRectF cardBackground READ cardBackground NOTIFY cardBackgroundChanged)
    Q_PROPERTY(int cardTopRadius READ cardTopRadius NOTIFY cardBackgroundChanged)
    Q_PROPERTY(double columnPaddingTop READ columnPaddingTop NOTIFY columnPaddingTopChanged)
    QML_ELEMENT
public:
    explicit SwipeSkinContainer(QQuickItem* parent = nullptr);

    QQuickItem* actions() const { return part(QStringLiteral("actions")); }
    QQuickItem* backBtn() const { return part(QStringLiteral("backBtn")); }
    QQuickItem* contentGroup() const { return part(QStringLiteral("contentGroup")); }
    uint paddings() const { return m_paddings; }
    void setPaddings(uint p);
    // Replaces the card's content with one group.
    void setContent(QQuickItem* group);
    // The group last given to setContent.
    QQuickItem* content() const { return m_content; }
    QRectF cardBackground() const { return m_cardBackground; }
    int cardTopRadius() const { return isSide() ? 0 : 5; }
    double columnPaddingTop() const { return m_columnPaddingTop; }

    void resetPosition() override;
    Q_INVOKABLE void backClicked();

signals:
    void paddingsChanged();
    void cardBackgroundChanged();
    void columnPaddingTopChanged();
    void contentChanged();

protected:
    QUrl defaultSkinUrl() const override;
    double getPaddingTop() const override;
    void onViewportPropertyChange(const char* property) override;
    void skinReady() override;

private:
    void updatePaddingTop();
    void redrawBackground();
    double cardHeight() const;

    uint m_paddings = 24;
    QRectF m_cardBackground;
    double m_columnPaddingTop = 0;
    QPointer<QQuickItem> m_pendingContent;
    QPointer<QQuickItem> m_content;
};

} // namespace lumo
