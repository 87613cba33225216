/*
 * Holds the state of one settings row and places its parts once the skin is there. Setters called
 * before that only store their values; build then hangs the picture and trailing element into the
 * skin's holders, and later part changes run it again. Look changes need no build, as the skin
 * follows the signals. A click is a press followed by a release inside the row.
 */
#include "module/screens/settings/SettingButton.h"

#include "module/ui/ShellServices.h"
#include "module/ui/pictures/PictureItem.h"

#include <QCursor>
#include <QMouseEvent>

namespace lumo {

SettingButton::SettingButton(QQuickItem* parent) : SkinnableComponent(parent)
{
    declareState(QStringLiteral("normal"));
    // Declared for the look; the row's own pointer handling never enters it.
    declareState(QStringLiteral("over"));
    setCurrentState(QStringLiteral("normal"));
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
    setImplicitHeight(MIN_HEIGHT * shell::scale());
}

QUrl SettingButton::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/SettingButtonSkin.qml"));
}

void SettingButton::setText(const QString& t)
{
    setAndNotify(m_text, t, &SettingButton::textChanged);
}

void SettingButton::setTextColor(int c)
{
    setAndNotify(m_textColor, c, &SettingButton::lookChanged);
}

QColor SettingButton::labelColor() const
{
    // Dark mode overrides the text colour. The mask keeps the lower 24 bits, so -1 gives plain
    // white, and the result is opaque until deactivation lowers it to 0.4.
    QColor c = m_darkMode ? QColor(Qt::white) : QColor::fromRgb(QRgb(m_textColor) & 0xFFFFFF);
    if (m_deactivate)
        c.setAlphaF(0.4f);
    return c;
}

void SettingButton::setDarkMode(bool on)
{
    setAndNotify(m_darkMode, on, &SettingButton::lookChanged);
}

void SettingButton::setIsFirst(bool on)
{
    setAndNotify(m_isFirst, on, &SettingButton::lookChanged);
}

void SettingButton::setDeactivate(bool on)
{
    setAndNotify(m_deactivate, on, &SettingButton::lookChanged);
}

void SettingButton::setPrevElement(QQuickItem* item)
{
    if (m_prevElement == item)
        return;
    m_prevElement = item;
    if (m_built)
        build();
    emit partsChanged();
}

void SettingButton::setElement(QQuickItem* item)
{
    if (m_element == item)
        return;
    m_element = item;
    if (m_built)
        build();
    emit partsChanged();
}

void SettingButton::setHideArraw(bool on)
{
    if (m_hideArraw == on)
        return;
    m_hideArraw = on;
    // Only the skin's arrow is removed; an element given by the owner stays.
    if (m_built && m_element == arrow() && on)
        m_element = nullptr;
    if (m_built)
        build();
    emit partsChanged();
}

bool SettingButton::isPicture(const QQuickItem* item)
{
    return item && (qobject_cast<const PictureItem*>(item) || item->inherits("QQuickImage"));
}

double SettingButton::labelLeft() const
{
    return m_built && isPicture(m_prevElement) ? PICTURE_LABEL_LEFT : LABEL_LEFT;
}

bool SettingButton::arrowShown() const
{
    // The null test matters: with neither an element nor an arrow in the skin, the two would
    // compare equal.
    return m_built && m_element && m_element == arrow();
}

void SettingButton::skinReady()
{
    // A row made in QML gets its skin before its fields are set: it builds once they are.
    if (isComponentComplete())
        build();
}

void SettingButton::componentComplete()
{
    SkinnableComponent::componentComplete();
    // Covers a skin that arrived before completion, when skinReady held back; m_built prevents a
    // second build if it came during the base call.
    if (skinItem() && !m_built)
        build();
}

void SettingButton::build()
{
    // Runs once, while m_built is still false, so setters used inside prepareParts only store
    // their values and do not re-enter build.
    if (!m_built)
        prepareParts();
    m_built = true;
    if (isPicture(m_prevElement)) {
        if (QQuickItem* holder = part(QStringLiteral("prevHolder")))
            m_prevElement->setParentItem(holder);
    }
    // The arrow is only a fallback, so a trailing element set earlier is kept.
    if (!m_element && !m_hideArraw)
        m_element = arrow();
    placeElement();
    emit partsChanged();
}

void SettingButton::placeElement()
{
    if (!m_element || m_element == arrow())
        return;
    // The holder is anchored to the trailing edge and drawn after every other part.
    if (QQuickItem* holder = part(QStringLiteral("elementHolder"))) {
        m_element->setParentItem(holder);
        m_element->setPosition(QPointF(0, 0));
    }
}

void SettingButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    event->accept();
}

void SettingButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool inside = contains(event->position());
    // Cleared before the signal, so a handler finds the row already released. Releasing outside
    // cancels the click.
    const bool wasPressed = std::exchange(m_pressed, false);
    event->accept();
    if (wasPressed && inside)
        emit clicked();
}

} // namespace lumo
