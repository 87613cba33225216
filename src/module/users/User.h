#pragma once

#include "module/users/RQInfo.h"

#include <limits>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace lumo {

class User;
using UserPtr = std::shared_ptr<User>;

// Carries the class-wide change notice of User::expToLvl.
class UserClassNotifier : public QObject {
    Q_OBJECT
signals:
    void fieldChanged(const QString& field, const QVariant& oldValue, const QVariant& newValue);
};

// One user's profile as the client knows it. There is one record per id (see PoolUsers);
// a fresh server object for the id updates that record in place (createFromGAE).
// Every field notifies its own signal and fieldChanged(name, old, new) on a real change;
// writing the value that reading already gives does nothing, not even the field's rule.
class User : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString iid READ iid CONSTANT)
    Q_PROPERTY(QString fid READ fid WRITE setFid NOTIFY fidChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString avatar READ avatar WRITE setAvatar NOTIFY avatarChanged)
    Q_PROPERTY(QString photo READ photo WRITE setPhoto NOTIFY photoChanged)
    Q_PROPERTY(int experience READ experience WRITE setExperience NOTIFY experienceChanged)
    Q_PROPERTY(int lvl READ lvl WRITE setLvl NOTIFY lvlChanged)
    Q_PROPERTY(double vip READ vip WRITE setVip NOTIFY vipChanged)
    Q_PROPERTY(bool sex READ sex WRITE setSex NOTIFY sexChanged)
    Q_PROPERTY(int age READ age WRITE setAge NOTIFY ageChanged)
    Q_PROPERTY(double birthday READ birthday WRITE setBirthday NOTIFY birthdayChanged)
    Q_PROPERTY(QString country READ country WRITE setCountry NOTIFY countryChanged)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
    Q_PROPERTY(bool online READ online WRITE setOnline NOTIFY onlineChanged)
    Q_PROPERTY(
        qint64 lastActivity READ lastActivity WRITE setLastActivity NOTIFY lastActivityChanged)
    Q_PROPERTY(int likesLeft READ likesLeft WRITE setLikesLeft NOTIFY likesLeftChanged)
    Q_PROPERTY(QVariantList showcase READ showcase WRITE setShowcase NOTIFY showcaseChanged)
    Q_PROPERTY(
        int totalPresents READ totalPresents WRITE setTotalPresents NOTIFY totalPresentsChanged)
    Q_PROPERTY(int claimRating READ claimRating WRITE setClaimRating NOTIFY claimRatingChanged)
    Q_PROPERTY(QVariant rqinfo READ rqinfoValue NOTIFY rqinfoChanged)

public:
    static constexpr int ID_LENGTH = 32;
    static constexpr int MAX_NAME_LENGTH = 14;

    explicit User(QString id, QObject* parent = nullptr);

    static UserPtr make(const QString& id) { return std::make_shared<User>(id); }

    static bool isGuest(const QString& id) { return id.size() < ID_LENGTH; }
    bool isGuest() const { return isGuest(m_iid); }
    static int getMaxEnergy(int level) { return 100 + 50 * level; }
    static QString generateGuestName(const QString& id);
    // Cleans a name on the way in; empty when the value must change nothing.
    static QString cleanName(const QString& value);
    // The 100 by 100 variant of a photo URL, or empty.
    static QString avatarOfPhoto(const QString& photo);
    static int birthdayToAge(double birthdayMs, qint64 nowUtcMs);

    // Reads a server user object into the record for `id` (the pooled one, else a new one);
    // every field is type-checked and a wrong or missing one takes its default.
    static UserPtr createFromGAE(const QVariantMap& object, const QString& id,
                                 bool keepName = false);

    static const QList<int>& expToLvl();
    static void setExpToLvl(const QList<int>& table);
    static UserClassNotifier* classNotifier();

    void validateShowcase();

    const QString& iid() const { return m_iid; }
    const QString& fid() const { return m_fid; }
    const QString& name() const { return m_name; }
    QString avatar() const { return m_avatar.isEmpty() ? m_name : m_avatar; }
    const QString& storedAvatar() const { return m_avatar; }
    const QString& photo() const { return m_photo; }
    int experience() const;
    int storedExperience() const { return m_experience; }
    int lvl() const { return m_lvl; }
    double vip() const { return m_vip; }
    bool sex() const { return m_sex; }
    int age() const { return m_age; }
    double birthday() const { return m_birthday; }
    const QString& country() const { return m_country; }
    const QString& lang() const { return m_lang; }
    bool online() const { return m_online; }
    qint64 lastActivity() const { return m_lastActivity; }
    int likesLeft() const { return m_likesLeft; }
    const QVariantList& showcase() const { return m_showcase; }
    int totalPresents() const { return m_totalPresents; }
    int claimRating() const { return m_claimRating; }
    const std::optional<RQInfo>& rqinfo() const { return m_rqinfo; }
    QVariant rqinfoValue() const { return m_rqinfo ? QVariant::fromValue(*m_rqinfo) : QVariant(); }

    void setFid(const QString& v);
    void setName(const QString& v);
    void setAvatar(const QString& v);
    void setPhoto(const QString& v);
    void setExperience(int v);
    void setLvl(int v);
    void setVip(double v);
    void setSex(bool v);
    void setAge(int v);
    void setBirthday(double v);
    void setCountry(const QString& v);
    void setLang(const QString& v);
    void setOnline(bool v);
    void setLastActivity(qint64 v);
    void setLikesLeft(int v);
    void setShowcase(const QVariantList& v);
    void setTotalPresents(int v);
    void setClaimRating(int v);
    void setRqinfo(const std::optional<RQInfo>& v);

    // Recomputes lvl from the table (no-op without one).
    void updateLevel();

signals:
    void fieldChanged(const QString& field, const QVariant& oldValue, const QVariant& newValue);
    void fidChanged();
    void nameChanged();
    void avatarChanged();
    void photoChanged();
    void experienceChanged();
    void lvlChanged();
    void vipChanged();
    void sexChanged();
    void ageChanged();
    void birthdayChanged();
    void countryChanged();
    void langChanged();
    void onlineChanged();
    void lastActivityChanged();
    void likesLeftChanged();
    void showcaseChanged();
    void totalPresentsChanged();
    void claimRatingChanged();
    void rqinfoChanged();

private:
    bool isSignedIn() const;
    void notify(const QString& field, const QVariant& oldValue, const QVariant& newValue,
                void (User::*signal)());

    QString m_iid;
    QString m_fid;
    QString m_name = QStringLiteral("Gst");
    QString m_avatar;
    QString m_photo;
    int m_experience = 0;
    int m_lvl = 0;
    double m_vip = std::numeric_limits<double>::quiet_NaN();
    bool m_sex = true;
    int m_age = 21;
    double m_birthday = std::numeric_limits<double>::quiet_NaN();
    QString m_country;
    QString m_lang = QStringLiteral("en");
    bool m_online = false;
    qint64 m_lastActivity = 0;
    int m_likesLeft = 0;
    QVariantList m_showcase;
    int m_totalPresents = 0;
    int m_claimRating = 0;
    std::optional<RQInfo> m_rqinfo;
};

} // namespace lumo
