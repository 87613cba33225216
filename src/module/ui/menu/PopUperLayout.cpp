/*
 * Turns a dialog's preferred size and the layer's size into a rectangle, a fullscreen flag and a
 * scroll extent. Only the last child, screen size and repeat count persist between calls.
 */
#include "module/ui/menu/PopUperLayout.h"

namespace lumo {

PopUperLayout::Placement PopUperLayout::update(const Input& in)
{
    Placement out;
    if (in.child == resizedElement && resizedLastWidth == in.screenW &&
        resizedLastHeight == in.screenH) {
        if (++updatesWithSameSizes > 5) {
            out.skipped = true;
            return out;
        }
    } else {
        updatesWithSameSizes = 0;
    }
    resizedElement = in.child;
    resizedLastWidth = in.screenW;
    resizedLastHeight = in.screenH;

    bool full = false;
    bool shrink = false;
    if (in.h < in.mh + 60) {
        shrink = true;
        full = in.w < in.mw + 260;
    }
    if (in.w < in.mw + 60)
        shrink = full = true;

    double cw = in.mw, ch = in.mh;
    if (full) {
        cw = in.w;
        ch = in.h;
    } else if (shrink) {
        ch = 0.95 * in.h;
    }
    const double x = (in.w - cw) / 2;
    const double y = (in.h - ch) / 2;
    // Grown after y is fixed, so a tall dialog keeps its top margin and overflows downward: layer
    // 800x700, preferred 300x680 and minHeight 900 give y 17.5, height 900 and contentHeight 935.
    if (in.minHeight > ch)
        ch = in.minHeight;
    out.rect = QRectF(x, y, cw, ch);
    out.fullscreen = full;
    out.contentWidth = cw;
    out.contentHeight = in.minHeight + 2 * y;
    return out;
}

} // namespace lumo
