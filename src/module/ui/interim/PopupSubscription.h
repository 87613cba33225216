#pragma once

#include "module/ui/PopUp.h"

namespace lumo {

// The follow-list dialog as far as its show-more row needs it: showMoreClick asks the open
// list for its next page. The profiles subsystem brings the list itself.
class PopupSubscription : public PopUp {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PopupSubscription(QQuickItem* parent = nullptr) : PopUp(parent) {}
    static void showMoreClick();

signals:
    void nextPageRequested();
};

} // namespace lumo
