#pragma once

#include <QRectF>
#include <QString>

namespace lumo {

// What the tooltip manager asks of the tooltip it shows: the screen it must stay on, its text,
// its visibility and where it stands.
class IToolTip {
public:
    virtual ~IToolTip() = default;
    virtual QRectF screen() const = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void move(double x, double y) = 0;
};

// A component that drives its own tooltip; the manager's automatic tooltip stays hidden over it.
class IToolTiped {
public:
    virtual ~IToolTiped() = default;
    virtual int toolTipDelay() const = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual QString toolTip() const = 0;
    virtual int toolTipDX() const = 0;
    virtual int toolTipDY() const = 0;
    virtual int toolTipType() const = 0;
};

// The tooltip such a component shows and hides itself.
class IToolTipExt : public IToolTip {
public:
    virtual void setTarget(IToolTiped* target) = 0;
    virtual void show(int dx, int dy) = 0;
};

} // namespace lumo
