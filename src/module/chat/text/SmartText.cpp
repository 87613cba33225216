/*
 * Builds, lays out and paints one rich line of text, links and pictures as a Qt Quick item. The
 * add methods only collect elements; render() turns them into a one-paragraph document with
 * rebuild(), breaks it into lines with layoutLines() and marks the painted image stale, and
 * updatePaintNode() paints it anew into a texture. The document and the elements it was built from
 * are kept together in Laid, so elements added later do not disturb the lines on show. Layout also
 * records where each active element lies; the mouse and hover handlers share these regions and one
 * highlighted element.
 */
#include "module/chat/text/SmartText.h"

#include "module/chat/text/Scripts.h"
#include "module/core/Settings.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/screens/effects/Hart.h"
#include "module/screens/interim/Placeholders.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/Filters.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QUrl>

namespace lumo {

namespace {

// Both lie in the ranges Qt leaves to applications. The first marks a character as one of our
// pictures, the second carries the index of its element.
constexpr int kPictureObject = QTextFormat::UserObject + 1;
constexpr int kElementIndex = QTextFormat::UserProperty + 1;
// Room around the lines in the painted picture, for descents and the card glow.
constexpr double kPaintMargin = 20;

TextFormat make(TextFormat::Face face, double size, quint32 color, double alpha = 1)
{
    TextFormat f;
    f.face = face;
    f.size = size;
    f.color = color;
    f.alpha = alpha;
    return f;
}

using F = TextFormat::Face;

// Text as the layout must see it: breaks become line separators inside the one paragraph, and
// the characters that the document reads as structure (objects, frames) stay plain text.
QString forLayout(const QString& text)
{
    // The result can be shorter than the input, so rebuild() takes character ranges from the
    // cursor and not from the text's length.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        // A carriage return takes a following newline with it, so the pair gives one break.
        case u'\r':
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out.append(QChar::LineSeparator);
            break;
        case u'\n':
        case u'\v':
        case u'\f':
        case QChar::ParagraphSeparator:
            out.append(QChar::LineSeparator);
            break;
        case QChar::ObjectReplacementCharacter:
        case 0xFDD0: // the document's frame marks
        case 0xFDD1:
        case QChar::Null:
            out.append(QChar::ReplacementCharacter);
            break;
        default:
            out.append(QChar(c));
        }
    }
    return out;
}

// The document is laid out by hand, line by line; this layout only answers the document.
class ManualLayout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    // Painting goes through the paragraph's own QTextLayout in paintContent(), so there is nothing
    // to do here.
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

protected:
    // Called on edits of the document; the lines are made later, in layoutLines().
    void documentChanged(int, int, int) override {}
};

// Takes logical units and gives pixels: a height of 44 at scale 1.5 becomes 66 rows. At least one
// row is asked for, and a null picture comes back as it is.
QImage scaledToHeight(const QImage& picture, double height)
{
    if (picture.isNull() || picture.height() <= 0)
        return picture;
    return picture.scaledToHeight(std::max(1, int(std::lround(height * SmartText::scale()))),
                                  Qt::SmoothTransformation);
}

// The card picture with its outer glow (0x0099FF, blur 16, strength 0.5) on a margin of the
// blur around it.
QImage glowing(const QImage& picture, int blur)
{
    if (picture.isNull())
        return picture;
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The margin keeps the blur from being cut off: a 40 by 60 picture with a blur of 16 gives 72
    // by 92.
    QImage glow(src.width() + 2 * blur, src.height() + 2 * blur,
                QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
        QPainter p(&glow);
        p.drawImage(blur, blur, src);
        // SourceIn keeps the picture's alpha and replaces its colours, which leaves a blue
        // silhouette to blur.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(glow.rect(), QColor(0x00, 0x99, 0xFF));
    }
    glow = boxBlur(glow, blur, blur);
    QImage out(glow.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setOpacity(0.5);
    p.drawImage(0, 0, glow);
    p.setOpacity(1);
    // The sharp picture goes on top at the offset its silhouette had, so the glow shows evenly
    // around it.
    p.drawImage(blur, blur, src);
    return out;
}

} // namespace

// The document's inline objects: each picture element's box and drawing.
class SmartTextObjects : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // Only the pointer is kept, so the list must stay at its address while the document is in use;
    // Laid holds both.
    explicit SmartTextObjects(const QList<SmartText::ElementPtr>* shown) : m_shown(shown) {}

    // Asked for while lines are broken: a picture takes the room of its box, whatever its pixels
    // measure.
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        const SmartText::Element* e = at(format);
        return e ? e->box * SmartText::scale() : QSizeF();
    }
    void drawObject(QPainter* p, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override
    {
        const SmartText::Element* e = at(format);
        // A picture without an image leaves its box empty, but the room stays taken.
        if (!e || e->picture.isNull())
            return;
        const double s = SmartText::scale();
        const QRectF r = e->drawRect;
        p->save();
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        // drawRect is in logical units from the box's corner and may reach outside the box, as a
        // card's glow does, without moving the neighbours.
        p->drawImage(
            QRectF(rect.x() + r.x() * s, rect.y() + r.y() * s, r.width() * s, r.height() * s),
            e->picture);
        p->restore();
    }

private:
    const SmartText::Element* at(const QTextFormat& format) const
    {
        const int i = format.property(kElementIndex).toInt();
        return i >= 0 && i < m_shown->size() ? m_shown->at(i).get() : nullptr;
    }
    const QList<SmartText::ElementPtr>* m_shown;
};

// One built state of the line, replaced as a whole by rebuild(). The object handler points at the
// list in here, so this lives on the heap and keeps its address when ownership passes to m_laid.
// The lists shown and ranges run in step by index.
struct SmartText::Laid {
    // The document goes first, before the objects it draws.
    std::unique_ptr<SmartTextObjects> objects;
    QList<ElementPtr> shown;           // the elements the paragraph was built from
    QList<std::pair<int, int>> ranges; // each one's characters in the paragraph
    double offsetX = 0;                // where the lines start in the item (right-to-left)
    std::unique_ptr<QTextDocument> doc;
    // The first block is the whole line, since forLayout() lets no text start a second paragraph.
    QTextLayout* layout() const { return doc->firstBlock().layout(); }
};

// Built on the first call and shared from then on, like the formats below.
const TextFormat& SmartText::baseFormat()
{
    static const TextFormat f = make(F::Regular, 14, Settings::TEXT_COL);
    return f;
}
const TextFormat& SmartText::bigBaseFormat()
{
    static const TextFormat f = make(F::Embedded, 20, Settings::TEXT_COL);
    return f;
}
const TextFormat& SmartText::nameOnlineFormat()
{
    static const TextFormat f = make(F::Regular, 14, 0x0A7E07);
    return f;
}
const TextFormat& SmartText::nameOfflineFormat()
{
    static const TextFormat f = make(F::Regular, 14, 0xD84315);
    return f;
}
const TextFormat& SmartText::privateFormat()
{
    static const TextFormat f = make(F::Regular, 14, 0x7E2F7D);
    return f;
}
const TextFormat& SmartText::systemFormat()
{
    static const TextFormat f = make(F::Regular, 14, Settings::TEXT_COL_SYSTEM, 0.5);
    return f;
}
// With alpha 0 the glyphs are unseen but still take part in shaping and direction, which
// addUserNick() uses to separate a name from what follows.
const TextFormat& SmartText::invisibleFormat()
{
    static const TextFormat f = make(F::Regular, 14, 0x000000, 0);
    return f;
}
const TextFormat& SmartText::linkFormat()
{
    static const TextFormat f = make(F::Regular, 14, 0x0D8DF3);
    return f;
}
const TextFormat& SmartText::baseFormatKorean()
{
    static const TextFormat f = make(F::Korean, 14, Settings::TEXT_COL);
    return f;
}
const TextFormat& SmartText::nameOnlineFormatKorean()
{
    static const TextFormat f = make(F::Korean, 14, 0x0A7E07);
    return f;
}
const TextFormat& SmartText::nameOfflineFormatKorean()
{
    static const TextFormat f = make(F::Korean, 14, 0xD84315);
    return f;
}
const TextFormat& SmartText::privateFormatKorean()
{
    static const TextFormat f = make(F::Korean, 14, 0x7E2F7D);
    return f;
}
const TextFormat& SmartText::systemFormatKorean()
{
    static const TextFormat f = make(F::Korean, 14, Settings::TEXT_COL_SYSTEM, 0.5);
    return f;
}
// The one twin whose colour differs from that of its plain format.
const TextFormat& SmartText::linkFormatKorean()
{
    static const TextFormat f = make(F::Korean, 14, 0x428BCA);
    return f;
}
const TextFormat& SmartText::senderFormat()
{
    static const TextFormat f = make(F::Regular, 12, 0x000000, 0.5);
    return f;
}
const TextFormat& SmartText::senderFormatSystem()
{
    static const TextFormat f = make(F::Regular, 14, 0x000000, 0.5);
    return f;
}

// Compares by value, so a copy of a format finds its twin as well. A format without a twin, such
// as the sender formats, comes back unchanged; the result may then refer to the argument itself,
// which has to outlive it.
const TextFormat& SmartText::koreanTwin(const TextFormat& format)
{
    const std::pair<const TextFormat*, const TextFormat*> twins[] = {
        {&baseFormat(), &baseFormatKorean()},
        {&nameOnlineFormat(), &nameOnlineFormatKorean()},
        {&nameOfflineFormat(), &nameOfflineFormatKorean()},
        {&privateFormat(), &privateFormatKorean()},
        {&systemFormat(), &systemFormatKorean()},
        {&linkFormat(), &linkFormatKorean()},
    };
    for (const auto& [plain, korean] : twins)
        if (format == *plain)
            return *korean;
    return format;
}

// Gives a null picture when there is no heart for the level; addUserNick() then still reserves the
// heart's box.
QImage SmartText::heartSource(int level)
{
    const QImage* heart = Hart::getHartSource(level);
    return heart ? *heart : QImage();
}

// Pixels per logical unit. A zero, negative or non-finite setting counts as 1, because sizes are
// divided by this as well as multiplied.
double SmartText::scale()
{
    const double s = Settings::SCALE_N.get();
    return s > 0 && std::isfinite(s) ? s : 1;
}

SmartText::SmartText(QQuickItem* parent)
    : QQuickItem(parent), m_rtl(LumoPreloader::direction() == QStringLiteral("rtl"))
{
    // Without this flag the scene graph does not call updatePaintNode().
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
}

// Defaulted below Laid's definition, since deleting a Laid needs the complete type.
SmartText::~SmartText() = default;

// Lays nothing out: the lines on show keep the elements they were built from until render()
// rebuilds.
void SmartText::setElementsVector(QList<ElementPtr> elements)
{
    m_elements = std::move(elements);
}

// Counts wrapped lines, not breaks in the text, and is 0 before the first render().
int SmartText::lineCount() const
{
    return m_laid ? m_laid->layout()->lineCount() : 0;
}

// Reads the elements of the last rebuild, not those added since, with their text as it was given.
// Pictures add nothing, while the invisible separators after names are included.
QString SmartText::rawText() const
{
    if (!m_laid)
        return {};
    QString out;
    for (const ElementPtr& e : m_laid->shown)
        if (e->kind == Element::Kind::Text)
            out += e->text;
    return out;
}

// Type 2 is a system line and 3 a private one; other values get the base format.
const TextFormat& SmartText::kindFormat(bool korean) const
{
    const TextFormat& f = m_type == 2   ? systemFormat()
                          : m_type == 3 ? privateFormat()
                                        : baseFormat();
    return korean ? koreanTwin(f) : f;
}

// Hands the element back so that the caller can still change it, as addPresent() does when its
// picture arrives.
SmartText::ElementPtr SmartText::append(ElementPtr element)
{
    m_elements.append(element);
    return element;
}

// A given format is used as it stands; only the default one depends on whether the text holds
// Korean.
void SmartText::addText(const QString& text, std::optional<TextFormat> format)
{
    auto e = std::make_shared<Element>();
    e->text = text;
    e->format = format ? *format : kindFormat(scripts::hasKorean(text));
    append(std::move(e));
}

// The step counts from the line's own fontSize, so a negative one makes the icon smaller than the
// text.
void SmartText::addFontelloIcon(const QString& glyph, quint32 color, int sizeStep)
{
    auto e = std::make_shared<Element>();
    e->text = glyph;
    e->format = make(F::Icon, fontSize + sizeStep, color);
    append(std::move(e));
}

// The box is the room taken in the line and drawRect the place of the picture relative to it, both
// in logical units. Without them the picture's own size counts, its pixels over the scale: 40 by
// 30 pixels at scale 2 take 20 by 15. A box height of 0 or less means the drawn height.
SmartText::ElementPtr SmartText::addGraphic(const QImage& picture, std::optional<QSizeF> box,
                                            std::optional<QRectF> drawRect)
{
    auto e = std::make_shared<Element>();
    e->kind = Element::Kind::Picture;
    e->format = baseFormat();
    e->picture = picture;
    const QSizeF own = QSizeF(picture.size()) / scale();
    const QSizeF drawn = drawRect ? drawRect->size() : own;
    if (box)
        e->box = QSizeF(box->width(), box->height() > 0 ? box->height() : drawn.height());
    else
        e->box = drawn;
    e->drawRect = drawRect ? *drawRect : QRectF(QPointF(), drawn);
    return append(std::move(e));
}

SmartText::ElementPtr SmartText::addGraphicLink(const QImage& picture, Action onClick,
                                                std::optional<QSizeF> box)
{
    ElementPtr e = addGraphic(picture, box);
    // The same fallback as in addLink(): an empty action is replaced by one that does nothing.
    e->action = onClick ? std::move(onClick) : Action([] {});
    m_onlyAction = e->action;
    return e;
}

SmartText::ElementPtr SmartText::addLink(const QString& text, Action onClickCallback,
                                         std::optional<TextFormat> format, bool userNick)
{
    auto e = std::make_shared<Element>();
    e->text = text;
    e->format = format ? *format : (scripts::hasKorean(text) ? linkFormatKorean() : linkFormat());
    // A link is active even when its owner gave no action: a tap on it must not fall through.
    e->action = onClickCallback ? std::move(onClickCallback) : Action([] {});
    if (userNick)
        ++m_linkCount;
    m_onlyAction = e->action;
    return append(std::move(e));
}

// Adds up to three elements: the heart, the name as a link that opens the user's menu, and an
// unseen separator. A null user adds nothing.
void SmartText::addUserNick(const UserPtr& user, bool isHeart, std::optional<TextFormat> format)
{
    if (!user)
        return;
    if (isHeart) {
        const QImage heart = heartSource(user->lvl());
        // The heart is 20 wide over a box of 19: it is drawn from -1 to 19, or from 1 to 21 in a
        // right-to-left line.
        const double dx = m_rtl ? 1 : -1;
        addGraphic(heart, QSizeF(19, 18), QRectF(dx, 5, 20, 18));
        m_haveHart = true;
    }
    const QString name = user->name();
    TextFormat f;
    if (format)
        f = *format;
    else {
        // The colour is chosen when the name is added; a later change of the user's status does
        // not alter this element.
        f = user->online() ? nameOnlineFormat() : nameOfflineFormat();
        if (scripts::hasKorean(name))
            f = koreanTwin(f);
    }
    // The action captures the id alone, so a line on show does not keep the user object alive.
    const QString uid = user->iid();
    addLink(
        name, [uid] { PopUper::showUserMenu(uid); }, f, true);
    // Keeps the name's script from running into what follows it.
    if (m_rtl)
        addText(QStringLiteral("\u0661"), invisibleFormat());
    else if (scripts::hasArabic(name))
        addText(QStringLiteral("i"), invisibleFormat());
}

namespace {

void openCard(const CardPtr& card)
{
    if (!card)
        return;
    auto* dialog = new PopUpCardInfo;
    dialog->setCard(card);
    PopUper::show(dialog);
}

} // namespace

// The text comes from the base strings by the card's type, card_3 for type 3. When there is none
// the link is empty, takes no characters and gets no region to tap.
void SmartText::addCard(const CardPtr& card)
{
    if (!card)
        return;
    const QString text =
        StringStore::instance()
            .getString(StringStore::BASE, QStringLiteral("card_") + QString::number(card->type))
            .value_or(QString());
    // The action shares the card, so the card lives at least as long as its link.
    addLink(text, [card] { openCard(card); });
}

void SmartText::addCardIcon(const CardIcon& icon)
{
    if (icon.bitmapData.isNull() || icon.bitmapData.height() <= 0)
        return;
    const QImage scaled = scaledToHeight(icon.bitmapData, STICKER_HEIGHT);
    // The blur is rounded to whole pixels for the image work and divided by the scale again for
    // drawRect: at scale 1.5 it is 24 pixels, and the glow starts at -16 units.
    const int blur = int(std::lround(16 * scale()));
    const QImage glow = glowing(scaled, blur);
    const double s = scale();
    // Only the bare picture counts as room in the line; the glow spills over the neighbours.
    const QSizeF box(scaled.width() / s, scaled.height() / s);
    auto e = std::make_shared<Element>();
    e->kind = Element::Kind::Picture;
    e->format = baseFormat();
    e->picture = glow;
    e->box = box;
    e->drawRect = QRectF(-blur / s, -blur / s, glow.width() / s, glow.height() / s);
    const CardPtr card = icon.info;
    e->action = [card] { openCard(card); };
    m_onlyAction = e->action;
    append(std::move(e));
}

void SmartText::addPresent(const PresentModel& gift)
{
    // A transparent picture holds the place, and the link works, before the real one has loaded.
    QImage blank(44, 44, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    ElementPtr e = addGraphicLink(blank, gift.onClick, QSizeF(44, 44));
    // The blank's own size would be its pixels over the scale, 22 units at scale 2, so the drawing
    // area is set to the whole box.
    e->drawRect = QRectF(0, 0, 44, 44);
    // The id comes from the server: it stays one path segment.
    const QString url = Settings::IMG_URL.get() + QStringLiteral("/presents/big/") +
                        Settings::RESOLUTION.get() + QStringLiteral("/") +
                        QString::fromLatin1(QUrl::toPercentEncoding(gift.presentId)) +
                        QStringLiteral(".png");
    // Weak pointers, so a load in progress keeps neither the element nor the line alive; a picture
    // that comes too late is dropped.
    std::weak_ptr<Element> weak = e;
    QPointer<SmartText> self(this);
    BitmapLoaderManager::load(url, [weak, self](const QImage& picture, const QString&) {
        const ElementPtr el = weak.lock();
        if (!el || picture.isNull())
            return;
        el->picture = picture; // the box is reserved: no new layout
        // The laid-out list shares this element, so a repaint is enough to show the picture.
        if (self)
            self->changed();
    });
}

// Splits the base at each % and replaces the pieces that are keys in values: "Hi %user%!" gives
// "Hi ", "user" and "!", and the middle one becomes a name link. A piece is looked up wherever it
// stands, so plain text between two signs must not equal a key. The format applies to plain text;
// links and names bring their own.
void SmartText::addSmartText(const QString& base, const QVariantMap& values,
                             std::optional<TextFormat> format, bool systemNicks)
{
    const std::optional<TextFormat> nickFormat =
        systemNicks ? std::optional<TextFormat>(senderFormatSystem()) : std::nullopt;
    for (const QString& piece : base.split(u'%')) {
        const auto it = values.constFind(piece);
        if (it == values.cend()) {
            addText(piece, format);
            continue;
        }
        const QVariant& v = *it;
        const QMetaType t = v.metaType();
        // Types are matched exactly. A null user, card pointer or picture fails its test and falls
        // through to the last branch, which shows the key itself.
        if (t == QMetaType::fromType<UserPtr>() && v.value<UserPtr>()) {
            addUserNick(v.value<UserPtr>(), true, nickFormat);
        } else if (t == QMetaType::fromType<UserLinkModel>() && v.value<UserLinkModel>().user) {
            const UserLinkModel m = v.value<UserLinkModel>();
            // In a system line the system nick format goes before the one in the model.
            addUserNick(m.user, m.heart, systemNicks ? senderFormatSystem() : m.format);
        } else if (t == QMetaType::fromType<LinkModel>()) {
            const LinkModel m = v.value<LinkModel>();
            if (!m.icon.isEmpty()) {
                // The icon is an element without an action; the link is the text after it, with a
                // space in front.
                addFontelloIcon(m.icon, (m.format ? *m.format : linkFormat()).color, m.upSize);
                addLink(QStringLiteral(" ") + m.text, m.onClick, m.format);
            } else {
                addLink(m.text, m.onClick, m.format);
            }
        } else if (t == QMetaType::fromType<CardIcon>()) {
            addCardIcon(v.value<CardIcon>());
        } else if (t == QMetaType::fromType<CardPtr>() && v.value<CardPtr>()) {
            addCard(v.value<CardPtr>());
        } else if (t == QMetaType::fromType<CardModel>()) {
            // Copied into shared ownership, because the link's action needs the card after this
            // call has returned.
            addCard(std::make_shared<const CardModel>(v.value<CardModel>()));
        } else if (t == QMetaType::fromType<QString>()) {
            addText(v.toString(), format);
        } else if (t == QMetaType::fromType<PresentModel>()) {
            addPresent(v.value<PresentModel>());
        } else if (t == QMetaType::fromType<QImage>() && !v.value<QImage>().isNull()) {
            const QImage picture = v.value<QImage>();
            const QSizeF own = QSizeF(picture.size()) / scale();
            // Drawn 4 units below its box's top, while the box keeps the picture's own size.
            addGraphic(picture, std::nullopt, QRectF(QPointF(0, 4), own));
        } else if (t == QMetaType::fromType<BitmapLinkModel>() &&
                   !v.value<BitmapLinkModel>().icon.isNull()) {
            const BitmapLinkModel m = v.value<BitmapLinkModel>();
            const QImage scaled = scaledToHeight(m.icon, PRESENT_HEIGHT);
            addGraphicLink(scaled, m.onClick);
        } else {
            addText(piece, format);
        }
    }
}

// Builds a fresh Laid from the current elements and puts it in place when it is complete. It makes
// no lines, so layoutLines() has to follow before the item is painted or hit-tested.
void SmartText::rebuild()
{
    auto laid = std::make_unique<Laid>();
    laid->shown = m_elements;
    laid->doc = std::make_unique<QTextDocument>();
    laid->doc->setUndoRedoEnabled(false);
    laid->doc->setDocumentMargin(0);
    auto* manual = new ManualLayout(laid->doc.get());
    // Set before any text goes in, so the insertions do not pass through a default layout.
    laid->doc->setDocumentLayout(manual);
    laid->objects = std::make_unique<SmartTextObjects>(&laid->shown);
    manual->registerHandler(kPictureObject, laid->objects.get());

    const TextFormat& group = m_type == 2 ? systemFormat() : baseFormat();
    laid->doc->setDefaultFont(group.font());
    QTextCursor c(laid->doc.get());
    QTextBlockFormat block;
    block.setLayoutDirection(m_rtl ? Qt::RightToLeft : Qt::LeftToRight);
    c.setBlockFormat(block);
    c.setBlockCharFormat(group.charFormat());
    laid->ranges.reserve(m_elements.size());
    for (qsizetype i = 0; i < laid->shown.size(); ++i) {
        const Element& e = *laid->shown.at(i);
        const int start = c.position();
        if (e.kind == Element::Kind::Picture) {
            QTextCharFormat f = e.format.charFormat();
            f.setObjectType(kPictureObject);
            // The character carries just the index. The element is looked up when it is drawn, so
            // an image exchanged later shows at the next paint.
            f.setProperty(kElementIndex, int(i));
            c.insertText(QString(QChar::ObjectReplacementCharacter), f);
        } else if (!e.text.isEmpty()) {
            c.insertText(forLayout(e.text), e.format.charFormat());
        }
        // Empty elements get a range too, from a position to itself, which keeps ranges in step
        // with shown.
        laid->ranges.append({start, c.position()});
    }
    QTextOption option;
    option.setTextDirection(m_rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Lines sit at the paragraph's start whatever script a line holds.
    option.setAlignment((m_rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    laid->layout()->setTextOption(option);
    m_laid = std::move(laid);
}

// Breaks the built paragraph at the given width, then derives the item's size, its hit area and
// the regions of active elements. y runs along the baselines: it starts at -8 units and each line
// adds its height, cut to a whole number, plus 6 units. With an ascent of 13 and a descent of 4 at
// scale 1, the baselines lie at 15 and 38.
void SmartText::layoutLines(int width)
{
    const double s = scale();
    QTextLayout* layout = m_laid->layout();
    // A width of 0 or less is raised to 1, so breaking has a usable width.
    const double lineWidth = std::max(1, width);
    double y = -8 * s;
    double widest = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        y += std::trunc(line.ascent() + line.descent()) + 6 * s;
        // setPosition() takes the top of the line, so the ascent comes off the baseline again.
        line.setPosition(QPointF(0, y - line.ascent()));
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    // With 300 offered and 120 used, a right-to-left line gets the offset -180, and its right edge
    // at 300 lands on 120.
    const int w = int(widest);
    // Right-to-left lines sit at the right of the offered width; the item is as wide as the
    // widest of them, so they move left by what is left over.
    m_laid->offsetX = m_rtl ? w - lineWidth : 0;

    // Regions name their lines by number, so they hold for one layout only and start afresh.
    m_regions.clear();
    QRectF bounds;
    const int lines = layout->lineCount();
    for (int li = 0; li < lines; ++li) {
        const QTextLine line = layout->lineAt(li);
        // The natural rectangle leaves the alignment out; right-to-left lines end at the width.
        QRectF natural = line.naturalTextRect();
        natural.moveLeft(m_laid->offsetX + (m_rtl ? lineWidth - natural.width() : 0));
        bounds = bounds.isNull() ? natural : bounds.united(natural);
        const int ls = line.textStart();
        const int le = ls + line.textLength();
        for (qsizetype i = 0; i < m_laid->shown.size(); ++i) {
            const ElementPtr& e = m_laid->shown.at(i);
            if (!e->active())
                continue;
            const auto [a, b] = m_laid->ranges.at(i);
            // An element that wraps gets a region on each line it touches: characters 10 to 25,
            // with the line ending at 18, give 10 to 18 here and 18 to 25 on the next.
            const int from = std::max(a, ls);
            const int to = std::min(b, le);
            if (from >= to)
                continue;
            double x0 = line.cursorToX(from);
            double x1 = x0;
            // Each caret position is measured, because in text of mixed direction the ends of a
            // range need not be its outermost points.
            for (int p = from + 1; p <= to; ++p) {
                const double x = line.cursorToX(p);
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
            // Stored relative to the line; the users of the regions add the line's position and
            // offsetX.
            m_regions.append({li, QRectF(x0, 0, x1 - x0, line.height()), e});
        }
    }
    // The height ends at the last baseline, so descents hang below the item; the hit area and the
    // paint margin make room for them.
    m_height = lines ? int(y) : int(-8 * s);
    m_hitArea = lines ? bounds.adjusted(-4 * s, -4 * s, 4 * s, 4 * s) : QRectF();
    // Without lines m_height is negative and render() returns it so, but the item itself is not
    // made smaller than 0.
    setSize(QSizeF(w, std::max(0, m_height)));
}

// Returns the height at this width and does no more work than needed: the same width gives the
// stored height, a new width breaks the existing document anew, and force or the re-render mark
// rebuilds it from the elements. Adding elements does not set the mark, so after that a caller at
// an unchanged width has to pass force.
int SmartText::render(int width, bool force)
{
    if (m_laid && width == m_contentWidth && !force && !m_isNeedReRender)
        return m_height;
    m_contentWidth = width;
    // Cleared as it is read, so one mark leads to one rebuild.
    const bool marked = std::exchange(m_isNeedReRender, false);
    if (!m_laid || force || marked)
        rebuild();
    layoutLines(width);
    changed();
    return m_height;
}

// Takes a point in item coordinates and returns the first region that holds it, each widened by 8
// units on all sides. Where widened boxes overlap, the earlier line wins, and within a line the
// earlier element.
SmartText::ElementPtr SmartText::getElementUnderMouse(const QPointF& pos) const
{
    if (!m_laid)
        return nullptr;
    const double widen = 8 * scale();
    const QTextLayout* layout = m_laid->layout();
    for (const Region& r : m_regions) {
        const QTextLine line = layout->lineAt(r.line);
        const QRectF box(m_laid->offsetX + line.x() + r.rect.x(), line.y() + r.rect.y(),
                         r.rect.width(), r.rect.height());
        if (box.adjusted(-widen, -widen, widen, widen).contains(pos))
            return r.element;
    }
    return nullptr;
}

// More than a test: it runs the stored action and returns true, or returns false and has done
// nothing.
bool SmartText::isOneAction()
{
    if (m_linkCount != 1 || !m_onlyAction)
        return false;
    const Action action = m_onlyAction; // the action may drop the line
    action();
    return true;
}

// Qt asks this in place of the item's rectangle when it delivers pointer events. The area is the
// lines' natural extent plus 4 units on each side, so the descents below the item's height can be
// tapped; with no lines nothing hits.
bool SmartText::contains(const QPointF& point) const
{
    return m_hitArea.contains(point);
}

// Draws in item coordinates. The layout paints the text and calls SmartTextObjects for the
// pictures; the underline of the highlighted link comes last, once for each line the link touches.
void SmartText::paintContent(QPainter& p) const
{
    if (!m_laid)
        return;
    QTextLayout* layout = m_laid->layout();
    layout->draw(&p, QPointF(m_laid->offsetX, 0));
    if (!m_overElement || m_overElement->kind != Element::Kind::Text)
        return;
    // The pressed link is underlined in its own colour.
    QPen pen(m_overElement->format.qcolor());
    pen.setWidthF(1);
    p.setPen(pen);
    for (const Region& r : m_regions) {
        if (r.element != m_overElement)
            continue;
        const QTextLine line = layout->lineAt(r.line);
        // From the region's bottom up by the descent to the baseline, then 1.5 pixels down; a
        // shifted baseline moves the underline with it.
        const double y = line.y() + r.rect.bottom() -
                         m_overElement->format.baselineShift * scale() - line.descent() + 1.5;
        const double x = m_laid->offsetX + line.x();
        p.drawLine(QPointF(x + r.rect.left(), y), QPointF(x + r.rect.right(), y));
    }
}

// Paints the line into an image larger than the item and reports where its corner belongs. An item
// of 100 by 40 with a hit area from (-4, -4) to (104, 48) gives, at scale 1, an area from (-24,
// -24) to (124, 68). That is 148 by 92, or 296 by 184 pixels at a ratio of 2, with the origin at
// (-24, -24).
QImage SmartText::toImage(qreal dpr, QPointF* origin) const
{
    const double margin = kPaintMargin * scale();
    QRectF area(0, 0, std::max<qreal>(1, width()), std::max<qreal>(1, height()));
    if (m_laid)
        area = area.united(m_hitArea);
    area.adjust(-margin, -margin, margin, margin);
    const QRect px = area.toAlignedRect();
    QImage img(px.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set on the image, the painter goes on working in item units.
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Brings the area's corner, which lies left of and above the item, to the image's corner.
    p.translate(-px.topLeft());
    paintContent(p);
    p.end();
    if (origin)
        *origin = px.topLeft();
    return img;
}

// Marks the image stale and asks for a frame. Painting waits for updatePaintNode(), so several
// changes before a frame cost one repaint.
void SmartText::changed()
{
    m_imageDirty = true;
    update();
}

// Called while the scene graph synchronises and the GUI thread waits, so the item's state can be
// read here. old is the node returned the last time, or null.
QSGNode* SmartText::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(old);
    // Returning null leaves the old node to us, so it is deleted first.
    if (!m_laid || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // The node then deletes its texture when a new one is set or when it goes itself, so
        // repaints do not pile textures up.
        node->setOwnsTexture(true);
        // A new node has no texture yet, even when the last image was up to date.
        m_imageDirty = true;
    }
    if (m_imageDirty) {
        QPointF origin;
        const qreal dpr = window()->effectiveDevicePixelRatio();
        const QImage img = toImage(dpr, &origin);
        node->setTexture(window()->createTextureFromImage(img));
        // Pixels over the ratio give item units again, and the origin puts the margin outside the
        // item's edges.
        node->setRect(QRectF(origin, QSizeF(img.size()) / dpr));
        node->setFiltering(QSGTexture::Linear);
        m_imageDirty = false;
    }
    return node;
}

// Hover moves call this again and again, so an unchanged element costs no repaint.
void SmartText::setOver(const ElementPtr& element)
{
    if (element == m_overElement)
        return;
    m_overElement = element;
    changed();
}

void SmartText::mousePressEvent(QMouseEvent* event)
{
    const ElementPtr e = getElementUnderMouse(event->position());
    if (!e) {
        // Taps on the line's blank space belong to its container.
        event->ignore();
        return;
    }
    // The pressed element stays in m_overElement until the release, and accepting the press makes
    // this item the one that gets the release.
    setOver(e);
    event->accept();
}

// A tap counts only when it ends on the element it began on; sliding off and letting go does
// nothing.
void SmartText::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken out before the action runs, so the highlight is gone whatever the action does.
    const ElementPtr pressed = std::exchange(m_overElement, nullptr);
    changed();
    if (pressed && getElementUnderMouse(event->position()) == pressed && pressed->action) {
        // This copy and pressed are locals, so the action may drop the line; after it only the
        // event is touched.
        const Action action = pressed->action;
        action();
    }
    event->accept();
}

// Another item, such as a scrolling view, can take the grab over. No release comes then, so the
// highlight is cleared here.
void SmartText::mouseUngrabEvent()
{
    setOver(nullptr);
}

// Qt sends hover events only to items that accept them, so without this call the two handlers
// below stay idle.
void SmartText::setUnderlineOnHover(bool on)
{
    m_hoverUnderline = on;
    setAcceptHoverEvents(on);
}

// Shares the highlight with the press. Moving onto a picture or blank space clears it, as only
// text is underlined.
void SmartText::hoverMoveEvent(QHoverEvent* event)
{
    const ElementPtr e = getElementUnderMouse(event->position());
    setOver(e && e->kind == Element::Kind::Text ? e : nullptr);
}

void SmartText::hoverLeaveEvent(QHoverEvent*)
{
    setOver(nullptr);
}

} // namespace lumo

#include "SmartText.moc"
