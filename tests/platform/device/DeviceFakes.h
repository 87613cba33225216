#pragma once

#include "platform/device/Clipboard.h"
#include "platform/device/Orientation.h"
#include "platform/device/SoftKeyboard.h"

#include <map>

#include <QString>
#include <QStringList>

// Scriptable stand-ins for the device layers. Each installs itself while it lives and puts the
// platform's form back when it goes, so a test cannot leave one behind for the next.
namespace zb::device::test {

class FakeSoftKeyboard final : public SoftKeyboard {
public:
    FakeSoftKeyboard() { setSoftKeyboard(this); }
    ~FakeSoftKeyboard() override
    {
        if (&softKeyboard() == this)
            setSoftKeyboard(nullptr);
    }

    // The keyboard starts to come up (as when a text field takes the focus).
    void raise() { setUp(true); }
    // The keyboard has gone down.
    void lower() { setUp(false); }

    bool isVisible() const override { return m_up; }
    void hide() override
    {
        ++hides;
        setUp(false);
    }

    int hides = 0;

private:
    void setUp(bool up)
    {
        if (m_up == up)
            return;
        m_up = up;
        emit visibilityChanged(up);
    }
    bool m_up = false;
};

class FakeOrientation final : public ScreenOrientation {
public:
    explicit FakeOrientation(Orientation start = Orientation::Portrait) : m_now(start)
    {
        setScreenOrientation(this);
    }
    ~FakeOrientation() override
    {
        if (&screenOrientation() == this)
            setScreenOrientation(nullptr);
    }

    // Turns the device; listeners hear of a change only.
    void set(Orientation o)
    {
        if (m_now == o)
            return;
        m_now = o;
        emit orientationChanged(o);
    }
    // The sensor orientation of the camera at `index`.
    void setCameraMounting(int index, int degrees) { m_mounting[index] = degrees; }

    Orientation orientation() const override { return m_now; }
    int cameraMounting(int index) const override
    {
        const auto it = m_mounting.find(index);
        return it == m_mounting.end() ? 0 : it->second;
    }

private:
    Orientation m_now;
    std::map<int, int> m_mounting;
};

// Keeps what was put into it, and every operation in order ("clear", "set:<text>").
class RecordingClipboard final : public Clipboard {
public:
    RecordingClipboard() { setClipboard(this); }
    ~RecordingClipboard() override
    {
        if (&clipboard() == this)
            setClipboard(nullptr);
    }

    void clear() override
    {
        text.clear();
        log.append(QStringLiteral("clear"));
    }
    void setText(const QString& t) override
    {
        text = t;
        log.append(QStringLiteral("set:") + t);
    }

    QString text;
    QStringList log;
};

} // namespace zb::device::test
