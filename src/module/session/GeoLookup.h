#pragma once

#include <functional>

#include <QObject>
#include <QString>

namespace lumo {

// The country of the signed-in user from the address the server sees: the last address and
// its country code are kept in the store "ipNew"; a new address is looked up with up to three
// outside services in turn, each tried when the one before failed or named no country.
class GeoLookup : public QObject {
    Q_OBJECT
public:
    static inline const QString STORE = QStringLiteral("ipNew");
    static inline const QString IP = QStringLiteral("ip");
    static inline const QString LOCATION_CODE = QStringLiteral("locationCode");

    static GeoLookup* notifier();
    // Whether a session is signed in; "set_lang" goes out only then.
    static void setSignedIn(std::function<bool()> signedIn);

    // After each log-in with the address the server reported.
    static void checkIp(const QString& ip);
    static void updateGEO();
    static void setCountry(const QString& code);

    // The services' addresses: the deployment's hosts with the configured scheme; empty when
    // a host is not configured.
    static QString firstServiceUrl();
    static QString secondServiceUrl();
    static QString countryServiceUrl(const QString& uid);

    // Forgets the services' pending answers.
    static void reset();

signals:
    // The lower-case country code now in force (`locationCode` of the application object).
    void locationCodeChanged(const QString& code);
};

} // namespace lumo
