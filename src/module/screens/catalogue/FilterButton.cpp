/*
 * Keeps a toggle button's view state in step with its selected flag. A press is accepted so that
 * the release arrives, and a release inside the button flips the selection through `toggle`.
 */
#include "module/screens/catalogue/FilterButton.h"

#include "module/ui/UiMetrics.h"

#include <QCursor>
#include <QMouseEvent>

namespace lumo {

FilterButton::FilterButton(QQuickItem* parent) : SkinnableComponent(parent)
{
    UiMetrics::ensureFonts();
    declareState(NORMAL);
    declareState(SELECTED);
    setCurrentState(NORMAL);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
}

void FilterButton::setIcon(const QString& v)
{
    setAndNotify(m_icon, v, &FilterButton::iconChanged);
}

void FilterButton::setText(const QString& v)
{
    setAndNotify(m_text, v, &FilterButton::textChanged);
}

void FilterButton::setSelected(bool v)
{
    // The view state changes first, so handlers of `selectedChanged` already find the new one.
    setCurrentState(v ? SELECTED : NORMAL);
    setAndNotify(m_selected, v, &FilterButton::selectedChanged);
}

void FilterButton::toggle()
{
    setSelected(!m_selected);
    // Emitted here and not in `setSelected`, so selecting from code does not count as a tap.
    emit toggled();
}

void FilterButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void FilterButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (contains(event->position()))
        toggle();
}

} // namespace lumo
