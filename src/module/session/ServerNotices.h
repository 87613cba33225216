#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QString>

namespace lumo {

// A top banner that a server call asks for; the start-up hands it to the banner service. The
// picture is a URL to load (empty for none) or one already loaded.
struct BannerRequest {
    QString text;
    std::optional<QString> title;
    QString pictureUrl;
    QImage picture;
    std::function<void()> action;        // a tap on the banner; none for no action
    std::function<void()> pictureAction; // a tap on its picture
};

} // namespace lumo
