/*
 * Lays out the room's tiles: the first one fills the area as the main tile, the rest stack upwards
 * from the bottom right corner. apply() reads each tile into a plain Source, arrange() computes
 * the places from those numbers, and apply() then writes them back to the tiles. The three lists
 * share one index, so skipped tiles keep their slot.
 */
#include "module/screens/room/RoomBroadcastsLayout.h"

#include "module/screens/room/RoomBroadcast.h"
#include "module/video/stream/BroadcastData.h"
#include "module/video/stream/CroppedVideo.h"
#include "module/video/stream/VideoSurface.h"

#include <algorithm>

namespace lumo {

namespace {
int firstNonZero(int a, int b, int c)
{
    return a != 0 ? a : (b != 0 ? b : c);
}
} // namespace

// Reads the size from the second and third parts of the name: x_640_480.jpg gives 640 by 480. A
// name that doesn't fit gives an invalid size of -1 by -1, which arrange() treats as unknown.
QSize RoomBroadcastsLayout::getPhotoSize(const QString& photo)
{
    const QStringList parts = photo.split(QLatin1Char('_'));
    if (parts.size() < 3)
        return {};
    bool okW = false, okH = false;
    const int w = parts.at(1).toInt(&okW);
    const int h = parts.at(2).section(QLatin1Char('.'), 0, 0).toInt(&okH);
    if (!okW || !okH)
        return {};
    return {w, h};
}

QVector<RoomBroadcastsLayout::Placement>
RoomBroadcastsLayout::arrange(int width, int height, const QVector<Source>& tiles) const
{
    QVector<Placement> out(tiles.size());
    const int boxW = int(width * 0.3);
    const int boxH = int(height * 0.3);
    int bottom = int(height - paddingBottom);
    for (int i = 0; i < tiles.size(); ++i) {
        const Source& t = tiles.at(i);
        if (!t.included)
            continue;
        Placement& p = out[i];
        p.placed = true;
        // Only index 0 can be main; when it is left out, no other tile takes its place and apply()
        // returns -1.
        if (i == 0) {
            p.main = true;
            p.rect = QRect(0, 0, width, height);
            continue;
        }
        int w = 0, h = 0;
        if (t.noCam) {
            const QSize photo = t.photo.isEmpty() ? QSize() : getPhotoSize(t.photo);
            if (t.photo.isEmpty()) {
                w = h = 400;
            } else {
                w = photo.width();
                h = photo.height();
            }
        } else {
            const int wide = firstNonZero(t.incomingW, t.frameW, t.videoW);
            const int high = firstNonZero(t.incomingH, t.frameH, t.videoH);
            // A quarter turn swaps the sides: 640 by 480 is laid out as 480 by 640.
            const bool turned = t.rotateCamAngle == 90 || t.rotateCamAngle == 270;
            w = turned ? high : wide;
            h = turned ? wide : high;
        }
        // An unknown size gives an empty tile that still takes its gap.
        int tw = 0, th = 0;
        if (w > 0 && h > 0) {
            // Fits the picture into the box with its proportions kept. In 1000 by 800 the box is
            // 300 by 240, so 640 by 480 scales by 0.46875 to 300 by 225.
            const double s = std::min(double(boxW) / w, double(boxH) / h);
            tw = int(w * s);
            th = int(h * s);
        }
        bottom -= th;
        p.rect = QRect(int(width - tw - paddingRight), bottom, tw, th);
        bottom -= verticalGap;
    }
    return out;
}

RoomBroadcastsLayout::Source RoomBroadcastsLayout::sourceOf(const RoomBroadcast& tile)
{
    Source s;
    s.included = tile.isVisible();
    const live::BroadcastData* data = tile.brData();
    if (data) {
        s.noCam = data->noCam();
        s.photo = data->user() ? data->user()->photo() : QString();
        s.rotateCamAngle = data->rotateCamAngle();
        s.videoW = data->videoW();
        s.videoH = data->videoH();
    } else {
        s.noCam = true;
    }
    if (const CroppedVideo* view = tile.cropVid()) {
        s.incomingW = view->incomingVW();
        s.incomingH = view->incomingVH();
        if (const VideoSurface* video = view->video()) {
            s.frameW = video->frameSize().width();
            s.frameH = video->frameSize().height();
        }
    }
    return s;
}

// A tile left out keeps its old place, size and main flag. The list must hold no null, since each
// tile is dereferenced.
int RoomBroadcastsLayout::apply(int width, int height, const QVector<RoomBroadcast*>& tiles) const
{
    QVector<Source> sources;
    sources.reserve(tiles.size());
    for (const RoomBroadcast* t : tiles)
        sources << sourceOf(*t);
    const QVector<Placement> placed = arrange(width, height, sources);
    int main = -1;
    for (int i = 0; i < tiles.size(); ++i) {
        if (!placed.at(i).placed)
            continue;
        RoomBroadcast* t = tiles.at(i);
        t->setPosition(placed.at(i).rect.topLeft());
        t->setSize(placed.at(i).rect.size());
        t->setMain(placed.at(i).main);
        if (placed.at(i).main)
            main = i;
    }
    return main;
}

} // namespace lumo
