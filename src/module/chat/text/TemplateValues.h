#pragma once

#include "module/chat/text/TextFormat.h"
#include "module/game/Cards.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/User.h"

#include <functional>
#include <optional>

#include <QImage>
#include <QString>

namespace lumo {

// The values a template's %key% marks stand for. A values object is a QVariantMap whose
// entries hold one of these, a User (UserPtr), a card (CardPtr or CardModel), a CardIcon, a
// string or a bare picture (QImage); anything else shows the key's own text.

// A tappable text with an optional icon glyph.
struct LinkModel {
    QString icon; // a glyph of the icon font, "" for none
    QString text;
    std::function<void()> onClick;
    std::optional<TextFormat> format; // none: the link format
    int upSize = 0;                   // added to the glyph's size

    LinkModel() = default;
    LinkModel(QString text, std::function<void()> onClick, QString icon = {})
        : icon(std::move(icon)), text(std::move(text)), onClick(std::move(onClick))
    {
    }
};

// A user's heart and name link; always with a format (the sender format by default).
struct UserLinkModel {
    UserPtr user;
    TextFormat format;
    bool heart = true;

    UserLinkModel() = default;
    UserLinkModel(UserPtr user, bool heart = true, std::optional<TextFormat> format = {});
};

// A tappable picture.
struct BitmapLinkModel {
    QImage icon;
    std::function<void()> onClick;
};

// A gift: its picture is fetched by id; a tap opens its details.
struct PresentModel {
    QString presentId;
    std::function<void()> onClick;
};

} // namespace lumo
