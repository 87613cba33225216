/*
 * Publishes the static fields of Settings to QML as read-only properties of one object that QML
 * knows as Settings. The getters read the static field at the time of the call and the object
 * keeps no copy, so there is nothing to synchronise. A write happens in C++ on an Observable,
 * whose callback is Settings::notifyChanged; a binding runs again once the matching signal here is
 * emitted. Exposing a further field takes four matching parts: a property name in Settings, a
 * Q_PROPERTY, a getter and a signal.
 */
#pragma once

#include "module/core/Settings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace lumo {

// What views bind to: one property per observable field of Settings (in QML-friendly
// spelling), and changed() with the field's own name for every change.
class SettingsNotifier : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Settings)
    QML_SINGLETON
    Q_PROPERTY(QString protocol READ protocol NOTIFY protocolChanged)
    Q_PROPERTY(QString quellorUrl READ quellorUrl NOTIFY quellorUrlChanged)
    Q_PROPERTY(QString previewUrl READ previewUrl NOTIFY previewUrlChanged)
    Q_PROPERTY(QString imgUrl READ imgUrl NOTIFY imgUrlChanged)
    Q_PROPERTY(int w READ w NOTIFY wChanged)
    Q_PROPERTY(int h READ h NOTIFY hChanged)
    Q_PROPERTY(double scaleN READ scaleN NOTIFY scaleNChanged)
    Q_PROPERTY(QString resolution READ resolution NOTIFY resolutionChanged)
    Q_PROPERTY(int padMinPx READ padMinPx NOTIFY padMinPxChanged)
    Q_PROPERTY(bool landscape READ landscape NOTIFY landscapeChanged)
    Q_PROPERTY(QString currentState READ currentState NOTIFY currentStateChanged)
    Q_PROPERTY(int drawerW READ drawerW NOTIFY drawerWChanged)
    Q_PROPERTY(int alwaysDrawer READ alwaysDrawer NOTIFY alwaysDrawerChanged)
    Q_PROPERTY(bool alwaysDrawerB READ alwaysDrawerB NOTIFY alwaysDrawerBChanged)
    Q_PROPERTY(int chatOnMainW READ chatOnMainW NOTIFY chatOnMainWChanged)
    Q_PROPERTY(bool chatOnMainVisible READ chatOnMainVisible NOTIFY chatOnMainVisibleChanged)
    Q_PROPERTY(int chatOnMainH READ chatOnMainH NOTIFY chatOnMainHChanged)
    Q_PROPERTY(int chatHalfW READ chatHalfW NOTIFY chatHalfWChanged)
    Q_PROPERTY(int minChatW READ minChatW NOTIFY minChatWChanged)
    Q_PROPERTY(int minChatMaxW READ minChatMaxW NOTIFY minChatMaxWChanged)
    Q_PROPERTY(int maxChatW READ maxChatW NOTIFY maxChatWChanged)
    Q_PROPERTY(QString backButtonLabel READ backButtonLabel NOTIFY backButtonLabelChanged)
    Q_PROPERTY(int numInLivingroom READ numInLivingroom NOTIFY numInLivingroomChanged)
    Q_PROPERTY(int unreadDialogs READ unreadDialogs NOTIFY unreadDialogsChanged)
    Q_PROPERTY(
        int unreadMessagesMainChat READ unreadMessagesMainChat NOTIFY unreadMessagesMainChatChanged)
    Q_PROPERTY(int vipCost READ vipCost NOTIFY vipCostChanged)
    Q_PROPERTY(int vipSupportCost READ vipSupportCost NOTIFY vipSupportCostChanged)
    Q_PROPERTY(
        double sellForMoneyGiftCoof READ sellForMoneyGiftCoof NOTIFY sellForMoneyGiftCoofChanged)
    Q_PROPERTY(double sellPresentCoof READ sellPresentCoof NOTIFY sellPresentCoofChanged)
    Q_PROPERTY(double mainInRoomCoof READ mainInRoomCoof NOTIFY mainInRoomCoofChanged)
    Q_PROPERTY(
        int chargeVoteMultiplier READ chargeVoteMultiplier NOTIFY chargeVoteMultiplierChanged)
    Q_PROPERTY(int moneyForPrivateMsg READ moneyForPrivateMsg NOTIFY moneyForPrivateMsgChanged)
    Q_PROPERTY(QVariantList actualBerryPrice READ actualBerryPrice NOTIFY actualBerryPriceChanged)

public:
    static SettingsNotifier* instance();
    // QML looks for a static create() with exactly this signature when it needs the singleton. By
    // Qt's rules the engine takes ownership of the returned object unless it is marked as owned by
    // C++, so an object that C++ also holds needs that mark.
    static SettingsNotifier* create(QQmlEngine*, QJSEngine*);

    // The Observable converts to its plain value here and the caller receives a copy. Before any
    // write that is the initial value from Settings, for example https for protocol and 760 for w.
    QString protocol() const { return Settings::protocol; }
    QString quellorUrl() const { return Settings::QUELLOR_URL; }
    QString previewUrl() const { return Settings::PREVIEW_URL; }
    QString imgUrl() const { return Settings::IMG_URL; }
    // Lower case because QML cannot bind to a property whose name starts with a capital; the
    // fields themselves are W and H.
    int w() const { return Settings::W; }
    int h() const { return Settings::H; }
    double scaleN() const { return Settings::SCALE_N; }
    QString resolution() const { return Settings::RESOLUTION; }
    int padMinPx() const { return Settings::PAD_MIN_PX; }
    bool landscape() const { return Settings::landscape; }
    QString currentState() const { return Settings::currentState; }
    int drawerW() const { return Settings::drawerW; }
    int alwaysDrawer() const { return Settings::alwaysDrawer; }
    bool alwaysDrawerB() const { return Settings::alwaysDrawerB; }
    int chatOnMainW() const { return Settings::chatOnMainW; }
    bool chatOnMainVisible() const { return Settings::chatOnMainVisible; }
    int chatOnMainH() const { return Settings::chatOnMainH; }
    int chatHalfW() const { return Settings::chatHalfW; }
    int minChatW() const { return Settings::minChatW; }
    int minChatMaxW() const { return Settings::minChatMaxW; }
    int maxChatW() const { return Settings::maxChatW; }
    QString backButtonLabel() const { return Settings::backButtonLabel; }
    int numInLivingroom() const { return Settings::numInLivingroom; }
    int unreadDialogs() const { return Settings::unreadDialogs; }
    int unreadMessagesMainChat() const { return Settings::unreadMessagesMainChat; }
    int vipCost() const { return Settings::vipCost; }
    int vipSupportCost() const { return Settings::vipSupportCost; }
    // This factor and the two below start as NaN, so a view has to test with isNaN() before it
    // shows or multiplies them; an equality test against NaN is false.
    double sellForMoneyGiftCoof() const { return Settings::sellForMoneyGiftCoof; }
    double sellPresentCoof() const { return Settings::sellPresentCoof; }
    double mainInRoomCoof() const { return Settings::mainInRoomCoof; }
    int chargeVoteMultiplier() const { return Settings::chargeVoteMultiplier; }
    int moneyForPrivateMsg() const { return Settings::moneyForPrivateMsg; }
    // Empty until prices have been stored. The list is handed out by value, so changing it in a
    // view leaves the setting untouched.
    QVariantList actualBerryPrice() const { return Settings::actualBerryPrice; }

signals:
    // The name is the spelling used in Settings, not the QML one: a listener for the scale
    // compares with SCALE_N, while the property is scaleN. The values travel as QVariant, so the
    // receiver must know the field's type to unpack them.
    void changed(const QString& name, const QVariant& old, const QVariant& now);
    // The signals from here down carry no value; a binding reacts by calling the getter again, so
    // the field must already hold its new value when one is emitted.
    void protocolChanged();
    void quellorUrlChanged();
    void previewUrlChanged();
    void imgUrlChanged();
    void wChanged();
    void hChanged();
    void scaleNChanged();
    void resolutionChanged();
    void padMinPxChanged();
    void landscapeChanged();
    void currentStateChanged();
    void drawerWChanged();
    void alwaysDrawerChanged();
    void alwaysDrawerBChanged();
    void chatOnMainWChanged();
    void chatOnMainVisibleChanged();
    void chatOnMainHChanged();
    void chatHalfWChanged();
    void minChatWChanged();
    void minChatMaxWChanged();
    void maxChatWChanged();
    void backButtonLabelChanged();
    void numInLivingroomChanged();
    void unreadDialogsChanged();
    void unreadMessagesMainChatChanged();
    void vipCostChanged();
    void vipSupportCostChanged();
    void sellForMoneyGiftCoofChanged();
    void sellPresentCoofChanged();
    void mainInRoomCoofChanged();
    void chargeVoteMultiplierChanged();
    void moneyForPrivateMsgChanged();
    void actualBerryPriceChanged();

private:
    // Without a public default constructor QML cannot build an instance of its own and has to use
    // create(); C++ code goes through instance().
    SettingsNotifier() = default;
};

} // namespace lumo
