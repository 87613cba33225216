#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

class QQuickItem;

namespace lumo {

class RoomBroadcast;

// The room's tile group: element 0 fills it and is the main tile; the others are fitted into
// 30% of its width and height and stacked up from the bottom right.
class RoomBroadcastsLayout {
public:
    int paddingBottom = 10;
    int paddingRight = 10;
    int verticalGap = 10;

    // What a pass reads of one tile.
    struct Source {
        bool included = true;
        bool noCam = false;
        QString photo; // the record user's photo URL
        int rotateCamAngle = 0;
        int incomingW = 0, incomingH = 0; // the view's incoming video size
        int frameW = 0, frameH = 0;       // the video display's own frame size, when it has one
        int videoW = 0, videoH = 0;       // the record's
    };
    struct Placement {
        QRect rect;
        bool main = false;
        bool placed = false; // false for a tile that takes no part in layout
    };

    // One pass over the tiles in display order for a group of W × H.
    QVector<Placement> arrange(int width, int height, const QVector<Source>& tiles) const;
    // The tiles' own layout pass: places them and marks the main one; returns the index of the
    // main tile, or -1 when element 0 takes no part.
    int apply(int width, int height, const QVector<RoomBroadcast*>& tiles) const;

    static Source sourceOf(const RoomBroadcast& tile);
    // The picture size written in a sized photo URL ("…_<w>_<h>.jpg"); empty when it has none.
    static QSize getPhotoSize(const QString& photo);
};

} // namespace lumo
