#pragma once

#include "module/ui/SkinnableComponent.h"
#include "module/ui/inputs/FieldBox.h"
#include "module/ui/inputs/TextEntry.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>

class QKeyEvent;

namespace lumo {

// The skinnable text area every text field of the app builds on. Its skin owns the native field
// (`textDisplay`) and the prompt (`promptDisplay`); the area keeps the text, applies `restrict`
// and `maxChars` to what the user types, and holds the styles its skins read. Styles are named
// values that may be undefined; the padding and box styles also have properties for QML.
class SkinnableTextArea : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(bool promptShown READ promptShown NOTIFY promptShownChanged)
    Q_PROPERTY(QString restrict READ restrict WRITE setRestrict NOTIFY restrictChanged)
    Q_PROPERTY(int maxChars READ maxChars WRITE setMaxChars NOTIFY maxCharsChanged)
    Q_PROPERTY(QString errorString READ errorString WRITE setErrorString NOTIFY errorStringChanged)
    Q_PROPERTY(
        double heightInLines READ heightInLines WRITE setHeightInLines NOTIFY heightInLinesChanged)
    Q_PROPERTY(QString returnKeyLabel READ returnKeyLabel WRITE setReturnKeyLabel NOTIFY
                   returnKeyLabelChanged)
    Q_PROPERTY(int enterKeyType READ enterKeyType NOTIFY returnKeyLabelChanged)
    Q_PROPERTY(QUrl skinClass READ skinClass WRITE setSkinClass NOTIFY skinClassChanged)
    Q_PROPERTY(double paddingLeft READ paddingLeft WRITE setPaddingLeft NOTIFY stylesChanged)
    Q_PROPERTY(double paddingRight READ paddingRight WRITE setPaddingRight NOTIFY stylesChanged)
    Q_PROPERTY(double paddingTop READ paddingTop WRITE setPaddingTop NOTIFY stylesChanged)
    Q_PROPERTY(double paddingBottom READ paddingBottom WRITE setPaddingBottom NOTIFY stylesChanged)
    Q_PROPERTY(QVariant borderAlpha READ borderAlpha WRITE setBorderAlpha NOTIFY stylesChanged)
    Q_PROPERTY(QVariant cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY stylesChanged)
    Q_PROPERTY(QVariant borderWeight READ borderWeight WRITE setBorderWeight NOTIFY stylesChanged)
    Q_PROPERTY(bool wraps READ wraps NOTIFY stylesChanged)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY stylesChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY stylesChanged)
    Q_PROPERTY(QColor promptColor READ promptColor NOTIFY stylesChanged)
    QML_ELEMENT
public:
    explicit SkinnableTextArea(QQuickItem* parent = nullptr);
    ~SkinnableTextArea() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString& prompt);
    bool promptShown() const { return !m_prompt.isEmpty() && m_text.isEmpty(); }
    QString restrict() const { return m_restrictText; }
    void setRestrict(const QString& restrict);
    int maxChars() const { return m_maxChars; }
    void setMaxChars(int maxChars);
    QString errorString() const { return m_errorString; }
    void setErrorString(const QString& error);
    double heightInLines() const { return m_heightInLines; }
    void setHeightInLines(double lines);
    QString returnKeyLabel() const { return m_returnKeyLabel; }
    void setReturnKeyLabel(const QString& label);
    int enterKeyType() const;

    // The skin by its class, one of the skins' url(); the skin is made again at once.
    QUrl skinClass() const { return m_skinClass; }
    void setSkinClass(const QUrl& skin);

    Q_INVOKABLE QVariant getStyle(const QString& name) const { return m_styles.value(name); }
    Q_INVOKABLE void setStyle(const QString& name, const QVariant& value);
    // A style read as a number; undefined and non-numbers give 0.
    double numberStyle(const QString& name) const;
    double paddingLeft() const { return numberStyle(QStringLiteral("paddingLeft")); }
    double paddingRight() const { return numberStyle(QStringLiteral("paddingRight")); }
    double paddingTop() const { return numberStyle(QStringLiteral("paddingTop")); }
    double paddingBottom() const { return numberStyle(QStringLiteral("paddingBottom")); }
    void setPaddingLeft(double v) { setStyle(QStringLiteral("paddingLeft"), v); }
    void setPaddingRight(double v) { setStyle(QStringLiteral("paddingRight"), v); }
    void setPaddingTop(double v) { setStyle(QStringLiteral("paddingTop"), v); }
    void setPaddingBottom(double v) { setStyle(QStringLiteral("paddingBottom"), v); }
    QVariant borderAlpha() const { return getStyle(QStringLiteral("borderAlpha")); }
    void setBorderAlpha(const QVariant& v) { setStyle(QStringLiteral("borderAlpha"), v); }
    QVariant cornerRadius() const { return getStyle(QStringLiteral("cornerRadius")); }
    void setCornerRadius(const QVariant& v) { setStyle(QStringLiteral("cornerRadius"), v); }
    QVariant borderWeight() const { return getStyle(QStringLiteral("borderWeight")); }
    void setBorderWeight(const QVariant& v) { setStyle(QStringLiteral("borderWeight"), v); }
    bool wraps() const { return getStyle(QStringLiteral("lineBreak")).toString() != u"explicit"; }
    double fontSize() const { return numberStyle(QStringLiteral("fontSize")); }
    QColor textColor() const;
    QColor promptColor() const;

    // The skin's parts, or null.
    QQuickItem* textDisplay() const { return m_textDisplay; }
    QQuickItem* promptDisplay() const { return part(QStringLiteral("promptDisplay")); }
    QQuickItem* scroller() const { return part(QStringLiteral("scroller")); }

    // Whether the native field takes line breaks: its skin's, unless the field said no.
    bool lineBreaksAllowed() const;
    void setDisplayMultiline(bool multiline);

    // What the area drew beneath its skin.
    FieldBox* graphics();

signals:
    // The user changed the text (typing, pasting, deleting); not sent for `text` set in code.
    void change();
    void textChanged();
    void promptChanged();
    void promptShownChanged();
    void restrictChanged();
    void maxCharsChanged();
    void errorStringChanged();
    void heightInLinesChanged();
    void returnKeyLabelChanged();
    void skinClassChanged();
    void stylesChanged();

protected:
    QUrl defaultSkinUrl() const override { return m_skinClass; }
    void skinReady() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A key went down in the native field; the event goes on to the field's parents.
    virtual void keyDown(QKeyEvent* event) { (void)event; }
    // The area's size changed.
    virtual void resized() {}
    // Width 100 %: the area's own width follows its parent's unless one is set.
    void setPercentWidth(bool on);
    // A height of its own in points, instead of the skin's measure.
    void setFixedHeight(double points);

private:
    Q_SLOT void displayTextChanged();
    void pushTextToDisplay();
    void followParentWidth();

    QString m_text, m_prompt, m_restrictText, m_errorString, m_returnKeyLabel;
    CharRestrict m_restrict;
    int m_maxChars = 0;
    double m_heightInLines = qQNaN();
    QUrl m_skinClass;
    QVariantMap m_styles;
    QHash<QUrl, QQmlComponent*> m_skinComponents;
    QPointer<QQuickItem> m_textDisplay;
    QPointer<QQuickItem> m_widthSource;
    FieldBox* m_box = nullptr;
    double m_fixedHeight = qQNaN();
    bool m_percentWidth = false;
    bool m_displayMultiline = true;
    bool m_pushing = false;
};

} // namespace lumo
