#pragma once

#include "module/ui/PopUp.h"
#include "module/users/User.h"

#include <QPointer>
#include <QString>

namespace zb::time {
class Timer;
}

namespace lumo {

// The overlay of a one-to-one call while it rings: the called user and a cancel button for an
// outgoing call, the caller's muted video with accept, decline and ignore for an incoming one.
// One instance is made with the app and reused for every call; the ring is a timer, and its
// end, for whatever reason, closes the screen.
class BattleCall : public PopUp {
    Q_OBJECT
    Q_PROPERTY(QString currentState READ currentState NOTIFY currentStateChanged)
    Q_PROPERTY(lumo::User* toUser READ toUserObject NOTIFY toUserChanged)
    Q_PROPERTY(bool privateCall READ privateCall NOTIFY privateCallChanged)
    Q_PROPERTY(int rotateCamCallAngle READ rotateCamCallAngle NOTIFY rotateCamCallAngleChanged)
    Q_PROPERTY(QString roomIdFromIncomingCall READ roomIdFromIncomingCall NOTIFY
                   roomIdFromIncomingCallChanged)
    Q_PROPERTY(bool play READ play NOTIFY playChanged)
    Q_PROPERTY(bool mobile READ mobile NOTIFY mobileChanged)
    Q_PROPERTY(bool ringing READ ringing NOTIFY ringingChanged)
    Q_PROPERTY(int ringMs READ ringMs CONSTANT)
    QML_ELEMENT
public:
    static inline const QString I_CALL = QStringLiteral("iCall");
    static inline const QString CALL_TO_ME = QStringLiteral("callToMe");
    static inline const QString CANCEL_CALL = QStringLiteral("cancelCall");
    static inline const QString CALL_NOT_ACCEPTED = QStringLiteral("callNotAccepted");
    static inline const QString ACCEPT_CALL = QStringLiteral("acceptCall");
    static constexpr qint64 RING_MS = 30000;
    static constexpr qint64 SHOW_DELAY_MS = 100;

    explicit BattleCall(QQuickItem* parent = nullptr);
    ~BattleCall() override;

    // The app's one call screen (`callScreen` of the app); null before it is made and after
    // it goes.
    static BattleCall* callScreen();
    static void setCallScreen(BattleCall* screen);
    // The call screen while it is the shown dialog.
    static BattleCall* onTop();

    QString currentState() const { return m_state; }
    const UserPtr& toUser() const { return m_toUser; }
    User* toUserObject() const { return m_toUser.get(); }
    bool privateCall() const { return m_private; }
    int rotateCamCallAngle() const { return m_angle; }
    QString roomIdFromIncomingCall() const { return m_room; }
    bool play() const { return m_play; }
    bool mobile() const { return m_mobile; }
    bool ringing() const;
    int ringMs() const { return int(RING_MS); }

    // Outgoing, after the caller's checks: "iCall" for the callee, shown SHOW_DELAY_MS later.
    // The caller sends "callToUser" itself.
    void callOut(const UserPtr& callee, bool privateCall);
    // Incoming: a running ring ends, then "callToMe" for the caller and shown. A room that is
    // empty becomes the signed-in user's own.
    void callIn(const UserPtr& caller, int angle, bool privateCall, const QString& roomId);
    // The caller's device turned: only while this incoming call is the shown dialog.
    static void validateCamAngle(const QString& uid, int angle);

    // Hang up (the cancel button, a tap around the card, decline, a video claim).
    Q_INVOKABLE void upBtn();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void ignore();
    Q_INVOKABLE QString str(const QString& key) const;
    // The ring ends without a command (the peer's answers); closes the screen when on top.
    void endRing();

    // The last screen made is gone (tests, a new run of the module).
    static void reset();

signals:
    void currentStateChanged();
    void toUserChanged();
    void privateCallChanged();
    void rotateCamCallAngleChanged();
    void roomIdFromIncomingCallChanged();
    void playChanged();
    void mobileChanged();
    void ringingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void ensureLook();
    void added();
    void removed();
    void closeIfIdle();
    void startRing();
    void ringRanOut();
    void send(const QString& command, bool withRoom = false);
    void setState(const QString& state);
    void setToUser(UserPtr user);
    void setPlay(bool play);
    void setAngle(int angle);
    void updateMobile();
    QString peerId() const;

    QString m_state = I_CALL;
    UserPtr m_toUser;
    bool m_private = false;
    int m_angle = 0;
    QString m_room;
    bool m_play = false;
    bool m_mobile = false;
    bool m_shown = false;
    zb::time::Timer* m_ring = nullptr;
    zb::time::Timer* m_showDelay = nullptr;
    QPointer<QQuickItem> m_look;
};

} // namespace lumo
