#pragma once

#include <QString>
#include <QtPlugin>

class QQuickItem;

namespace lumo {

// What the overlay stack needs of any overlay, dialog or sheet.
class IPopUp {
public:
    virtual ~IPopUp() = default;

    virtual QQuickItem* popupItem() = 0;
    // true: a user who is not signed in gets the sign-in sheet instead (read once, by show).
    virtual bool needAuth() const = 0;
    virtual void setNeedAuth(bool) = 0;
    // The screen-history entry this overlay stands for.
    virtual QString screenNameP() const = 0;
    virtual void setScreenNameP(const QString&) = 0;
    // Read afresh on every request to close.
    virtual bool cantBeClosed() const = 0;
    virtual void setCantBeClosed(bool) = 0;
    virtual void onClose() = 0;
    // Asked of older overlays of the same class: true when `other` stands for the same overlay.
    virtual bool compare(IPopUp* other) = 0;
};

#define IPopUp_iid "zembrio.IPopUp"

} // namespace lumo

Q_DECLARE_INTERFACE(lumo::IPopUp, IPopUp_iid)
