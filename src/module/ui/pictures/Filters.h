#pragma once

#include <QImage>

namespace lumo {

// A box blur of boxW x boxH pixels over the whole picture, edges repeated; a new picture,
// the source untouched.
QImage boxBlur(const QImage& picture, int boxW, int boxH);

// The avatar's offline look: grey by 0.3086 R + 0.6094 G + 0.082 B on every colour channel,
// at half the alpha.
QImage greyHalf(const QImage& picture);

} // namespace lumo
