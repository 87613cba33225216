/*
 * Turns a resize of the group item into a chat column width: the pixel width is converted to
 * layout units and handed to the settings, then the banner is re-placed and listeners are told.
 */
#include "module/app/MainGP.h"

#include "module/app/Lumo.h"
#include "module/core/Settings.h"
#include "module/ui/banner/UpMessager.h"

#include <algorithm>
#include <cmath>

#include <QQuickItem>

namespace lumo {

MainGP::MainGP(QQuickItem* group, QObject* parent) : QObject(parent), m_group(group)
{
    if (!group)
        return;
    connect(group, &QQuickItem::widthChanged, this, &MainGP::resized);
    connect(group, &QQuickItem::heightChanged, this, &MainGP::resized);
}

void MainGP::resized()
{
    if (!Lumo::app() || !m_group)
        return;
    // The group is sized in pixels; the settings count layout units.
    const double scale = std::max(1e-9, double(Settings::SCALE_N));
    const double units = std::clamp(m_group->width() / scale, 0.0, 1e9);
    // Read before applyChatLayout can rewrite it, so the signal goes out just for a real change.
    const int before = Settings::chatHalfW;
    Settings::applyChatLayout(int(std::floor(units)));
    UpMessager::invalidatePosition();
    if (Settings::chatHalfW != before)
        emit chatWidthChanged();
}

} // namespace lumo
