#pragma once

#include "module/users/User.h"

#include <functional>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace lumo {

// What the camera rule asks of the neighbours that own the answers (the room controller, the own
// camera, the moderation register); the start-up installs them, and without one nothing is
// broadcast, the camera is off and nothing was reported.
struct BroadcastServices {
    std::function<QString()> broadcastingInRoomNow;
    std::function<bool()> cameraActive;
    std::function<bool(const QString& uid)> videoReported;
};

// The catalogue's register still has an interim struct of this name until the catalogue lands;
// the inline namespace keeps the two apart at link time.
inline namespace live {

// One live broadcast, or a user shown without a camera, as the catalogue and the room tiles
// share it. Every real change of a field is announced with its name and both values.
class BroadcastData : public QObject {
    Q_OBJECT
    Q_PROPERTY(lumo::User* user READ userObject NOTIFY changed)
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY changed)
    Q_PROPERTY(QString state READ state WRITE setState NOTIFY changed)
    Q_PROPERTY(int rotateCamAngle READ rotateCamAngle WRITE setRotateCamAngle NOTIFY changed)
    Q_PROPERTY(double sortRating READ sortRating WRITE setSortRating NOTIFY changed)
    Q_PROPERTY(int numUsers READ numUsers WRITE setNumUsers NOTIFY changed)
    Q_PROPERTY(QString bid READ bid WRITE setBid NOTIFY changed)
    Q_PROPERTY(int videoW READ videoW WRITE setVideoW NOTIFY changed)
    Q_PROPERTY(int videoH READ videoH WRITE setVideoH NOTIFY changed)
    Q_PROPERTY(bool hidden READ hidden WRITE setHidden NOTIFY changed)
    Q_PROPERTY(bool noCam READ noCam WRITE setNoCam NOTIFY changed)
    Q_PROPERTY(int claimsPower READ claimsPower WRITE setClaimsPower NOTIFY changed)
    Q_PROPERTY(QVariantList claimsID READ claimsID WRITE setClaimsID NOTIFY changed)
    Q_PROPERTY(int claimsNum READ claimsNum WRITE setClaimsNum NOTIFY changed)
    Q_PROPERTY(QVariantMap claimsTypes READ claimsTypes WRITE setClaimsTypes NOTIFY changed)

public:
    explicit BroadcastData(QObject* parent = nullptr);
    ~BroadcastData() override;

    static void installServices(BroadcastServices services);
    static const BroadcastServices& services();

    // The camera rule for a record, without changing it.
    static bool noCam(const BroadcastData& record);

    const UserPtr& user() const { return m_user; }
    User* userObject() const { return m_user.get(); }
    void setUser(UserPtr user);
    const QString& roomId() const { return m_roomId; }
    void setRoomId(const QString& v);
    // Writers assign the user first: the camera rule reads it.
    const QString& state() const { return m_state; }
    void setState(const QString& v);
    int rotateCamAngle() const { return m_rotateCamAngle; }
    void setRotateCamAngle(int v);
    double sortRating() const { return m_sortRating; }
    void setSortRating(double v);
    int numUsers() const { return m_numUsers; }
    void setNumUsers(int v);
    const QString& bid() const { return m_bid; }
    void setBid(const QString& v);
    int videoW() const { return m_videoW; }
    void setVideoW(int v);
    int videoH() const { return m_videoH; }
    void setVideoH(int v);
    bool hidden() const { return m_hidden; }
    void setHidden(bool v);
    bool noCam() const { return m_noCam; }
    void setNoCam(bool v);
    int claimsPower() const { return m_claimsPower; }
    void setClaimsPower(int v);
    const QVariantList& claimsID() const { return m_claimsID; }
    void setClaimsID(const QVariantList& v);
    int claimsNum() const { return m_claimsNum; }
    void setClaimsNum(int v);
    const QVariantMap& claimsTypes() const { return m_claimsTypes; }
    void setClaimsTypes(const QVariantMap& v);

    // The server's "broadcastStarts" entry into the record, in the catalogue's order: user,
    // room, the user's likes, the metadata when present, the stream name, the viewers, then the
    // state. The rating is the catalogue's.
    void fillFromStart(const QVariantMap& data, UserPtr user, int numUsers);

    // The stream name of a broadcast: the server's, else the user id followed by "_flv".
    static QString streamName(const QString& uid, const QString& bid = {});

signals:
    void fieldChanged(const QString& field, const QVariant& oldValue, const QVariant& newValue);
    void changed();

private:
    template <typename T> void assign(T& field, const T& value, const char* name);

    UserPtr m_user;
    QString m_roomId;
    QString m_state;
    int m_rotateCamAngle = 0;
    double m_sortRating;
    int m_numUsers = 1;
    QString m_bid;
    int m_videoW = 0;
    int m_videoH = 0;
    bool m_hidden = false;
    bool m_noCam = false;
    int m_claimsPower = 0;
    QVariantList m_claimsID;
    int m_claimsNum = 0;
    QVariantMap m_claimsTypes;
};

} // namespace live

} // namespace lumo
