/*
 * Backs the keyboard, orientation and clipboard interfaces with Qt or with fixed desktop answers.
 * Each accessor checks its override pointer on every call, so an installed object is used from the
 * next call on. Signal connections do not move along: a listener stays with the object it
 * connected to. Installed objects must outlive their use or be replaced with nullptr first.
 */
#include "platform/device/Clipboard.h"
#include "platform/device/Orientation.h"
#include "platform/device/SoftKeyboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>

namespace zb::device {

namespace {

class PlatformKeyboard final : public SoftKeyboard {
public:
    PlatformKeyboard()
    {
        // The connection is made only here, so the first softKeyboard() call belongs after the
        // application object has been created.
        if (QInputMethod* im = QGuiApplication::inputMethod())
            connect(im, &QInputMethod::visibleChanged, this,
                    [this, im] { emit visibilityChanged(im->isVisible()); });
    }
    bool isVisible() const override
    {
        const QInputMethod* im = QGuiApplication::inputMethod();
        return im && im->isVisible();
    }
    void hide() override
    {
        if (QInputMethod* im = QGuiApplication::inputMethod())
            im->hide();
    }
};

// A desktop stands upright and has no mounted cameras.
class DesktopOrientation final : public ScreenOrientation {
public:
    Orientation orientation() const override { return Orientation::Portrait; }
    int cameraMounting(int) const override { return 0; }
};

class PlatformClipboard final : public Clipboard {
public:
    void clear() override
    {
        if (QClipboard* c = QGuiApplication::clipboard())
            c->clear();
    }
    void setText(const QString& text) override
    {
        if (QClipboard* c = QGuiApplication::clipboard())
            c->setText(text);
    }
};

SoftKeyboard* g_keyboard = nullptr;
ScreenOrientation* g_orientation = nullptr;
Clipboard* g_clipboard = nullptr;

} // namespace

SoftKeyboard& softKeyboard()
{
    // Never deleted, so this QObject is not torn down among the statics at exit, when the
    // application may already be gone. It is built even while an override is installed.
    static PlatformKeyboard* platform = new PlatformKeyboard;
    return g_keyboard ? *g_keyboard : *platform;
}
void setSoftKeyboard(SoftKeyboard* keyboard)
{
    g_keyboard = keyboard;
}
ScreenOrientation& screenOrientation()
{
    static DesktopOrientation* desktop = new DesktopOrientation;
    return g_orientation ? *g_orientation : *desktop;
}
void setScreenOrientation(ScreenOrientation* source)
{
    g_orientation = source;
}
Clipboard& clipboard()
{
    // Holds no state and no connection, so a plain static is enough here.
    static PlatformClipboard platform;
    return g_clipboard ? *g_clipboard : platform;
}
void setClipboard(Clipboard* c)
{
    g_clipboard = c;
}

} // namespace zb::device
