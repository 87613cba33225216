#pragma once

#include <QRectF>

namespace lumo {

// Places the one dialog of the popup layer: centred, shrunk to 95 % of the height when it
// does not fit with a 60-point margin, and given the whole layer when it is also too wide.
// Sizes are in points. A layout that keeps sizing the same dialog on an unchanged screen stops
// after six passes, which ends loops of dialogs whose measured size follows their laid-out size.
class PopUperLayout {
public:
    struct Input {
        const void* child = nullptr;
        double w = 0, h = 0;   // the layer
        double mw = 0, mh = 0; // the dialog's preferred size
        double minHeight = 0;
        int screenW = 0, screenH = 0; // W and H of Settings
    };
    struct Placement {
        bool skipped = false; // left where it was
        QRectF rect;
        bool fullscreen = false;
        double contentWidth = 0, contentHeight = 0;
    };

    Placement update(const Input& in);
    void forget(const void* child)
    {
        if (resizedElement == child)
            resizedElement = nullptr;
    }

private:
    const void* resizedElement = nullptr;
    double resizedLastWidth = qQNaN();
    double resizedLastHeight = qQNaN();
    int updatesWithSameSizes = 0;
};

} // namespace lumo
