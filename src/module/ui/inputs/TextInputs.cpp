/*
 * Sets up two ready-made fields on top of SkinnableTextArea, one for a single line and one for
 * several. Their constructors choose styles and a skin, and resized() redraws the box beneath the
 * skin whenever the size changes. The single-line field also refuses line breaks and gives up the
 * focus on Return.
 */
#include "module/ui/inputs/TextInputs.h"

#include "module/ui/ShellServices.h"
#include "module/ui/inputs/TextSkins.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace lumo {

namespace {

// The box both fields draw: one unit of light grey around white, corners of 3.
FieldBox::Shape fieldBox(double width, double height)
{
    FieldBox::Shape box;
    box.rect = QRectF(0, 0, width, height);
    box.radius = TextInputOneLine::CORNER;
    box.lineWidth = 1;
    box.line = QColor::fromRgb(TextInputOneLine::LINE_COLOR);
    box.fill = QColor::fromRgb(TextInputOneLine::FILL_COLOR);
    box.pixelHinting = true;
    return box;
}

} // namespace

TextInputOneLine::TextInputOneLine(QQuickItem* parent) : SkinnableTextArea(parent)
{
    setFixedHeight(HEIGHT);
    setPercentWidth(true);
    setHeightInLines(1);
    setReturnKeyLabel(QStringLiteral("done"));
    setStyle(QStringLiteral("borderVisible"), false);
    setStyle(QStringLiteral("focusThickness"), 0);
    setStyle(QStringLiteral("contentBackgroundAlpha"), 0);
    // This value makes wraps() false; the multiline field's "toFit" makes it true.
    setStyle(QStringLiteral("lineBreak"), QStringLiteral("explicit"));
    setStyle(QStringLiteral("horizontalScrollPolicy"), QStringLiteral("off"));
    setStyle(QStringLiteral("verticalAlign"), QStringLiteral("middle"));
    setStyle(QStringLiteral("verticalScrollPolicy"), QStringLiteral("off"));
    setSkinClass(MobileTextInputSkinOneLile::url());
}

void TextInputOneLine::componentComplete()
{
    SkinnableTextArea::componentComplete();
    // The native field takes no line breaks, whatever skin the field wears.
    setDisplayMultiline(false);
}

void TextInputOneLine::keyDown(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    // The focus is taken from the window's active item because the native field inside the skin
    // holds it, not this area. The window is null while the field is in no scene.
    if (QQuickWindow* w = window(); w && w->activeFocusItem())
        w->activeFocusItem()->setFocus(false);
}

void TextInputOneLine::resized()
{
    const double s = shell::scale();
    FieldBox* g = graphics();
    // Boxes stay until cleared, so without this each resize would add another.
    g->clear();
    // Sizes go back to points because FieldBox scales them again when painting: 600 wide at scale
    // 2 is drawn as 300.
    g->draw(fieldBox(width() / s, height() / s));
}

TextInputMultiline::TextInputMultiline(QQuickItem* parent) : SkinnableTextArea(parent)
{
    setPercentWidth(true);
    setStyle(QStringLiteral("borderVisible"), false);
    setStyle(QStringLiteral("focusThickness"), 0);
    setStyle(QStringLiteral("contentBackgroundAlpha"), 0);
    setStyle(QStringLiteral("lineBreak"), QStringLiteral("toFit"));
    setStyle(QStringLiteral("horizontalScrollPolicy"), QStringLiteral("off"));
    setSkinClass(MobileTextInputSkinMultiline::url());
}

void TextInputMultiline::resized()
{
    const QVariant alpha = borderAlpha();
    // A missing, zero or non-numeric alpha counts as no box; other values only switch the box on
    // and do not change its colours.
    if (!alpha.isValid() || alpha.toDouble() == 0)
        return; // no box: what was drawn stays
    const double s = shell::scale();
    FieldBox* g = graphics();
    g->clear();
    // The box is one point narrower than the area: 600 wide at scale 2 gives 299.
    g->draw(fieldBox(width() / s - 1, height() / s));
}

} // namespace lumo
