/*
 * Carries one banner request by value, so it can be copied into the picture load's callback and
 * into the queue while it waits.
 */
#pragma once

#include "module/ui/banner/ButtonModel.h"

#include <functional>
#include <optional>
#include <variant>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>

namespace lumo {

// A banner's picture: none, a ready picture, or the URL of one.
using UpMessageImage = std::variant<std::monostate, QImage, QString>;

// A waiting banner request: the nine arguments of UpMessager::show.
class UpMessageQueueItem {
public:
    UpMessageQueueItem(QString text, std::optional<QString> title, std::function<void()> action,
                       UpMessageImage image, std::function<void()> imageAction,
                       std::optional<QList<ButtonModel>> buttons, QQuickItem* content, bool noClick,
                       bool force)
        : text(std::move(text)), title(std::move(title)), action(std::move(action)),
          image(std::move(image)), imageAction(std::move(imageAction)), buttons(std::move(buttons)),
          content(content), noClick(noClick), force(force)
    {
    }

    QString text;
    std::optional<QString> title;
    std::function<void()> action;
    UpMessageImage image;
    std::function<void()> imageAction;
    // No value lets the banner close by itself. A list, even an empty one, keeps it until
    // something closes it.
    std::optional<QList<ButtonModel>> buttons;
    // Guarded, because the item may be destroyed while the request waits. It then reads as null.
    QPointer<QQuickItem> content;
    bool noClick = false;
    // Goes to the front of the queue and closes a current banner that has a countdown.
    bool force = false;
};

} // namespace lumo
