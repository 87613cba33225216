/*
 * Turns markup into elements of one child SmartText line and sizes the item to fit it. Setting the
 * text empties the line, parses the markup into runs and adds each run as styled text, an event
 * link or a web link, then lays out again and signals. A refused markup goes in whole as plain
 * text. Width drives the layout, and the resulting height goes back as the implicit height.
 */
#include "module/chat/text/HTMLText.h"

#include "module/chat/text/SmartText.h"
#include "module/ui/UrlOpener.h"

#include <QUrl>

namespace lumo {

HTMLText::HTMLText(QQuickItem* parent) : QQuickItem(parent)
{
    m_line = new SmartText(this);
    m_line->setUnderlineOnHover(true);
}

HTMLText::~HTMLText() = default;

void HTMLText::setText(const QString& markup)
{
    // An equal text stops here without a signal, but a null string goes through even when nothing
    // changed.
    if (markup == m_text && !markup.isNull())
        return;
    m_text = markup;
    QList<SmartText::ElementPtr> none;
    m_line->setElementsVector(none);
    const std::optional<QList<MarkupRun>> runs = RichMarkup::parse(markup);
    m_refused = !runs;
    if (!runs) {
        m_line->addText(RichMarkup::plain(markup), SmartText::baseFormat());
    } else {
        for (const MarkupRun& run : *runs) {
            TextFormat f = SmartText::baseFormat();
            f.bold = run.bold;
            f.italic = run.italic;
            f.underline = run.underline;
            if (run.color)
                f.color = *run.color;
            if (run.size)
                f.size = *run.size;
            const QString href = run.href;
            const QUrl url(href);
            const QString scheme = url.scheme().toLower();
            if (href.startsWith(QStringLiteral("event:"))) {
                f.color = LINK_COLOR;
                f.underline = false;
                const QString event = href.mid(6);
                // The link's action lives in the line, so it holds a guarded pointer and does
                // nothing once this item is gone.
                QPointer<HTMLText> self(this);
                m_line->addLink(
                    run.text,
                    [self, event] {
                        if (self)
                            emit self->linkActivated(event);
                    },
                    f);
            } else if (url.isValid() && (scheme == u"http" || scheme == u"https") &&
                       !url.host().isEmpty()) {
                f.color = LINK_COLOR;
                f.underline = false;
                const QString window = run.target.isEmpty() ? QStringLiteral("_blank") : run.target;
                m_line->addLink(
                    run.text, [href, window] { UrlOpener::open(href, window); }, f);
            } else {
                m_line->addText(run.text, f);
            }
        }
    }
    m_line->setNeedReRender(true);
    relayout();
    emit textChanged();
}

void HTMLText::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Layout sets the implicit height, which can come back here as a height change; reacting to
    // width alone keeps that from starting another layout.
    if (newGeometry.width() != oldGeometry.width())
        relayout();
}

void HTMLText::relayout()
{
    // Without a width yet, the text is laid out at 10000 so that it hardly wraps, and the width it
    // took becomes the implicit one.
    const int w = width() > 0 ? int(width()) : 10000;
    const int h = m_line->render(w);
    setImplicitHeight(std::max(0, h));
    if (width() <= 0)
        setImplicitWidth(m_line->width());
}

} // namespace lumo
