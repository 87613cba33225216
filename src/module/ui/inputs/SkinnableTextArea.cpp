/*
 * Keeps a text area's text in step with the native field its skin provides. Text set in code goes
 * to the field through pushTextToDisplay; a user's edit comes back through displayTextChanged,
 * which filters it, corrects the field and stores the result with setText. The m_pushing flag
 * separates the two directions, so the area's own writes are not taken for typing. skinReady links
 * the area to the skin's field, and implicit sizes come from the skin unless a fixed height or the
 * parent's width takes their place.
 */
#include "module/ui/inputs/SkinnableTextArea.h"

#include "module/ui/ShellServices.h"

#include <QKeyEvent>
#include <QQmlComponent>

namespace lumo {

SkinnableTextArea::SkinnableTextArea(QQuickItem* parent) : SkinnableComponent(parent)
{
    setSizeFromSkin(false);
    // The app's style sheet for text areas; fields and forms override them.
    m_styles = {{QStringLiteral("paddingLeft"), 8},
                {QStringLiteral("paddingRight"), 8},
                {QStringLiteral("paddingTop"), 4},
                {QStringLiteral("paddingBottom"), 4},
                {QStringLiteral("fontSize"), 15},
                {QStringLiteral("color"), 0x333333},
                {QStringLiteral("promptColor"), 0x9EA3AB},
                {QStringLiteral("lineBreak"), QStringLiteral("toFit")}};
    m_skinClass = QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/TextInputMultilineSkin.qml"));
}

SkinnableTextArea::~SkinnableTextArea()
{
    // The native field goes with the skin; nothing may reach back into this area meanwhile.
    if (m_textDisplay) {
        m_textDisplay->removeEventFilter(this);
        disconnect(m_textDisplay, nullptr, this, nullptr);
    }
}

void SkinnableTextArea::setText(const QString& text)
{
    if (m_text == text)
        return;
    // Read before m_text changes, because promptShown() is worked out from the current text.
    const bool wasShown = promptShown();
    m_text = text;
    pushTextToDisplay();
    emit textChanged();
    if (wasShown != promptShown())
        emit promptShownChanged();
}

void SkinnableTextArea::setPrompt(const QString& prompt)
{
    if (m_prompt == prompt)
        return;
    const bool wasShown = promptShown();
    m_prompt = prompt;
    emit promptChanged();
    if (wasShown != promptShown())
        emit promptShownChanged();
}

void SkinnableTextArea::setRestrict(const QString& restrict)
{
    // QString counts null and empty as equal, but here null accepts every character and empty
    // accepts none, so nullness is compared as well.
    if (m_restrictText == restrict && m_restrictText.isNull() == restrict.isNull())
        return;
    m_restrictText = restrict;
    m_restrict = CharRestrict(restrict);
    emit restrictChanged();
}

void SkinnableTextArea::setMaxChars(int maxChars)
{
    // Zero means no limit, so a negative value lifts the limit. Text already held is not cut.
    setAndNotify(m_maxChars, std::max(0, maxChars), &SkinnableTextArea::maxCharsChanged);
}

void SkinnableTextArea::setErrorString(const QString& error)
{
    setAndNotify(m_errorString, error, &SkinnableTextArea::errorStringChanged);
}

void SkinnableTextArea::setHeightInLines(double lines)
{
    // NaN never equals itself, so without the second test setting an undefined height again would
    // signal a change.
    if (m_heightInLines == lines || (qIsNaN(m_heightInLines) && qIsNaN(lines)))
        return;
    m_heightInLines = lines;
    emit heightInLinesChanged();
}

void SkinnableTextArea::setReturnKeyLabel(const QString& label)
{
    setAndNotify(m_returnKeyLabel, label, &SkinnableTextArea::returnKeyLabelChanged);
}

int SkinnableTextArea::enterKeyType() const
{
    static const QMap<QString, Qt::EnterKeyType> keys = {
        {QStringLiteral("done"), Qt::EnterKeyDone},
        {QStringLiteral("go"), Qt::EnterKeyGo},
        {QStringLiteral("next"), Qt::EnterKeyNext},
        {QStringLiteral("search"), Qt::EnterKeySearch},
        {QStringLiteral("send"), Qt::EnterKeySend}};
    return keys.value(m_returnKeyLabel, Qt::EnterKeyDefault);
}

void SkinnableTextArea::setSkinClass(const QUrl& skin)
{
    if (m_skinClass == skin)
        return;
    m_skinClass = skin;
    emit skinClassChanged();
    QQmlEngine* engine = engineFor(this);
    if (!engine || !skinItem())
        return; // the first skin is made from skinClass when the area gets an engine
    // Read before setSkin, because the field that holds the focus belongs to the old skin and the
    // focus has to be handed to the new one.
    const bool focused = m_textDisplay && m_textDisplay->hasActiveFocus();
    // The chat input switches at every focus; each skin class is compiled once.
    QQmlComponent*& component = m_skinComponents[skin];
    // The reference points into the hash, so a component made here is kept for the next switch;
    // the area is its parent and deletes it.
    if (!component)
        component = new QQmlComponent(engine, skin, QQmlComponent::PreferSynchronous, this);
    setSkin(component);
    if (focused && m_textDisplay)
        m_textDisplay->forceActiveFocus();
}

void SkinnableTextArea::setStyle(const QString& name, const QVariant& value)
{
    // Setting an equal value, or removing a style that is not there, ends here without a signal.
    if (m_styles.value(name) == value && m_styles.contains(name) == value.isValid())
        return;
    if (value.isValid())
        m_styles.insert(name, value);
    else
        m_styles.remove(name);
    emit stylesChanged();
}

double SkinnableTextArea::numberStyle(const QString& name) const
{
    bool ok = false;
    const double v = m_styles.value(name).toDouble(&ok);
    // NaN becomes 0 too: the colour getters cast this result to an integer, which is undefined for
    // NaN.
    return ok && !qIsNaN(v) ? v : 0;
}

QColor SkinnableTextArea::textColor() const
{
    // The number is read as 0xRRGGBB. fromRgb ignores the alpha bits, so 0x333333 gives an opaque
    // grey.
    return QColor::fromRgb(QRgb(numberStyle(QStringLiteral("color"))));
}

QColor SkinnableTextArea::promptColor() const
{
    return QColor::fromRgb(QRgb(numberStyle(QStringLiteral("promptColor"))));
}

bool SkinnableTextArea::lineBreaksAllowed() const
{
    if (!m_displayMultiline || !skinItem())
        return false;
    return skinItem()->property("multiline").toBool();
}

void SkinnableTextArea::setDisplayMultiline(bool multiline)
{
    m_displayMultiline = multiline;
}

FieldBox* SkinnableTextArea::graphics()
{
    if (!m_box) {
        m_box = new FieldBox(this);
        m_box->setZ(-1); // beneath the skin
        // geometryChange resizes only a box that exists, so a new one takes the current size here.
        m_box->setSize(size());
    }
    return m_box;
}

void SkinnableTextArea::skinReady()
{
    QQuickItem* skin = skinItem();
    // Looks the skin up at each call instead of capturing it, so the measure applied is the
    // current skin's.
    auto syncImplicit = [this] {
        if (QQuickItem* s = skinItem()) {
            if (!m_percentWidth)
                setImplicitWidth(s->implicitWidth());
            if (qIsNaN(m_fixedHeight))
                setImplicitHeight(s->implicitHeight());
        }
    };
    connect(skin, &QQuickItem::implicitWidthChanged, this, syncImplicit);
    connect(skin, &QQuickItem::implicitHeightChanged, this, syncImplicit);
    syncImplicit();

    m_textDisplay = part(QStringLiteral("textDisplay"));
    if (!m_textDisplay)
        return;
    m_textDisplay->installEventFilter(this);
    // Connected by name because the field is known here only as a QQuickItem, which declares no
    // textChanged signal.
    connect(m_textDisplay, SIGNAL(textChanged()), this, SLOT(displayTextChanged()));
    pushTextToDisplay();
}

void SkinnableTextArea::pushTextToDisplay()
{
    // After an accepted edit the field already holds the text, so the push made by setText ends
    // here.
    if (!m_textDisplay || m_textDisplay->property("text").toString() == m_text)
        return;
    // Writing the property makes the field emit textChanged at once; the flag makes
    // displayTextChanged ignore it.
    m_pushing = true;
    m_textDisplay->setProperty("text", m_text);
    m_pushing = false;
}

void SkinnableTextArea::displayTextChanged()
{
    if (m_pushing || !m_textDisplay)
        return;
    const QString shown = m_textDisplay->property("text").toString();
    const int cursor = m_textDisplay->property("cursorPosition").toInt();
    // m_text still holds the text from before the edit, which filterEntry needs to tell what was
    // typed.
    const EntryResult r =
        filterEntry(m_text, shown, cursor, m_restrict, m_maxChars, lineBreaksAllowed());
    if (r.changed) {
        m_pushing = true;
        m_textDisplay->setProperty("text", r.text);
        // Set after the text, since the position counts within the corrected text.
        m_textDisplay->setProperty("cursorPosition", r.cursor);
        m_pushing = false;
    }
    // A wholly refused edit stops here: with digits only, typing "x" after "12" shows "12x", is
    // corrected to "12" and signals nothing.
    if (r.text == m_text)
        return;
    // Stored before change() is sent, so its listeners read the new text.
    setText(r.text);
    emit change();
}

bool SkinnableTextArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textDisplay && event->type() == QEvent::KeyPress)
        keyDown(static_cast<QKeyEvent*>(event));
    // keyDown has no return value, so it cannot stop the event; the base class decides that.
    return SkinnableComponent::eventFilter(watched, event);
}

void SkinnableTextArea::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    SkinnableComponent::geometryChange(newGeometry, oldGeometry);
    if (m_box)
        m_box->setSize(newGeometry.size());
    if (newGeometry.size() != oldGeometry.size())
        resized();
}

void SkinnableTextArea::itemChange(ItemChange change, const ItemChangeData& data)
{
    SkinnableComponent::itemChange(change, data);
    if (change == ItemParentHasChanged)
        followParentWidth();
}

void SkinnableTextArea::setPercentWidth(bool on)
{
    m_percentWidth = on;
    // Called here as well as on a parent change, since the parent may already be set.
    followParentWidth();
}

void SkinnableTextArea::setFixedHeight(double points)
{
    m_fixedHeight = points;
    // NaN hands the height back to the skin, whose measure is applied the next time syncImplicit
    // runs.
    if (!qIsNaN(points))
        setImplicitHeight(points * shell::scale());
}

void SkinnableTextArea::followParentWidth()
{
    // Each call below adds a connection, so the old one is dropped first, while m_widthSource
    // still names the old parent.
    if (m_widthSource)
        disconnect(m_widthSource, &QQuickItem::widthChanged, this, nullptr);
    m_widthSource = m_percentWidth ? parentItem() : nullptr;
    if (!m_widthSource)
        return;
    auto follow = [this] {
        if (m_widthSource)
            setImplicitWidth(m_widthSource->width());
    };
    connect(m_widthSource, &QQuickItem::widthChanged, this, follow);
    follow();
}

} // namespace lumo
