/*
 * Computes tile rectangles for a scrolled catalogue by dropping each item into the shortest
 * column. Height ratios are cached by list index, so insertions inside the list and removals
 * discard them, and a changed width or height does too. A pass with a rebuilt or resized cache
 * walks the whole list and measures the content; other virtual passes may stop early and reuse the
 * last measured size.
 */
#include "module/screens/catalogue/PostersLayout.h"

#include "module/video/stream/BroadcastData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumo {

PostersLayout::PostersLayout(QObject* parent) : QObject(parent) {}

void PostersLayout::elementAdded(int index, int length)
{
    // An item appended at the end moves no index, so the cache stays and the next pass only
    // extends it.
    if (index != length - 1)
        m_ratios.reset();
}

void PostersLayout::elementRemoved(int)
{
    m_ratios.reset();
}

double PostersLayout::proportionsByUrl(const QString& url)
{
    // For "p_640_480.jpg" the part before the last dot splits into "p", "640" and "480", giving
    // 480 / 640 = 0.75.
    const QStringList dots = url.split(QLatin1Char('.'));
    if (dots.size() < 2)
        return std::numeric_limits<double>::quiet_NaN();
    const QStringList parts = dots[dots.size() - 2].split(QLatin1Char('_'));
    if (parts.size() < 3)
        return std::numeric_limits<double>::quiet_NaN();
    bool okW = false, okH = false;
    const double w = parts[parts.size() - 2].toDouble(&okW);
    const double h = parts.last().toDouble(&okH);
    if (!okW || !okH)
        return std::numeric_limits<double>::quiet_NaN();
    return h / w;
}

double PostersLayout::ratioOf(const BroadcastData& record)
{
    double r = double(record.videoH()) / double(record.videoW());
    if ((r == 0 || std::isnan(r)) && record.user() && !record.user()->photo().isEmpty())
        r = proportionsByUrl(record.user()->photo());
    // Negative sizes from a broken record count as no size.
    if (std::isnan(r) || r <= 0)
        r = 0.75;
    else
        r = std::clamp(r, 0.3, 3.0);
    // Turning comes after clamping, so 0.75 becomes 1.33 and the result can reach 1 / 0.3, about
    // 3.33.
    if (record.rotateCamAngle() == 90 || record.rotateCamAngle() == 270)
        r = 1 / r;
    return r;
}

PostersLayout::Pass PostersLayout::updateDisplayList(const QList<BroadcastPtr>& items, double w,
                                                     double h, double s, bool virtualMode)
{
    Pass pass;
    const int count = int(items.size());
    // On the first pass the cache is null, so it is built whatever the size.
    if (!m_ratios || m_lastW != w || m_lastH != h) {
        m_ratios = std::make_unique<QVector<double>>(count, 0.0);
        pass.full = true;
    } else if (m_ratios->size() != count) {
        m_ratios->resize(count); // new entries are 0: not yet computed
        pass.full = true;
    }

    // With the default sizes and w = 800, 786 / 180 gives 4 columns of (786 - 12) / 4 = 193.5.
    // Narrow containers still get two.
    const int n = std::max(int(std::floor((w - paddingLeft - paddingRight) / columnWidth)), 2);
    const double c = (w - paddingLeft - paddingRight - horizontalGap * (n - 1)) / n;
    pass.columns = n;
    pass.column = c;
    QVector<int> heights(n, 0);
    int countdown = 0;
    const double margin = 3.0 * columnWidth;
    bool stopped = false;

    for (int i = 0; i < count; ++i) {
        // Among equally short columns the leftmost wins.
        const int k = int(std::min_element(heights.cbegin(), heights.cend()) - heights.cbegin());
        const BroadcastData* record = items[i].get();
        double tileW = c;
        double tileH = 10 * std::floor(columnWidth / 10.0);
        if (record) {
            double& cached = (*m_ratios)[i];
            if (cached == 0 || std::isnan(cached))
                cached = ratioOf(*record);
            const double r = cached;
            // The right neighbour must end at the same height, or the wide tile would overlap it
            // or leave a hole.
            const bool wide =
                countdown <= 0 && r < 0.8 && k < n - 1 && heights[k + 1] == heights[k];
            if (wide) {
                tileW = 2 * c + horizontalGap;
                tileH = 10 * std::floor(tileW * r / 10);
                heights[k + 1] += int(tileH) + verticalGap;
                // For 4 columns this is 8, already 7 after this tile's own decrement, so the next
                // 7 tiles cannot be wide.
                countdown = 2 * n;
            } else {
                tileH = 10 * std::floor(c * r / 10);
            }
        }
        const double x = paddingLeft + k * (c + horizontalGap);
        const double y = heights[k] + paddingTop;
        --countdown;
        heights[k] += int(tileH) + verticalGap;

        // The shortest column never shrinks, so no later tile can start higher and stopping loses
        // none. A full pass goes on regardless, because it has to measure the content.
        if (virtualMode && s + h + margin < y) {
            if (pass.full)
                continue;
            stopped = true;
            break;
        }
        if (virtualMode && s - margin > y + tileH)
            continue;
        pass.placed.append({i, QRectF(x, y, tileW, tileH)});
    }

    // A stopped pass has seen only part of the heights, so the earlier content size stands.
    if (!stopped) {
        m_contentWidth = w;
        m_contentHeight =
            *std::max_element(heights.cbegin(), heights.cend()) + paddingBottom + paddingTop;
    }
    pass.contentWidth = m_contentWidth;
    pass.contentHeight = m_contentHeight;
    m_lastW = w;
    m_lastH = h;
    return pass;
}

} // namespace lumo
