/*
 * Plays the side API and a few outside services from fixture files, with replies a test can
 * script. Side API requests come in through handle(), while listen() gives each outside service a
 * server of its own; both lead to serve(), which logs the outcome and sends it. In between,
 * answer() parses the query and picks the route, the route checks its fields strictly, and a
 * request that passes usually ends in scripted(), where the route's entry in m_routes may replace
 * the normal reply. Payouts go to m_payouts instead and cannot be scripted. Call describe() after
 * listen(), since it reports the ports in use.
 */
#include "sideapi/SideApiService.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

namespace zb::standin {

namespace {

// The outside names serve as log service, key under "hosts" and script route at once, and the geo
// ones also name their fixture file, such as geo/geoIpFirst.json. The method names are both the
// last part of the path and the script route. Changing one therefore changes what tests and
// fixtures have to say.
const QString kSideApi = QStringLiteral("sideApi");
const QString kPartners = QStringLiteral("partners");
const QString kGeoIpFirst = QStringLiteral("geoIpFirst");
const QString kGeoIpSecond = QStringLiteral("geoIpSecond");
const QString kGeoCountry = QStringLiteral("geoCountry");
const QString kSetLang = QStringLiteral("set_lang");
const QString kGetPresents = QStringLiteral("get_presents");
const QString kDeleteInvalidFriends = QStringLiteral("delete_invalid_friends");
const QString kSendBanPush = QStringLiteral("send_ban_push");
const QString kGetFans = QStringLiteral("lumo_get_fans");
const QString kPush = QStringLiteral("push");

// answerSideApi() refuses a POST method that is not in this list, and checkScript() takes its
// route names from it. The two GET methods are handled apart from it.
const QStringList& sideApiMethods()
{
    static const QStringList m{kSetLang,     kGetPresents, kDeleteInvalidFriends,
                               kSendBanPush, kPush,        kGetFans};
    return m;
}

// The services on hosts of their own, with the one path each answers.
const QList<std::pair<QString, QString>>& outsidePaths()
{
    static const QList<std::pair<QString, QString>> p{
        {kPartners, QStringLiteral("/partners/me")},
        {kGeoIpFirst, QStringLiteral("/json")},
        {kGeoIpSecond, QStringLiteral("/api")},
        {kGeoCountry, QStringLiteral("/api/rest/country")}};
    return p;
}

// The same fingerprint as the sign-in log's: tests can match a value without reading it.
QString fingerprint(const QString& value)
{
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(16));
}

// These two fields carry a session or the API key, so only their fingerprint reaches the log. A
// new field with a secret in it has to be added here, since queries and forms are both logged
// through this.
QString logged(const QString& name, const QString& value)
{
    return name == u"sid" || name == u"key" ? fingerprint(value) : value;
}

QByteArray toJson(const QJsonValue& v)
{
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument holds only an object or an array at its top, so a scalar is written inside an
    // array and the brackets are cut off again: "ok" becomes ["ok"] and then "ok" with its quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

struct Field {
    QString name;
    QString value;
};

// Strict application/x-www-form-urlencoded (also the query's form): name=value pairs joined
// by '&', '+' for a space, only %XX escapes, UTF-8 text.
bool parseForm(const QByteArray& encoded, QList<Field>* fields, QString* error)
{
    // No text at all is a valid form without fields. An empty part between two '&' is not, as it
    // has no '='.
    if (encoded.isEmpty())
        return true;
    static const QRegularExpression escapes(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    for (const QByteArray& part : encoded.split('&')) {
        // The split is at the first '=', so a value may contain more of them and may be empty. A
        // result of -1 means there is no '=', and 0 means there is no name before it.
        const qsizetype eq = part.indexOf('=');
        if (eq <= 0) {
            *error = QStringLiteral("a field without a name or '='");
            return false;
        }
        // fromPercentEncoding() reports no errors, so broken escapes such as "%zz" or a last
        // "100%" have to be caught before it runs.
        if (escapes.match(QString::fromLatin1(part)).hasMatch()) {
            *error = QStringLiteral("a '%' without two hex digits");
            return false;
        }
        const auto decode = [](QByteArray raw, QString* out) {
            // '+' is replaced while the text is still encoded, so that a plus sent as %2B stays a
            // plus.
            raw.replace('+', ' ');
            QStringDecoder utf8(QStringDecoder::Utf8);
            *out = utf8(QByteArray::fromPercentEncoding(raw));
            // The decoder does its work when its result is assigned to the string, so its error
            // state means something only after that line. Each name and value gets a fresh
            // decoder, because the state would otherwise carry over.
            return !utf8.hasError();
        };
        Field f;
        if (!decode(part.left(eq), &f.name) || !decode(part.mid(eq + 1), &f.value)) {
            *error = QStringLiteral("a field that is not UTF-8");
            return false;
        }
        fields->push_back(f);
    }
    return true;
}

// The wanted fields, each once and no other; in the wanted order when `ordered`.
QString checkFields(const QList<Field>& fields, const QStringList& wanted, bool ordered,
                    QHash<QString, QString>* values)
{
    // `values` doubles as the record of names already seen, so it has to be empty at the call.
    // With `ordered`, the position in the request must equal the position in `wanted`: for {key,
    // uid}, a request that starts with uid fails at once, as its index 1 is not 0. An empty result
    // means that the fields are right and `values` is complete.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& name = fields.at(i).name;
        if (!wanted.contains(name))
            return QStringLiteral("unknown field \"%1\"").arg(name);
        if (values->contains(name))
            return QStringLiteral("field \"%1\" repeated").arg(name);
        if (ordered && wanted.indexOf(name) != i)
            return QStringLiteral("field \"%1\" out of order (wanted: %2)")
                .arg(name, wanted.join(u", "));
        values->insert(name, fields.at(i).value);
    }
    for (const QString& name : wanted)
        if (!values->contains(name))
            return QStringLiteral("field \"%1\" missing").arg(name);
    return {};
}

// hasMatch() is content with a match anywhere in the value, so each pattern has to bring its own ^
// and $.
bool matches(const char* pattern, const QString& value)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(value).hasMatch();
}

bool isUserId(const QString& v)
{
    return matches("^[A-Za-z0-9_-]{1,64}$", v);
}

// Cuts off parameters and case, so "Application/X-WWW-Form-Urlencoded; charset=UTF-8" compares
// equal to the plain type.
QString mediaType(const HttpRequest& request)
{
    return QString::fromLatin1(request.headers.value("content-type"))
        .section(u';', 0, 0)
        .trimmed()
        .toLower();
}

// Pairs in an array keep the order and the repeats of a query, which an object would lose; both
// are things a request can be refused for.
QJsonArray queryPairs(const QList<Field>& fields)
{
    QJsonArray pairs;
    for (const Field& f : fields)
        pairs.append(QJsonArray{f.name, logged(f.name, f.value)});
    return pairs;
}

} // namespace

// The payout hooks read through `this` when they are called, not now. The balance comes from the
// partners fixture anew each time, so an edited file counts for the next payout. A missing file or
// a balance that is not a number gives no value, which the desk answers with 409.
SideApiService::SideApiService(const QString& fixtureDir,
                               std::function<bool(const QString&)> knowsSession, QObject* parent)
    : QObject(parent), m_fixtureDir(fixtureDir), m_knowsSession(std::move(knowsSession)),
      m_payouts(
          {[this](const QString& session) { return m_knowsSession && m_knowsSession(session); },
           [this]() -> std::optional<double> {
               QFile file(m_fixtureDir + QStringLiteral("/partners/me.json"));
               if (!file.open(QIODevice::ReadOnly))
                   return std::nullopt;
               const QJsonValue v =
                   QJsonDocument::fromJson(file.readAll()).object().value(u"balance");
               return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
           }})
{
    QByteArray key(16, Qt::Uninitialized);
    // Four 32-bit words fill exactly the 16 bytes, so the two numbers have to change together. The
    // result is a key of 32 hex digits, new for each service object, which clients can learn only
    // from describe().
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), 4);
    m_countryKey = QString::fromLatin1(key.toHex());
}

SideApiService::~SideApiService() = default;

bool SideApiService::listen(const QHostAddress& address, const QSslConfiguration& tls)
{
    m_address = address.toString();
    // The side API is not among these services: its requests arrive through handle() from a server
    // that someone else runs.
    for (const auto& [service, path] : outsidePaths()) {
        auto server = std::make_unique<HttpsServer>(
            tls, [this, service](const HttpRequest& request, std::shared_ptr<HttpReply> reply) {
                serve(service, request, reply);
            });
        // Port 0 leaves the choice of a free port to the system. A server joins m_servers only
        // once it listens, so describe() has a real port for each entry; the first failure ends
        // the loop.
        if (!server->listen(address, 0))
            return false;
        m_servers.emplace_back(service, std::move(server));
    }
    return true;
}

void SideApiService::describe(QJsonObject& config) const
{
    // The hosts already in the config are kept and these are added to them, so other services can
    // write to the same object before or after. The country key stands here in full, as clients
    // need it for their queries.
    QJsonObject hosts = config.value(QStringLiteral("hosts")).toObject();
    for (const auto& [service, server] : m_servers)
        hosts.insert(service, QString(m_address + u':' + QString::number(server->port())));
    config.insert(QStringLiteral("hosts"), hosts);
    config.insert(QStringLiteral("geoCountryKey"), m_countryKey);
}

bool SideApiService::handle(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply)
{
    // Payouts have a desk with its own checks, so they skip serve() and the query parser. Their
    // log entry is made here and holds only the path and the status, nothing of the form.
    if (PayoutDesk::handles(request)) {
        const HttpResponse outcome = m_payouts.answer(request);
        emit requestSeen(QJsonObject{{QStringLiteral("event"), QStringLiteral("request")},
                                     {QStringLiteral("service"), QStringLiteral("payouts")},
                                     {QStringLiteral("path"), request.url.path()},
                                     {QStringLiteral("status"), outcome.status}});
        reply->send(outcome);
        return true;
    }
    // Only single names: the image host's /lumo/img/... may share this address.
    static const QRegularExpression methodPath(QStringLiteral("^/lumo/[^/]+$"));
    if (!methodPath.match(request.url.path()).hasMatch())
        return false;
    serve(kSideApi, request, reply);
    return true;
}

// Both entrances meet here, so the log has one form for all routes. `entry` is filled in by the
// methods below while they check, which is why a refused request still shows the fields that were
// read. A dropped connection is logged with status 0, as no reply is sent.
void SideApiService::serve(const QString& service, const HttpRequest& request,
                           const std::shared_ptr<HttpReply>& reply)
{
    QJsonObject entry{{QStringLiteral("event"), QStringLiteral("request")},
                      {QStringLiteral("service"), service},
                      {QStringLiteral("method"), QString::fromLatin1(request.method)},
                      {QStringLiteral("path"), request.url.path()}};
    const Outcome outcome = answer(service, request, entry);
    entry.insert(QStringLiteral("status"), outcome.drop ? 0 : outcome.status);
    if (!outcome.error.isEmpty())
        entry.insert(QStringLiteral("error"), outcome.error);
    // Logged before the reply leaves, so a client that has its answer finds the line.
    emit requestSeen(entry);
    if (outcome.drop)
        reply->abort();
    else
        reply->send({outcome.status, outcome.contentType, outcome.body});
}

// The message is given twice, in the body for the client and as the outcome's error, which serve()
// writes to the log.
SideApiService::Outcome SideApiService::refuse(int status, const char* code, const QString& message)
{
    const QJsonObject body{
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), QString::fromLatin1(code)},
                                              {QStringLiteral("message"), message}}}};
    return {status, "application/json", toJson(body), message, false};
}

SideApiService::Outcome SideApiService::answer(const QString& service, const HttpRequest& request,
                                               QJsonObject& entry)
{
    // The query is taken still encoded, so that parseForm() sees the escapes as they were sent. It
    // is parsed before any route is chosen: a broken query gets the same 400 everywhere.
    const QByteArray query = request.url.query(QUrl::FullyEncoded).toUtf8();
    QList<Field> queryFields;
    QString queryError;
    const bool queryParsed = parseForm(query, &queryFields, &queryError);
    // A query that cannot be parsed is logged as an empty array and not as raw text, since a
    // session in it could not be picked out and hidden.
    if (!query.isEmpty())
        entry.insert(QStringLiteral("query"), queryParsed ? queryPairs(queryFields) : QJsonArray{});
    if (!queryParsed)
        return refuse(400, "bad_request", QStringLiteral("query: ") + queryError);
    // "/lumo/" has 6 characters, so "/lumo/push" gives the method "push".
    return service == kSideApi ? answerSideApi(request.url.path().mid(6), request, entry)
                               : answerOutside(service, request);
}

SideApiService::Outcome
SideApiService::answerSideApi(const QString& method, const HttpRequest& request, QJsonObject& entry)
{
    // These two methods are GETs with a query, so they must branch off before the rules for POSTs
    // below.
    if (method == u"get_gift_sets")
        return answerGiftSets(request, entry);
    if (method == u"get_user_account_data") {
        // This answer does not pass through scripted(), and checkScript() accordingly knows no
        // route of this name.
        const AccountDataAnswer a = answerAccountData(
            request.method, QUrlQuery(request.url.query(QUrl::FullyEncoded)), m_accounts);
        return {a.status, "application/json", toJson(a.body), a.error, false};
    }
    if (!sideApiMethods().contains(method))
        return refuse(404, "unknown_method",
                      QStringLiteral("no side API method \"%1\"").arg(method));
    if (request.method != "POST")
        return refuse(405, "method_not_allowed", QStringLiteral("side API methods are POSTs"));
    if (!request.url.query().isEmpty())
        return refuse(400, "bad_request",
                      QStringLiteral("the fields go in the body, not the query"));
    if (mediaType(request) != u"application/x-www-form-urlencoded")
        return refuse(415, "unsupported_media_type",
                      QStringLiteral("the body must be application/x-www-form-urlencoded"));
    QList<Field> fields;
    QString error;
    if (!parseForm(request.body, &fields, &error))
        return refuse(400, "bad_request", QStringLiteral("form: ") + error);
    // The form is logged before its fields are checked, so refused requests show what they sent.
    // As an object it keeps one value per name, the last, and not the order.
    QJsonObject form;
    for (const Field& f : fields)
        form.insert(f.name, logged(f.name, f.value));
    entry.insert(QStringLiteral("form"), form);

    QHash<QString, QString> v;
    // In the branches below each check runs only while `error` is empty, so the client is told of
    // the first thing wrong. The form's shape is settled first and the session after it: a
    // malformed request gets 400 even when its session is unknown.
    const QJsonObject ok{{QStringLiteral("result"), QStringLiteral("ok")}};
    if (method == kSetLang) {
        error = checkFields(
            fields, {QStringLiteral("uid"), QStringLiteral("lang"), QStringLiteral("country")},
            false, &v);
        if (error.isEmpty() && !isUserId(v.value(QStringLiteral("uid"))))
            error = QStringLiteral("uid must be a user id");
        if (error.isEmpty() && !matches("^[a-z]{2}$", v.value(QStringLiteral("lang"))))
            error = QStringLiteral("lang must be a two-letter lower-case language");
        // The pattern takes 2 to 10 characters: "us" passes, "u" and "US" do not.
        if (error.isEmpty() &&
            !matches("^[a-z][a-z0-9_-]{1,9}$", v.value(QStringLiteral("country"))))
            error = QStringLiteral("country must be a lower-case code");
        if (!error.isEmpty())
            return refuse(400, "bad_request", error);
        return scripted(method, ok, {});
    }
    if (method == kGetFans) {
        error = checkFields(fields, {QStringLiteral("uid")}, false, &v);
        if (error.isEmpty() && !isUserId(v.value(QStringLiteral("uid"))))
            error = QStringLiteral("uid must be a user id");
        if (!error.isEmpty())
            return refuse(400, "bad_request", error);
        // An "empty" script answers with a result that has no "fans" at all, while a user without
        // fans gets an empty array; clients can be tested on both.
        return scripted(method, fansReply(v.value(QStringLiteral("uid"))),
                        {{QStringLiteral("result"), QJsonObject{}}});
    }
    if (method == kGetPresents) {
        error = checkFields(fields, {QStringLiteral("uid")}, false, &v);
        if (error.isEmpty() && !isUserId(v.value(QStringLiteral("uid"))))
            error = QStringLiteral("uid must be a user id");
        if (!error.isEmpty())
            return refuse(400, "bad_request", error);
        // The fixture has to be there even when the media server supplies the presents, since it
        // is read and checked first.
        const QJsonValue all = readFixture(QStringLiteral("sideapi/presents.json"));
        if (!all.isObject())
            return refuse(500, "fixture", QStringLiteral("no sideapi/presents.json fixture"));
        const std::optional<QJsonArray> live = livePresents(v.value(QStringLiteral("uid")));
        // A live list wins even when it is empty: it means a known user without presents. Only
        // when there is no live answer is the fixture asked, and a user it does not list gets an
        // empty array.
        const QJsonValue presents =
            live ? QJsonValue(*live) : all.toObject().value(v.value(QStringLiteral("uid")));
        const QJsonObject reply{{QStringLiteral("result"),
                                 QJsonObject{{QStringLiteral("presents"),
                                              presents.isArray() ? presents : QJsonArray{}}}}};
        return scripted(method, reply, {{QStringLiteral("result"), QJsonObject{}}});
    }
    if (method == kSendBanPush) {
        // The banned user's session and network id, and the id of who banned them: ids only,
        // the server looks the names up itself.
        error = checkFields(
            fields, {QStringLiteral("sid"), QStringLiteral("fid"), QStringLiteral("bannerIid")},
            false, &v);
        // An account without a platform id sends an empty one.
        const QString fid = v.value(QStringLiteral("fid"));
        if (error.isEmpty() && !fid.isEmpty() && !isUserId(fid))
            error = QStringLiteral("fid must be the user's platform id or empty");
        if (error.isEmpty() && !isUserId(v.value(QStringLiteral("bannerIid"))))
            error = QStringLiteral("bannerIid must be a user id");
        if (!error.isEmpty())
            return refuse(400, "bad_request", error);
        // Without a callback no session counts as known, so the answer is 403.
        if (!m_knowsSession || !m_knowsSession(v.value(QStringLiteral("sid"))))
            return refuse(403, "bad_session", QStringLiteral("unknown session"));
        return scripted(method, ok, {});
    }
    if (method == kPush) {
        // The followers' notice of a broadcast start: the session and the platform id only.
        error = checkFields(fields, {QStringLiteral("sid"), QStringLiteral("fid")}, false, &v);
        const QString fid = v.value(QStringLiteral("fid"));
        if (error.isEmpty() && !fid.isEmpty() && !isUserId(fid))
            error = QStringLiteral("fid must be the user's platform id or empty");
        if (!error.isEmpty())
            return refuse(400, "bad_request", error);
        if (!m_knowsSession || !m_knowsSession(v.value(QStringLiteral("sid"))))
            return refuse(403, "bad_session", QStringLiteral("unknown session"));
        return scripted(method, ok, {});
    }
    // What is left here is delete_invalid_friends, the one listed method without a branch above. A
    // method added to sideApiMethods() needs its own branch before this point, or it would be held
    // to these fields.
    error = checkFields(fields, {QStringLiteral("sid"), QStringLiteral("invalid_uids")}, false, &v);
    if (!error.isEmpty())
        return refuse(400, "bad_request", error);
    const QJsonDocument invalid =
        QJsonDocument::fromJson(v.value(QStringLiteral("invalid_uids")).toUtf8());
    // Text that is not JSON gives a null document, which is no array either, so it ends in the
    // same refusal. The entries themselves are not looked at.
    if (!invalid.isArray() || invalid.array().isEmpty())
        return refuse(400, "bad_request",
                      QStringLiteral("invalid_uids must be a JSON array with entries"));
    if (!m_knowsSession || !m_knowsSession(v.value(QStringLiteral("sid"))))
        return refuse(403, "bad_session", QStringLiteral("unknown session"));
    return scripted(method, ok, {});
}

SideApiService::Outcome SideApiService::answerOutside(const QString& service,
                                                      const HttpRequest& request)
{
    const auto it = std::find_if(outsidePaths().begin(), outsidePaths().end(),
                                 [&](const auto& p) { return p.first == service; });
    // Each of these services answers a single path, compared exactly; a trailing slash is already
    // a 404.
    if (it == outsidePaths().end() || request.url.path() != it->second)
        return refuse(404, "not_found",
                      QStringLiteral("nothing at %1 here").arg(request.url.path()));
    if (request.method != "GET")
        return refuse(405, "method_not_allowed", QStringLiteral("only GET is served here"));
    if (!request.body.isEmpty())
        return refuse(400, "bad_request", QStringLiteral("a GET carries no body"));
    QList<Field> query;
    QString error;
    parseForm(request.url.query(QUrl::FullyEncoded).toUtf8(), &query,
              &error); // checked in answer()
    if (service == kGeoCountry) {
        QHash<QString, QString> v;
        // This is the one route where the order of the fields counts: key first, then uid. The key
        // itself is compared only once the query has the right form, so a wrong form gets 400 and
        // a wrong key 403.
        error = checkFields(query, {QStringLiteral("key"), QStringLiteral("uid")}, true, &v);
        if (error.isEmpty() && !isUserId(v.value(QStringLiteral("uid"))))
            error = QStringLiteral("uid must be a user id");
        if (!error.isEmpty())
            return refuse(400, "bad_request", QStringLiteral("query: ") + error);
        if (v.value(QStringLiteral("key")) != m_countryKey)
            return refuse(403, "bad_key", QStringLiteral("unknown API key"));
    } else if (!query.isEmpty()) {
        return refuse(400, "bad_request", QStringLiteral("no query wanted"));
    }
    const QString fixture = service == kPartners
                                ? QStringLiteral("partners/me.json")
                                : QStringLiteral("geo/") + service + QStringLiteral(".json");
    const QJsonValue reply = readFixture(fixture);
    // The fixture is needed even when a script replaces the reply, because this test comes before
    // scripted().
    if (reply.isUndefined())
        return refuse(500, "fixture", QStringLiteral("no %1 fixture").arg(fixture));
    return scripted(service, reply, {});
}

// Gets only requests that passed their route's checks, so a refused one does not use up a scripted
// count. `empty` is the route's own idea of a reply without content.
SideApiService::Outcome SideApiService::scripted(const QString& route,
                                                 const QJsonValue& fixtureReply,
                                                 const QJsonObject& empty)
{
    Route& r = m_routes[route];
    // The mode is copied before the count goes down, because the last counted request still has to
    // get it. With mode "fail" and times 2, the first request leaves 1 and gets 503, the second
    // leaves 0, sets the route back to "ok" and still gets 503, and the third is answered
    // normally. A count of 0 means no limit.
    const QString mode = r.mode;
    if (r.times > 0 && --r.times == 0)
        r.mode = QStringLiteral("ok");
    if (mode == u"fail")
        return {503, "text/plain", "unavailable\n", {}, false};
    if (mode == u"drop")
        return {0, {}, {}, {}, true};
    // The JSON breaks off after the colon under a status of 200, so only a client that checks its
    // parse will notice.
    if (mode == u"malformed")
        return {200, "application/json", "{\"result\": ", {}, false};
    if (mode == u"empty")
        return {200, "application/json", toJson(empty), {}, false};
    // A scripted reply stands in for the fixture only here, in the normal case. It is not tied to
    // the count and stays until a script clears it.
    return {
        200, "application/json", toJson(r.reply.isUndefined() ? fixtureReply : r.reply), {}, false};
}

// The file is read at each call, so changes to it show without a restart. A missing file and
// broken JSON both give Undefined, which callers can tell apart from a file that holds an empty
// object or array.
QJsonValue SideApiService::readFixture(const QString& relative) const
{
    QFile f(QDir(m_fixtureDir).filePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        return QJsonValue::Undefined;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue::Undefined;
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

// Goes through the whole script and changes nothing; the result is empty when it can be applied,
// else the first complaint. Any JSON value may be a "reply", so that key is not looked into.
QString SideApiService::checkScript(const QJsonValue& script) const
{
    if (!script.isObject())
        return QStringLiteral("sideApi: wants an object of routes");
    static const QStringList modes{QStringLiteral("ok"), QStringLiteral("empty"),
                                   QStringLiteral("fail"), QStringLiteral("drop"),
                                   QStringLiteral("malformed")};
    const QJsonObject routes = script.toObject();
    for (auto it = routes.begin(); it != routes.end(); ++it) {
        const bool known = sideApiMethods().contains(it.key()) || it.key() == u"get_gift_sets" ||
                           std::any_of(outsidePaths().begin(), outsidePaths().end(),
                                       [&](const auto& p) { return p.first == it.key(); });
        if (!known)
            return QStringLiteral("sideApi: unknown route \"%1\"").arg(it.key());
        if (!it.value().isObject())
            return QStringLiteral("sideApi: %1 wants an object").arg(it.key());
        const QJsonObject o = it.value().toObject();
        for (auto k = o.begin(); k != o.end(); ++k)
            if (k.key() != u"mode" && k.key() != u"times" && k.key() != u"reply")
                return QStringLiteral("sideApi: %1 has an unknown key \"%2\"")
                    .arg(it.key(), k.key());
        // A mode that is not a string reads as an empty one, which is not in the list, so it is
        // refused here as well.
        if (o.contains(QStringLiteral("mode")) &&
            !modes.contains(o.value(QStringLiteral("mode")).toString()))
            return QStringLiteral("sideApi: %1's mode must be one of %2")
                .arg(it.key(), modes.join(u", "));
        if (o.contains(QStringLiteral("times"))) {
            const QJsonValue t = o.value(QStringLiteral("times"));
            // The range is tested before the conversion to int, so the value always fits. The last
            // comparison finds fractions: 2.5 becomes 2, which is not equal to 2.5.
            if (!t.isDouble() || t.toDouble() < 1 || t.toDouble() > 1e6 ||
                t.toDouble() != double(int(t.toDouble())))
                return QStringLiteral("sideApi: %1's times must be a whole number from 1")
                    .arg(it.key());
        }
    }
    return {};
}

void SideApiService::applyScript(const QJsonValue& script)
{
    // The check covers all routes before the first is touched, so a script with one bad route
    // changes none. Nothing is reported here; a caller that wants the reason asks checkScript()
    // itself.
    if (!checkScript(script).isEmpty())
        return;
    const QJsonObject routes = script.toObject();
    // Keys a route leaves out keep their present values, and routes the script does not name stay
    // as they are.
    for (auto it = routes.begin(); it != routes.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Route& r = m_routes[it.key()];
        if (o.contains(QStringLiteral("mode"))) {
            r.mode = o.value(QStringLiteral("mode")).toString();
            // A new mode first clears the old count, so {"mode": "fail"} lasts until the next
            // script, while {"mode": "fail", "times": 3} ends after three requests. "times" has to
            // be read after this, or its value would be lost.
            r.times = 0;
        }
        if (o.contains(QStringLiteral("times")))
            r.times = o.value(QStringLiteral("times")).toInt();
        if (o.contains(QStringLiteral("reply"))) {
            const QJsonValue reply = o.value(QStringLiteral("reply"));
            // Null takes a scripted reply away and brings the fixture back, so a plain null cannot
            // itself be scripted as a reply.
            r.reply = reply.isNull() ? QJsonValue(QJsonValue::Undefined) : reply;
        }
    }
}

} // namespace zb::standin
