/*
 * Builds, shows and takes down a popup column of text rows that stand in for icon buttons, and
 * adds a small hover-sensitive action item. showButtons() fills the menu, present() puts it over
 * the application item and starts the fade, and the static remove() ends it. A file-wide slot
 * holds the presented menu, which is how remove() finds it without a pointer. A click on a row
 * closes the menu and is then passed to the original button, while a click elsewhere lands on a
 * catcher one step below the menu in z.
 */
#include "module/ui/dropdown/DropDownMenu.h"

#include "module/lang/Str.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/ShellServices.h"
#include "module/ui/UiMetrics.h"
#include "module/ui/buttons/IconButtons.h"

#include <algorithm>

#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace lumo {

namespace {

// The QPointer clears itself when the menu is destroyed some other way than through remove(), so
// the slot then reads null and does not dangle.
QPointer<DropDownMenu>& openSlot()
{
    static QPointer<DropDownMenu> menu;
    return menu;
}

constexpr double kSpacer = 8;

// Lies over the whole application object just under the open menu: a press anywhere outside
// the rows lands here instead of on the control beneath, and its release closes the menu.
class ClickCatcher : public QQuickItem {
public:
    explicit ClickCatcher(QQuickItem* app) : QQuickItem(app)
    {
        // Takes all buttons, since a right or middle press left out here would pass through to the
        // control beneath.
        setAcceptedMouseButtons(Qt::AllButtons);
        setZ(DropDownMenu::kDepth - 1);
        follow();
        // A child item keeps its size when its parent is resized, so without these connections a
        // window made larger would have a strip the catcher does not cover.
        connect(app, &QQuickItem::widthChanged, this, [this] { follow(); });
        connect(app, &QQuickItem::heightChanged, this, [this] { follow(); });
    }

protected:
    // Accepting the press makes this item the mouse grabber, which is what brings the matching
    // release here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        DropDownMenu::remove();
    }

private:
    void follow()
    {
        if (parentItem())
            setSize(parentItem()->size());
    }
};

} // namespace

// ---- MenuLabel

MenuLabel::MenuLabel(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    UiMetrics::ensureFonts();
    setAntialiasing(true);
    measure();
}

QFont MenuLabel::font() const
{
    QFont f(UiMetrics::instance()->textFont());
    // The cut to int rounds down: a scale of 1.25 gives 17.5 and so a font of 17 pixels.
    f.setPixelSize(int(14 * shell::scale()));
    f.setUnderline(m_underline);
    return f;
}

void MenuLabel::setText(const QString& t)
{
    if (m_text == t)
        return;
    m_text = t;
    measure();
    update();
    emit lookChanged();
}

void MenuLabel::setUnderline(bool on)
{
    if (m_underline == on)
        return;
    m_underline = on;
    // An underline changes neither the advance nor the line height, so a repaint is enough and the
    // row does not shift under the pointer.
    update();
    emit lookChanged();
}

void MenuLabel::measure()
{
    const QFontMetricsF m(font());
    // Rounded up so that a fractional advance is not clipped: 80.2 becomes 81.
    setImplicitSize(std::ceil(m.horizontalAdvance(m_text)), std::ceil(m.height()));
    // layoutRow() reads the label's actual width and height, so these are set outright along with
    // the implicit size.
    setSize(QSizeF(implicitWidth(), implicitHeight()));
}

void MenuLabel::paint(QPainter* painter)
{
    painter->setFont(font());
    painter->setPen(QColor(0x21, 0x21, 0x21));
    const Qt::Alignment align =
        Qt::AlignVCenter | (m_text.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
    painter->drawText(boundingRect(), int(align), m_text);
}

// ---- MenuFade

MenuFade::~MenuFade()
{
    // The step captures this object, so it has to leave the ticker before the object is gone.
    if (m_step)
        FrameTicker::instance().remove(m_step);
}

void MenuFade::play()
{
    if (!m_target)
        return;
    m_done = 0;
    m_target->setOpacity(m_from);
    // A call during a running fade has already reset the count and the opacity, so the registered
    // step simply starts over. Adding a second one would advance the count twice per frame.
    if (m_step)
        return;
    m_step = FrameTicker::instance().add(this, [this] {
        ++m_done;
        // With 10 frames the first tick gives 0.1 and the tenth gives 1. The lower bound of 1
        // keeps a frame count of 0 from dividing by zero; the fade then ends on its first tick.
        const double p = std::min(1.0, double(m_done) / std::max(1, m_frames));
        if (m_target)
            m_target->setOpacity(m_from + (m_to - m_from) * p);
        // Ends as well when the target was destroyed midway. Setting m_step back to 0 is what lets
        // a later play() register a new step.
        if (p >= 1 || !m_target) {
            FrameTicker::instance().remove(m_step);
            m_step = 0;
        }
    });
}

// ---- DropDownMenuButton

DropDownMenuButton::DropDownMenuButton(QQuickItem* parent) : HGroupFilled(parent)
{
    // The whole row takes the pointer; its parts take none, so the row is always the target.
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setCursor(QCursor(Qt::PointingHandCursor));
    m_icon = new FontelloButton(this);
    m_icon->setAcceptedMouseButtons(Qt::NoButton);
    m_icon->setFontSize(20);
    m_icon->setColor(QColor(0x61, 0x61, 0x61));
    m_label = new MenuLabel(this);
    connect(m_icon, &QQuickItem::implicitWidthChanged, this, &DropDownMenuButton::layoutRow);
    connect(m_icon, &QQuickItem::implicitHeightChanged, this, &DropDownMenuButton::layoutRow);
    layoutRow();
}

void DropDownMenuButton::setText(const QString& t)
{
    if (m_text == t)
        return;
    m_text = t;
    m_label->setText(t);
    layoutRow();
    emit textChanged();
}

void DropDownMenuButton::setFontelloButton(FontelloButton* b)
{
    if (m_button == b)
        return;
    m_button = b;
    // The glyph is copied once, here; a later change of the button's own text does not reach the
    // row.
    m_icon->setText(b ? b->text() : QString());
    emit fontelloButtonChanged();
}

// Works out the preferred size first and then the positions. At scale 1, a 20 by 20 icon and a
// label 100 wide and 17 high give a width of 16 + 20 + 24 + 100 + 16 = 176 and a height of 12 + 20
// + 12 = 44.
void DropDownMenuButton::layoutRow()
{
    const double s = shell::scale();
    const double gap = 24 * s, left = 16 * s, top = 12 * s, bottom = 12 * s;
    const QSizeF icon(std::max(m_icon->implicitWidth(), 20 * s),
                      std::max(m_icon->implicitHeight(), 20 * s));
    m_icon->setSize(icon);
    const double inner = std::max(icon.height(), m_label->height());
    // The far end keeps the leading padding too, so long labels do not touch the edge.
    setImplicitSize(left + icon.width() + gap + m_label->width() + left, top + inner + bottom);
    // Falls back on the preferred height while the row has none: a height of 0 would put the
    // centre line at 0, on the top edge.
    const double h = height() > 0 ? height() : implicitHeight();
    const double cy = top + (h - top - bottom) / 2;
    // An Arabic or Hebrew label reads from the right: the icon leads on that side.
    if (m_text.isRightToLeft()) {
        m_icon->setPosition(QPointF(width() - left - icon.width(), cy - icon.height() / 2));
        m_label->setPosition(
            QPointF(m_icon->x() - gap - m_label->width(), cy - m_label->height() / 2));
    } else {
        m_icon->setPosition(QPointF(left, cy - icon.height() / 2));
        m_label->setPosition(QPointF(left + icon.width() + gap, cy - m_label->height() / 2));
    }
}

void DropDownMenuButton::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    HGroupFilled::geometryChange(newGeometry, oldGeometry);
    // A right-to-left row is placed from its far edge, so it must be laid out again when the
    // column widens it. Plain moves are left out, as positions inside the row do not depend on
    // them.
    if (newGeometry.size() != oldGeometry.size() && m_label)
        layoutRow();
}

void DropDownMenuButton::mousePressEvent(QMouseEvent* event)
{
    // Without accepting the press the row would not receive the release, which is where the click
    // is decided.
    event->accept();
}

void DropDownMenuButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the row and let go elsewhere does nothing: the menu stays open and the
    // button is not clicked.
    if (!contains(event->position()))
        return;
    // As with a tap anywhere, the menu closes first (the row goes later, with it); then the
    // button acts as if it were tapped itself.
    QPointer<FontelloButton> button = m_button;
    if (remove)
        remove();
    // Closing the menu runs the listeners of closed(), which may destroy the button, so the
    // guarded copy is tested only now.
    if (button)
        emit button->clicked();
}

void DropDownMenuButton::hoverEnterEvent(QHoverEvent* event)
{
    m_label->setUnderline(true);
    event->accept();
}

void DropDownMenuButton::hoverLeaveEvent(QHoverEvent* event)
{
    m_label->setUnderline(false);
    event->accept();
}

// ---- DropDownMenu

DropDownMenu::DropDownMenu(QQuickItem* parent) : VGroupFilled(parent)
{
    setAllRadius(2);
    setColor(0xFAFAFA);
    m_fade = new MenuFade(this);
    m_fade->setTarget(this);
    layoutColumn();
}

DropDownMenu::~DropDownMenu()
{
    // The catcher is a child of the application item and not of the menu, so it would outlive the
    // menu and go on swallowing clicks. After remove() the pointer is null and this does nothing.
    delete m_catcher;
}

void DropDownMenu::setRight(double r)
{
    if (m_right == r)
        return;
    m_right = r;
    place();
    emit rightChanged();
}

QString DropDownMenu::keyForGlyph(const QString& glyph)
{
    static const QHash<QChar, QString> keys{
        {QChar(0xE849), QStringLiteral("switch_camera_button")},
        {QChar(0xE871), QStringLiteral("report_button")},
        {QChar(0xE852), QStringLiteral("add_effect_button")},
        {QChar(0xE821), QStringLiteral("call")},
        {QChar(0xE86B), QStringLiteral("disable_the_interlocutor")},
        {QChar(0xE846), QStringLiteral("allow_calls_button")},
        {QChar(0xE845), QStringLiteral("block_calls_button")},
        {QChar(0xE82F), QStringLiteral("unmute_button")},
        {QChar(0xE830), QStringLiteral("mute_button")},
        {QChar(0xE87F), QStringLiteral("share_broadcast")},
    };
    // The table is keyed by a single UTF-16 unit, so empty or longer text has no key. An unlisted
    // glyph also yields an empty string, and showButtons() then makes a row with an icon but no
    // text.
    if (glyph.size() != 1)
        return {};
    return keys.value(glyph.at(0));
}

void DropDownMenu::showButtons(const QList<FontelloButton*>& buttons)
{
    // Detaching takes the old rows out of childItems() at once, although their deletion waits for
    // the event loop; otherwise layoutColumn() would still stack them above the new ones. The fade
    // is a plain QObject and is not among these children.
    const QList<QQuickItem*> old = childItems();
    for (QQuickItem* c : old) {
        c->setParentItem(nullptr);
        c->deleteLater();
    }
    auto spacer = [this] {
        auto* r = new QQuickItem(this);
        r->setHeight(kSpacer * shell::scale());
        r->setImplicitHeight(r->height());
    };
    spacer();
    for (FontelloButton* b : buttons) {
        // A button out of the bar's layout gets no row.
        if (!b || !b->isVisible())
            continue;
        auto* row = new DropDownMenuButton(this);
        // A row that grows later, for instance when its icon changes size, can widen the whole
        // column.
        connect(row, &QQuickItem::implicitWidthChanged, this, &DropDownMenu::layoutColumn);
        row->setFontelloButton(b);
        row->remove = [] { DropDownMenu::remove(); };
        const QString key = keyForGlyph(b->text());
        if (!key.isEmpty())
            row->setText(Str::getBase(key));
    }
    spacer();
    skinRows();
    // Lets catchClicks() work from now on. If the menu already has a parent the catcher is made
    // just below; if not, itemChange() makes it when present() sets one.
    m_listening = true;
    if (parentItem())
        catchClicks(parentItem());
    layoutColumn();
}

QList<DropDownMenuButton*> DropDownMenu::rows() const
{
    QList<DropDownMenuButton*> out;
    for (QQuickItem* c : childItems())
        if (auto* row = qobject_cast<DropDownMenuButton*>(c))
            out << row;
    return out;
}

void DropDownMenu::layoutColumn()
{
    double w = m_minWidth * shell::scale();
    // The widest child decides for all. At scale 1, rows of 176 and 230 against the minimum of 182
    // make every child 230 wide; with two rows 44 high and the two spacers the column is 8 + 44 +
    // 44 + 8 = 104 high.
    for (QQuickItem* c : childItems())
        w = std::max(w, c->implicitWidth());
    double y = 0;
    for (QQuickItem* c : childItems()) {
        c->setPosition(QPointF(0, y));
        c->setWidth(w);
        if (c->implicitHeight() > 0)
            c->setHeight(c->implicitHeight());
        y += c->height();
    }
    setImplicitSize(w, y);
    setSize(QSizeF(w, y));
    place();
}

// Keeps the right edge m_right scaled units inside the parent's: at scale 1, a parent 1000 wide, a
// menu of 182 and a right of 10 give x = 808. It depends on the menu's width, so layoutColumn()
// calls it after sizing.
void DropDownMenu::place()
{
    if (parentItem())
        setX(parentItem()->width() - m_right * shell::scale() - width());
}

void DropDownMenu::present(QQuickItem* app)
{
    // Made transparent before it gets a parent, so the menu is not seen at full opacity ahead of
    // the fade.
    setOpacity(0);
    setZ(kDepth);
    openSlot() = this;
    setParentItem(app);
    place();
    skinRows();
    m_fade->play();
}

void DropDownMenu::skinRows()
{
    // Rows are made in code, often before the menu reaches an engine.
    if (QQmlEngine* engine = SkinnableComponent::engineFor(this))
        for (DropDownMenuButton* row : rows())
            if (!row->closeRoom()->skinItem())
                row->closeRoom()->prepareSkin(engine);
}

void DropDownMenu::catchClicks(QQuickItem* app)
{
    // Does nothing before showButtons() has run or when the catcher already lies on this item.
    // Under a different parent the old catcher is dropped and a new one made there.
    if (!m_listening || (m_catcher && m_catcher->parentItem() == app))
        return;
    if (m_catcher) {
        m_catcher->setParentItem(nullptr);
        m_catcher->deleteLater();
    }
    m_catcher = new ClickCatcher(app);
}

void DropDownMenu::itemChange(ItemChange change, const ItemChangeData& data)
{
    VGroupFilled::itemChange(change, data);
    // When remove() clears the parent, data.item is null and no catcher is made on the way out.
    if (change == ItemParentHasChanged && data.item)
        catchClicks(data.item);
}

void DropDownMenu::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    VGroupFilled::geometryChange(newGeometry, oldGeometry);
}

void DropDownMenu::remove()
{
    DropDownMenu* menu = openSlot();
    // Emptied before anything else, so a listener of closed() that calls remove() or openMenu()
    // finds no menu and the teardown does not run twice.
    openSlot() = nullptr;
    if (!menu)
        return;
    // Called from the catcher's own release: it goes once that returns.
    if (menu->m_catcher) {
        menu->m_catcher->setParentItem(nullptr);
        menu->m_catcher->deleteLater();
        menu->m_catcher = nullptr;
    }
    menu->m_listening = false;
    if (menu->parentItem())
        menu->setParentItem(nullptr);
    emit menu->closed();
    menu->deleteLater();
}

DropDownMenu* DropDownMenu::openMenu()
{
    return openSlot();
}

// ---- TouchContextItem

TouchContextItem::TouchContextItem(QQuickItem* parent) : SkinnableComponent(parent)
{
    declareState(QStringLiteral("normal"));
    declareState(QStringLiteral("over"));
    setCurrentState(QStringLiteral("normal"));
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setCursor(QCursor(Qt::PointingHandCursor));
}

void TouchContextItem::setText(const QString& t)
{
    setAndNotify(m_text, t, &TouchContextItem::textChanged);
}

void TouchContextItem::setIcon(const QString& i)
{
    setAndNotify(m_icon, i, &TouchContextItem::iconChanged);
}

void TouchContextItem::hoverEnterEvent(QHoverEvent* event)
{
    setCurrentState(QStringLiteral("over"));
    event->accept();
}

void TouchContextItem::hoverLeaveEvent(QHoverEvent* event)
{
    setCurrentState(QStringLiteral("normal"));
    event->accept();
}

void TouchContextItem::mousePressEvent(QMouseEvent* event)
{
    // Pressing drops the hover look while the pointer is still over the item; it returns with the
    // next hover enter, not with the release.
    setCurrentState(QStringLiteral("normal"));
    event->accept();
}

void TouchContextItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the item cancels the click.
    if (contains(event->position()))
        emit clicked();
}

} // namespace lumo
