#pragma once

#include "module/ui/IPopUp.h"
#include "module/ui/SkinnableComponent.h"
#include "module/ui/menu/SlideAnimation.h"

#include <functional>
#include <optional>

#include <QColor>
#include <QJSValue>
#include <QPointer>

namespace lumo {

// The base of every slide-in sheet: a bottom sheet on phones, a right side panel on wide
// landscape screens. It slides in and out, and closes when dragged away, pulled down past
// 160 points or tapped above its content. Its look (a Flickable viewport whose content is a
// column) comes from the subclass's skin; the sheet watches the viewport's scroll position and
// drives its scroll policies.
class SwipeMenu : public SkinnableComponent, public IPopUp {
    Q_OBJECT
    Q_INTERFACES(lumo::IPopUp)
    Q_PROPERTY(SlideAnimation* mover READ mover CONSTANT)
    Q_PROPERTY(int position READ position NOTIFY positionChanged)
    Q_PROPERTY(bool showed READ showed WRITE setShowedProperty NOTIFY showedChanged)
    Q_PROPERTY(bool needAuth READ needAuth WRITE setNeedAuth NOTIFY needAuthChanged)
    Q_PROPERTY(QString screenNameP READ screenNameP WRITE setScreenNameP NOTIFY screenNamePChanged)
    Q_PROPERTY(
        int backFillColor READ backFillColor WRITE setBackFillColor NOTIFY backFillColorChanged)
    Q_PROPERTY(QColor backFill READ backFill NOTIFY backFillColorChanged)
    Q_PROPERTY(QQuickItem* viewport READ viewport WRITE setViewport NOTIFY viewportChanged)
    Q_PROPERTY(QString verticalScrollPolicy READ verticalScrollPolicy NOTIFY scrollPolicyChanged)
    Q_PROPERTY(
        QString horizontalScrollPolicy READ horizontalScrollPolicy NOTIFY scrollPolicyChanged)
    Q_PROPERTY(double paddingTop READ paddingTop NOTIFY layoutChanged)
    Q_PROPERTY(double menuWidthPoints READ menuWidthPoints NOTIFY layoutChanged)
    QML_ELEMENT
public:
    static constexpr double minMenuWidth = 320;
    static constexpr double maxContentWidth = 450;
    static constexpr double maxMenuWidth = 525;
    static constexpr int POSITION_LEFT = 1;
    static constexpr int POSITION_RIGHT = 2;
    static constexpr int POSITION_TOP = 3;
    static constexpr int POSITION_BOTTOM = 4;
    // The last width computed by getMenuWidth (points).
    static int menuWidth;

    explicit SwipeMenu(QQuickItem* parent = nullptr);
    ~SwipeMenu() override;

    SlideAnimation* mover() const { return m_mover; }
    bool isSliding() const { return m_mover->isPlaying(); }
    int position() const { return m_position; }
    bool isSide() const { return m_position == POSITION_LEFT || m_position == POSITION_RIGHT; }

    bool showed() const { return m_showed; }
    virtual void setShowed(bool showed) override;
    void setShowedProperty(bool s) { setShowed(s); }

    // IPopUp
    QQuickItem* popupItem() override { return this; }
    bool needAuth() const override { return m_needAuth; }
    void setNeedAuth(bool v) override;
    QString screenNameP() const override { return m_screenName; }
    void setScreenNameP(const QString& v) override;
    bool cantBeClosed() const override { return false; }
    void setCantBeClosed(bool) override {}
    void onClose() override;
    bool compare(IPopUp*) override { return true; }

    int backFillColor() const { return m_backFillColor; }
    // backFillColor as the skins paint it.
    QColor backFill() const { return QColor::fromRgb(QRgb(m_backFillColor) & 0xFFFFFF); }
    void setBackFillColor(int c);

    QQuickItem* viewport() const { return m_viewport; }
    void setViewport(QQuickItem* viewport);
    QString verticalScrollPolicy() const { return m_vPolicy; }
    QString horizontalScrollPolicy() const { return m_hPolicy; }
    double paddingTop() const { return getPaddingTop(); }
    double menuWidthPoints() const { return m_widthPoints; }

    virtual void resetPosition();
    Q_INVOKABLE void resetPositionSlot() { resetPosition(); }
    // The y (points) of the content's top edge within the sheet.
    Q_INVOKABLE double getScrollPos() const;
    // Slides out; `callback` runs once after the slide, off the stack. closeAll empties the
    // stack first. Nothing happens (the callback is dropped) when the sheet is not shown.
    void hide(std::function<void()> callback = {}, bool closeAll = false);
    Q_INVOKABLE void hide(const QJSValue& callback, bool closeAll = false);
    Q_INVOKABLE void instantHide();

    // Viewport scroll positions in points (read from the Flickable).
    double contentX() const;
    double contentY() const;
    bool pressInProgress() const { return m_startDragPoint.has_value(); }

signals:
    void positionChanged();
    void showedChanged();
    void needAuthChanged();
    void screenNamePChanged();
    void backFillColorChanged();
    void viewportChanged();
    void scrollPolicyChanged();
    void layoutChanged();

protected:
    virtual bool updatePosition();
    virtual int getPosition() const;
    virtual double getMenuWidth() const;
    virtual double getPaddingTop() const;
    // One property of the viewport changed: the scroll positions drive dismissing.
    virtual void onViewportPropertyChange(const char* property);
    // Recomputes side, width and padding (screen size or position changed).
    void relayout();

    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

    void setContentPos(double x, double y);
    void stopViewportMotion();
    void applyScrollPolicies();

    friend class SwipeMenuContainer;

private slots:
    void viewportContentXChanged() { onViewportPropertyChange("contentX"); }
    void viewportContentYChanged() { onViewportPropertyChange("contentY"); }

private:
    void onMouseDown(QPointF scenePos);
    void onMouseUp(QPointF scenePos);
    void onSlideEnd();
    void onStageResized();
    QPointF shownPlace() const;
    QPointF hiddenPlace() const;

    SlideAnimation* m_mover;
    int m_backFillColor = 0xFFFFFF;
    std::optional<QPointF> m_startDragPoint;
    bool m_firstMoveSeen = false;
    std::function<void()> m_onHideCallback;
    int m_position = POSITION_BOTTOM;
    bool m_showed = false;
    bool m_needAuth = false;
    QString m_screenName;
    QPointer<QQuickItem> m_viewport;
    QString m_vPolicy = QStringLiteral("on");
    QString m_hPolicy = QStringLiteral("off");
    double m_widthPoints = 0;
    QPointer<QQuickWindow> m_stage;
    bool m_inRelayout = false;
};

} // namespace lumo
