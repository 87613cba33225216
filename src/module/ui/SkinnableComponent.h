#pragma once

#include "module/utils/ViewStates.h"

#include <QMap>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

namespace lumo {

// The base of every skinnable widget: behaviour lives here, the look in a QML skin that gets
// this component as `hostComponent`. The skin is the component set in `skin`, or the class's
// default skin; it is made once, when the component first has a QML engine (complete in QML, or
// added under an item that has one), and it fills the component.
// View states are a `currentState` string with declared states and their groups.
class SkinnableComponent : public QQuickItem, public ViewStates {
    Q_OBJECT
    Q_PROPERTY(QQmlComponent* skin READ skin WRITE setSkin NOTIFY skinChanged)
    Q_PROPERTY(QQuickItem* skinItem READ skinItem NOTIFY skinItemChanged)
    Q_PROPERTY(
        QString currentState READ currentState WRITE setCurrentState NOTIFY currentStateChanged)
    Q_PROPERTY(bool showed READ isVisible WRITE setShowed)
    QML_ELEMENT
    QML_UNCREATABLE("base class")
public:
    explicit SkinnableComponent(QQuickItem* parent = nullptr);
    ~SkinnableComponent() override;

    QQmlComponent* skin() const { return m_skin; }
    void setSkin(QQmlComponent* skin);
    QQuickItem* skinItem() const { return m_skinItem; }

    QString currentState() const override { return m_state; }
    void setCurrentState(const QString& state);
    std::optional<QStringList> stateGroups(const QString& state) const override;

    // Sets visibility and the place in layouts together (layouts skip invisible items).
    virtual void setShowed(bool showed) { setVisible(showed); }

    // Makes a skin for any host item: created in `engine` with `hostComponent` set, parented to
    // the host beneath its own children. Null (with a warning) when it cannot be made.
    static QQuickItem* instantiateSkin(QQuickItem* host, QQmlComponent* component,
                                       QQmlEngine* engine);
    static QQmlEngine* engineFor(const QQuickItem* item);

    // Makes the skin now with this engine (for components built ahead of use).
    void prepareSkin(QQmlEngine* engine);

    // A named part of the skin (by objectName), or null.
    Q_INVOKABLE QQuickItem* part(const QString& name) const;

signals:
    void skinChanged();
    void skinItemChanged();
    void currentStateChanged();

protected:
    void declareState(const QString& state, const QStringList& groups = {});
    // A setter's body: stores a new value and announces it; an unchanged value is ignored.
    template <class T, class Self>
    void setAndNotify(T& field, const T& value, void (Self::*changed)())
    {
        if (field == value)
            return;
        field = value;
        (static_cast<Self*>(this)->*changed)();
    }
    // The skin used when none is set; empty for components without a look of their own.
    virtual QUrl defaultSkinUrl() const { return {}; }
    // Called once the skin item exists.
    virtual void skinReady() {}
    virtual void stateEntered(const QString& state) { (void)state; }

    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

    void ensureSkin();
    // Whether the component takes its implicit size from the skin's.
    void setSizeFromSkin(bool on) { m_sizeFromSkin = on; }

private:
    void layoutSkin();

    QPointer<QQmlComponent> m_skin;
    QPointer<QQmlEngine> m_engineHint;
    QQmlComponent* m_ownSkin = nullptr;
    QPointer<QQuickItem> m_skinItem;
    bool m_skinTried = false;
    bool m_sizeFromSkin = true;
    QString m_state;
    QMap<QString, QStringList> m_states;
};

} // namespace lumo
