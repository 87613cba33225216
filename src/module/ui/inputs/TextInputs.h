#pragma once

#include "module/ui/inputs/SkinnableTextArea.h"

namespace lumo {

// A single-line field in a white rounded box, 34 high and as wide as its parent; Enter drops
// the focus, which takes the soft keyboard down.
class TextInputOneLine : public SkinnableTextArea {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr double HEIGHT = 34;
    static constexpr QRgb LINE_COLOR = 0xDEE0E4;
    static constexpr QRgb FILL_COLOR = 0xFFFFFF;
    static constexpr double CORNER = 3;

    explicit TextInputOneLine(QQuickItem* parent = nullptr);

protected:
    void componentComplete() override;
    void keyDown(QKeyEvent* event) override;
    void resized() override;
};

// A wrapping field as wide as its parent; Enter starts a new line. It draws its box only while
// the style "borderAlpha" is set and not 0.
class TextInputMultiline : public SkinnableTextArea {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit TextInputMultiline(QQuickItem* parent = nullptr);

protected:
    void resized() override;
};

} // namespace lumo
