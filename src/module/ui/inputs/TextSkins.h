#pragma once

#include "module/ui/inputs/SkinnableTextArea.h"

#include <optional>

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QUrl>

namespace lumo {

// Where a text skin puts its native field and its prompt. Sizes in pixels, paddings in points.
struct TextSkinMetrics {
    QSizeF size;
    double paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    double textHeight = 0;              // preferred height of the native field
    std::optional<double> promptHeight; // preferred height of the prompt, when there is one
    double scale = 1;
};
struct TextSkinLayout {
    QRectF text;
    std::optional<QRectF> prompt;
};
// The single-line skin centres both parts in the padded height (halves rounded up) and sets
// them 2 lower; the prompt also moves down by the top padding, the text does not.
TextSkinLayout layoutOneLine(const TextSkinMetrics& m);
// The multi-line skin puts both parts at the top-left padding.
TextSkinLayout layoutMultiline(const TextSkinMetrics& m);

// The base of the skins that put a text area on the platform's native text field: it owns
// the skin's `textDisplay` and `promptDisplay` (found by objectName), lays them out inside the
// host's paddings and measures the host as a text component.
class MobileTextSkinBase : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(SkinnableTextArea* hostComponent READ hostComponent WRITE setHostComponent NOTIFY
                   hostComponentChanged)
    Q_PROPERTY(bool multiline READ multiline CONSTANT)
    QML_ELEMENT
    QML_UNCREATABLE("skin base")
public:
    explicit MobileTextSkinBase(bool multiline, QQuickItem* parent = nullptr);

    SkinnableTextArea* hostComponent() const { return m_host; }
    void setHostComponent(SkinnableTextArea* host);
    bool multiline() const { return m_multiline; }
    QQuickItem* textDisplay() const { return m_textDisplay; }
    QQuickItem* promptDisplay() const { return m_promptDisplay; }

    // What the layout would use now.
    TextSkinMetrics metrics() const;
    // Lays the parts out at once (it otherwise runs before the next frame).
    void layoutContents();

signals:
    void hostComponentChanged();

protected:
    virtual TextSkinLayout place(const TextSkinMetrics& m) const = 0;
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;
    // The framework's measure of a text component: lines (or the field's own height) and an
    // average width of 10 characters, plus the paddings.
    void measure();

private:
    void watch(QQuickItem* part);

    QPointer<SkinnableTextArea> m_host;
    QPointer<QQuickItem> m_textDisplay, m_promptDisplay;
    bool m_multiline;
};

class MobileTextInputSkinOneLile : public MobileTextSkinBase {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit MobileTextInputSkinOneLile(QQuickItem* parent = nullptr)
        : MobileTextSkinBase(false, parent)
    {
    }
    static QUrl url()
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/TextInputOneLineSkin.qml"));
    }

protected:
    TextSkinLayout place(const TextSkinMetrics& m) const override { return layoutOneLine(m); }
};

class MobileTextInputSkinMultiline : public MobileTextSkinBase {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit MobileTextInputSkinMultiline(QQuickItem* parent = nullptr)
        : MobileTextSkinBase(true, parent)
    {
    }
    static QUrl url()
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/TextInputMultilineSkin.qml"));
    }

protected:
    TextSkinLayout place(const TextSkinMetrics& m) const override { return layoutMultiline(m); }
};

// A text-area skin with a border and a background whose corner radius and border weight come
// from the host's styles "cornerRadius" and "borderWeight" (left as the look has them while
// undefined).
class TextAreaRoundSkin : public MobileTextSkinBase {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit TextAreaRoundSkin(QQuickItem* parent = nullptr) : MobileTextSkinBase(true, parent) {}
    static QUrl url() { return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/TextAreaRoundLook.qml")); }

protected:
    TextSkinLayout place(const TextSkinMetrics& m) const override { return layoutMultiline(m); }
    void updatePolish() override;
};

} // namespace lumo
