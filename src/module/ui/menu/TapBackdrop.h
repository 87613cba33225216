#pragma once

#include "module/ui/GroupFilled.h"

#include <functional>

namespace lumo {

// A fill behind an overlay that keeps presses from the screens beneath and runs its action when
// a tap is released over it: the popup layer's container (closes the dialog) and the dimming
// below the current sheet (goes back).
class TapBackdrop : public GroupFilled {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit TapBackdrop(std::function<void()> onTap, QQuickItem* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

} // namespace lumo
