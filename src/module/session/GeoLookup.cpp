/*
 * Finds the user's country by asking geolocation services one after another, then passes it to the
 * user's record, the local store and the server. checkIp decides whether the stored code will do
 * or a lookup is due; updateGEO pairs each service's address with a reader for its reply, ask
 * walks that list one request at a time, and setCountry takes the first code found. Replies arrive
 * later, so a generation counter shared through st() lets reset turn away answers of an earlier
 * run.
 */
#include "module/session/GeoLookup.h"

#include "module/channels/MySO.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/Langs.h"
#include "module/lang/LumoPreloader.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/utils/JSONAPI.h"
#include "platform/config/Deployment.h"

#include <QUrl>
#include <QUrlQuery>

namespace lumo {

namespace {

struct State {
    std::function<bool()> signedIn;
    // Raised by reset: answers of an earlier run are dropped.
    int generation = 0;
};

State& st()
{
    static State s;
    return s;
}

// An empty result means the host is not configured; ask takes an empty address as the sign to go
// on to the next service.
QString serviceUrl(const char* hostKey, const char* path)
{
    const QString host = zb::config::text(QStringLiteral("hosts.") + QLatin1String(hostKey));
    if (host.isEmpty())
        return {};
    return Settings::protocol.get() + QStringLiteral("://") + host + QLatin1String(path);
}

// One service: its address, and the country code of its reply (empty when it names none).
struct Service {
    QString url;
    std::function<QString(const QVariant&)> code;
};

// Goes down one map level per key. With the path country, code, a reply of {country: {code: "DE"}}
// gives "DE"; a level that is not a map ends the walk with an empty text.
QString textAt(const QVariant& reply, std::initializer_list<const char*> path)
{
    QVariant at = reply;
    for (const char* key : path) {
        const auto map = fields::map(at);
        if (!map)
            return {};
        at = map->value(QLatin1String(key));
    }
    return fields::text(at).value_or(QString());
}

void ask(std::vector<Service> services, size_t index)
{
    // Services without a host are passed over as if they had failed.
    while (index < services.size() && services[index].url.isEmpty())
        ++index;
    if (index >= services.size())
        return;
    // The generation is noted when the request goes out and compared when it ends, so a reset in
    // between silences both outcomes.
    const int generation = st().generation;
    // Serves as the failure callback and as the way on after a reply without a code. The list is
    // captured by value because ask has returned by the time this runs.
    const auto next = [services, index, generation] {
        if (generation == st().generation)
            ask(services, index + 1);
    };
    JSONAPI::load(
        services[index].url,
        [services, index, generation, next](const QVariant& reply) {
            if (generation != st().generation)
                return;
            const QString code = services[index].code(reply);
            if (code.isEmpty())
                next();
            else
                GeoLookup::setCountry(code);
        },
        QStringLiteral("GET"), {}, true, true, next);
}

} // namespace

GeoLookup* GeoLookup::notifier()
{
    static GeoLookup one;
    return &one;
}

void GeoLookup::setSignedIn(std::function<bool()> signedIn)
{
    st().signedIn = std::move(signedIn);
}

QString GeoLookup::firstServiceUrl()
{
    return serviceUrl("geoIpFirst", "/json");
}
QString GeoLookup::secondServiceUrl()
{
    return serviceUrl("geoIpSecond", "/api");
}

QString GeoLookup::countryServiceUrl(const QString& uid)
{
    // The query is added only to a real address: with one attached, the result would no longer be
    // empty and ask would not skip the service.
    const QString base = serviceUrl("geoCountry", "/api/rest/country");
    if (base.isEmpty())
        return {};
    QUrl url(base);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), zb::config::text(QStringLiteral("geoCountryKey")));
    query.addQueryItem(QStringLiteral("uid"), uid);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void GeoLookup::checkIp(const QString& ip)
{
    if (MySO::getLSO(STORE, IP).toString() != ip) {
        MySO::putLSO(STORE, IP, ip);
        updateGEO();
        return;
    }
    const QString stored = MySO::getLSO(STORE, LOCATION_CODE).toString();
    // A known address without a stored code has no usable result yet, so the services are asked
    // again.
    if (stored.isEmpty()) {
        updateGEO();
        return;
    }
    emit notifier()->locationCodeChanged(stored);
    if (const UserPtr& me = My::info())
        me->setCountry(Langs::exportCountry(stored));
}

void GeoLookup::updateGEO()
{
    const QString uid = My::info() ? My::info()->iid() : QString();
    ask({{firstServiceUrl(), [](const QVariant& r) { return textAt(r, {"countryCode"}); }},
         {secondServiceUrl(),
          [](const QVariant& r) {
              return textAt(r, {"country", "code"});
          }},
         {countryServiceUrl(uid), [](const QVariant& r) { return textAt(r, {"code"}); }}},
        0);
}

void GeoLookup::setCountry(const QString& code)
{
    // Services may write the code in capitals; "DE" becomes "de" here, so the signal, the store
    // and the server get one spelling.
    const QString location = code.toLower();
    emit notifier()->locationCodeChanged(location);
    const QString country = Langs::exportCountry(location);
    const UserPtr& me = My::info();
    // Without a user, or with the country unchanged, the signal above is all that happens: neither
    // the store nor the server is touched.
    if (!me || me->country() == country)
        return;
    me->setCountry(country);
    if (MySO::getLSO(STORE, LOCATION_CODE).toString() == location)
        return;
    MySO::putLSO(STORE, LOCATION_CODE, location);
    // The first test guards against an unset function, as calling an empty std::function throws.
    if (st().signedIn && st().signedIn()) {
        JSONAPI::POST(QStringLiteral("set_lang"), {},
                      QVariantMap{{QStringLiteral("uid"), me->iid()},
                                  {QStringLiteral("lang"), LumoPreloader::DFLT_LANG()},
                                  {QStringLiteral("country"), location}});
    }
}

void GeoLookup::reset()
{
    // Requests are not cancelled; they run to their end and find that their number no longer
    // matches.
    ++st().generation;
}

namespace {
// Lookups in flight answer into nothing; the sign-in question goes back to none.
const ModuleReset registered{ResetOrder::GeoLookup, [] {
                                 GeoLookup::reset();
                                 GeoLookup::setSignedIn({});
                             }};
} // namespace

} // namespace lumo
