/*
 * Draws a text once, with card references turned into links, and opens a card's details when its
 * link is activated. draw() stores the linked text, and markup() derives the styled version from
 * it on every read, so a hover change only has to emit markupChanged. Hovered and activated links
 * are compared and parsed in the form "event:12".
 */
#include "module/screens/cards/CardDescriptionText.h"

#include "module/game/Cards.h"
#include "module/screens/cards/CardDetails.h"

#include <QRegularExpression>

namespace lumo {

CardDescriptionText::CardDescriptionText(QQuickItem* parent) : QQuickItem(parent) {}

void CardDescriptionText::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

void CardDescriptionText::componentComplete()
{
    QQuickItem::componentComplete();
    draw();
}

void CardDescriptionText::draw()
{
    // An empty text does not use up the single draw, so a later draw() can still show a text set
    // after completion.
    if (m_drawn || m_text.isEmpty())
        return;
    m_drawn = true;
    m_flow = Cards::replaceCardToLink(m_text);
    emit markupChanged();
}

void CardDescriptionText::setHoveredLink(const QString& link)
{
    if (m_hovered == link)
        return;
    m_hovered = link;
    emit markupChanged();
}

QString CardDescriptionText::markup() const
{
    if (m_flow.isEmpty())
        return {};
    // Only the links the catalogue made carry the style name; each gets its look inline.
    static const QRegularExpression ours(
        QStringLiteral("<a styleName='cardLink' href='(event:[0-9]+)'>"));
    QString out;
    qsizetype last = 0;
    auto it = ours.globalMatch(m_flow);
    const QString color = QStringLiteral("#%1").arg(LINK_COLOR, 6, 16, QLatin1Char('0'));
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(m_flow).mid(last, m.capturedStart() - last);
        // If the pointer is on "event:12", every link to card 12 is underlined, as links are
        // matched by target and not by position.
        const bool hovered = m.captured(1) == m_hovered;
        out += QStringLiteral("<a href='%1' style='color:%2; text-decoration:%3'>")
                   .arg(m.captured(1), color,
                        hovered ? QStringLiteral("underline") : QStringLiteral("none"));
        last = m.capturedEnd();
    }
    // Adds what follows the last link, or the whole text when there was none.
    out += QStringView(m_flow).mid(last);
    return out;
}

std::optional<int> CardDescriptionText::cardOfLink(const QString& link)
{
    // Nine digits at most keep the number within int: "event:12" gives 12, while an id of ten
    // digits gives none.
    static const QRegularExpression form(QStringLiteral("^event:([0-9]{1,9})$"));
    const auto m = form.match(link);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

void CardDescriptionText::linkActivated(const QString& link)
{
    const auto card = cardOfLink(link);
    // A card that left the catalogue since opens nothing.
    if (card && Cards::getCard(*card))
        CardDetails::open(*card);
}

} // namespace lumo
