#pragma once

#include <QObject>

namespace zb::device {

// The on-screen keyboard: whether it is up, and taking it down.
class SoftKeyboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isVisible() const = 0;
    // Takes the keyboard focus away, which hides the keyboard.
    virtual void hide() = 0;

signals:
    // The keyboard starts to come up (true) or has gone down (false).
    void visibilityChanged(bool up);
};

// The keyboard in force: the platform's input method unless a test installed another.
SoftKeyboard& softKeyboard();
// Installs a keyboard (not owned); nullptr restores the platform's.
void setSoftKeyboard(SoftKeyboard* keyboard);

} // namespace zb::device
