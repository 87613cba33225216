#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

namespace lumo {

// Letter avatars: a name's first letter, white at 70 %, on a colour that the name's UTF-16
// units fix, so one name always looks the same.
class AvatarGenerator {
public:
    struct Metrics {
        int fontSize = 0;
        double baselineY = 0;
    };

    // A w x h letter avatar, or null when there is no letter to draw (an empty name).
    static QImage generate(const QString& name, int w, int h);

    // The pieces of generate(), each on its own.
    static int hue(const QString& name);
    static QColor background(const QString& name);
    static QString letter(const QString& name);
    static Metrics metrics(int w, int h);
    // The standard HSB conversion, each channel cut to 0..255.
    static QColor fromHsb(double hueDegrees, double saturation, double brightness);

    // The face every letter avatar is drawn in ("Arial" when the device has it).
    static const QFont& font();
};

} // namespace lumo
