#pragma once

#include <QObject>

namespace zb::device {

enum class Orientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// The device's orientation and how its cameras are mounted (degrees: 0, 90, 180 or 270).
class ScreenOrientation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual Orientation orientation() const = 0;
    // The sensor orientation of the camera at `index`; 0 when the device lists no such camera.
    virtual int cameraMounting(int index) const = 0;

signals:
    void orientationChanged(zb::device::Orientation orientation);
};

// The device is upright (normal or upside down).
inline bool isUpright(Orientation o)
{
    return o == Orientation::Portrait || o == Orientation::PortraitUpsideDown;
}

ScreenOrientation& screenOrientation();
// Installs an orientation source (not owned); nullptr restores the platform's.
void setScreenOrientation(ScreenOrientation* source);

} // namespace zb::device
