#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>

namespace lumo {

// One character style of a rich line: face, size in points, colour, alpha, baseline shift.
// The shared formats are made once and never changed; a variant is a changed copy.
struct TextFormat {
    enum class Face {
        Regular,  // the app's text face
        Embedded, // the embedded text face, whatever the host
        Icon,     // the icon font: private-use glyphs
        Korean,   // a face that carries Hangul
    };

    Face face = Face::Regular;
    double size = 14;
    quint32 color = 0;
    double alpha = 1;
    double baselineShift = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    QColor qcolor() const;
    // The face at size x SCALE_N pixels.
    QFont font() const;
    QTextCharFormat charFormat() const;

    friend bool operator==(const TextFormat& a, const TextFormat& b)
    {
        return a.face == b.face && a.size == b.size && a.color == b.color && a.alpha == b.alpha &&
               a.baselineShift == b.baselineShift && a.bold == b.bold && a.italic == b.italic &&
               a.underline == b.underline;
    }
};

} // namespace lumo
