// The stand-in's side API (/lumo/ methods on the platform's address), partner service and geo
// services as the client reaches them over HTTPS: what each accepts, what it refuses and why,
// the scripted failures, and what its request log shows.

#include "Wait.h"

#include <memory>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using zb::test::waitUntil;

namespace {

const QByteArray kForm = "application/x-www-form-urlencoded";
const QByteArray kNone;
const QString kMarta = QStringLiteral("a00000000000000000000000000000a1");
// A session the stand-in's media server logs in (its log-in fixtures).
const QString kKnownSession = QStringLiteral("sess-friends-1");

// The parts of a reply that outlive the QNetworkReply. The status is 0 when the connection ended
// without an HTTP answer, and json() gives an empty object when the body is not a JSON object.
struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

class SideApiTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, so the real addresses are known only from the
    // configuration the program writes. On a failed first start s_config stays empty, and SetUp()
    // reports that for each test.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        s_process = std::make_unique<QProcess>();
        s_process->start(QStringLiteral(ZB_STANDIN),
                         {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--info"), s_dir->filePath(QStringLiteral("info"))});
        // The info file is read only after the "listening" line has come. An empty object here
        // means that the line did not arrive, for instance because the program ended.
        if (nextLine([](const QJsonObject& o) {
                return o.value(QStringLiteral("event")).toString() == u"listening";
            }).isEmpty())
            return;
        // The info file holds just the path of the configuration, and it takes a second read to
        // get the JSON itself. The path is trimmed because a trailing line break would make it
        // name another file.
        QFile info(s_dir->filePath(QStringLiteral("info")));
        if (info.open(QIODevice::ReadOnly)) {
            QFile config(QString::fromUtf8(info.readAll().trimmed()));
            if (config.open(QIODevice::ReadOnly))
                s_config = QJsonDocument::fromJson(config.readAll()).object();
        }
    }
    static void TearDownTestSuite()
    {
        s_process->terminate(); // by its pid
        if (!s_process->waitForFinished(5000))
            s_process->kill();
        // The process goes before the directory its info file lies in. Destroying a QProcess whose
        // program still runs kills the program and waits for it, so a killed one has ended before
        // the directory is removed.
        s_process.reset();
        s_dir.reset();
    }

    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no request is built from
    // an empty host name.
    void SetUp() override { ASSERT_FALSE(s_config.isEmpty()) << "the stand-in did not start"; }
    // Cases that share the program start from its fixtures.
    void TearDown() override
    {
        // Both members are reset because they are independent: a scripted reply outlasts a later
        // change of mode, and only null brings the fixture back. A new route that tests script
        // belongs in this list, or its setting leaks into the next test.
        QJsonObject routes;
        for (const char* route :
             {"set_lang", "get_presents", "delete_invalid_friends", "send_ban_push", "push",
              "partners", "geoIpFirst", "geoIpSecond", "geoCountry"})
            routes.insert(QLatin1String(route),
                          QJsonObject{{QStringLiteral("mode"), QStringLiteral("ok")},
                                      {QStringLiteral("reply"), QJsonValue::Null}});
        // GoogleTest calls TearDown() even after SetUp() failed, and then there may be no program
        // to send a script to.
        if (!s_config.isEmpty()) {
            // Waiting for the script's acknowledgement also passes over request lines that the
            // finished test left unread, so they are not taken for those of the next test.
            EXPECT_TRUE(script({{QStringLiteral("sideApi"), routes}}));
        }
    }

    static QString host(const char* key)
    {
        return s_config.value(QStringLiteral("hosts"))
            .toObject()
            .value(QLatin1String(key))
            .toString();
    }
    static QString countryKey()
    {
        return s_config.value(QStringLiteral("geoCountryKey")).toString();
    }

    // One request on a connection of its own, so a dropped one is not resent on another.
    static Answer ask(const char* hostKey, const QByteArray& verb, QString target,
                      const QByteArray& body = {}, const QByteArray& contentType = {})
    {
        // The case tables are built before the program starts, when its key is not known yet. They
        // write "{key}" instead, and the real key is filled in here for each request.
        target.replace(QStringLiteral("{key}"), countryKey());
        QNetworkRequest req(QUrl(QStringLiteral("https://") + host(hostKey) + target));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(s_config.value(QStringLiteral("tls"))
                                                            .toObject()
                                                            .value(QStringLiteral("caFile"))
                                                            .toString()));
        req.setSslConfiguration(tls);
        if (!contentType.isEmpty())
            req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        QNetworkAccessManager nam;
        // A custom request takes the verb as text, so one function can send GET, POST or a verb
        // that the service is meant to refuse, with or without a body.
        QNetworkReply* reply = nam.sendCustomRequest(req, verb, body);
        waitUntil([reply] { return reply->isFinished(); });
        // Everything is copied out before the reply is deleted. A dropped connection has no status
        // attribute, and the invalid QVariant turns into 0, the value ModeCase uses for a request
        // closed without a reply.
        Answer a{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 reply->readAll()};
        // The reply is a child of nam. Deleting it first takes it off nam's list, so nam does not
        // free it again at the end of the function.
        delete reply;
        return a;
    }

    // Sends a form to a side API method by its bare name: "set_lang" goes to /lumo/set_lang. Cases
    // that need another verb or content type call ask() directly.
    static Answer post(const char* method, const QByteArray& form)
    {
        return ask("sideApi", "POST", QStringLiteral("/lumo/") + QLatin1String(method), form,
                   kForm);
    }

    // The next line the stand-in printed that `wanted` picks; lines before it are passed over.
    static QJsonObject nextLine(const std::function<bool(const QJsonObject&)>& wanted)
    {
        // Reading moves only forward. Each line is used up once it has been looked at, wanted or
        // not, so callers must ask for lines in the order in which they were printed; a line
        // passed over cannot be asked for later.
        QJsonObject found;
        waitUntil([&] {
            // Output may arrive in pieces that end in the middle of a line. The pieces are
            // gathered in s_output, and only text up to a line break is parsed; an unfinished line
            // stays at s_read until its rest has come.
            s_output += s_process->readAllStandardOutput();
            qsizetype nl;
            while (found.isEmpty() && (nl = s_output.indexOf('\n', s_read)) >= 0) {
                const QJsonObject o =
                    QJsonDocument::fromJson(s_output.mid(s_read, nl - s_read)).object();
                // The position moves before the line is judged, so the next call starts behind a
                // match instead of finding it again.
                s_read = nl + 1;
                if (wanted(o))
                    found = o;
            }
            // A program that has ended will print nothing more, so the wait stops then too, and
            // the caller gets an empty object.
            return !found.isEmpty() || s_process->state() == QProcess::NotRunning;
        });
        return found;
    }

    // The log line of the next request to `service`.
    static QJsonObject logged(const QString& service)
    {
        // The service name equals the host key given to ask(). Lines of other services on the way
        // are used up, so a test that checks several services has to ask for them in the order of
        // its requests. Requests whose line was not fetched stay queued: after two to one service,
        // the first call returns the first.
        return nextLine([&](const QJsonObject& o) {
            return o.value(QStringLiteral("event")).toString() == u"request" &&
                   o.value(QStringLiteral("service")).toString() == service;
        });
    }

    // Sends a script line; true when the stand-in took it.
    static bool script(const QJsonObject& line)
    {
        // The program takes one script per line. Compact JSON has no line breaks of its own, so
        // the one added here ends the script.
        s_process->write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        // Waits for the acknowledgement, so the new setting is in force before the next request
        // goes out. If no such line comes, the empty object has no "ok" and the result is false.
        return nextLine([](const QJsonObject& o) {
                   return o.value(QStringLiteral("event")).toString() == u"script";
               })
            .value(QStringLiteral("ok"))
            .toBool();
    }

    // Reads an expected value from the fixture directory, so the tests compare with the data file
    // and not with a copy of it. A file that cannot be opened gives Undefined, which is neither an
    // object nor an array.
    static QJsonValue fixture(const char* relative)
    {
        QFile f(QStringLiteral(ZB_FIXTURES "/") + QLatin1String(relative));
        if (!f.open(QIODevice::ReadOnly))
            return QJsonValue::Undefined;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }

    // Set for the time between SetUpTestSuite() and TearDownTestSuite(); both pointers are null
    // outside it.
    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline std::unique_ptr<QProcess> s_process;
    static inline QJsonObject s_config;
    static inline QByteArray s_output; // everything printed, in order
    // Offset in s_output of the first byte that nextLine() has not used up. The text before it is
    // kept, because the fingerprint test searches the whole output.
    static inline qsizetype s_read = 0;
};

// The form in which the log shows a secret: "sha256:" and the first 16 hex digits, that is the
// first 8 of the digest's 32 bytes, taken over the UTF-8 text.
QString fingerprint(const QString& value)
{
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(16));
}

// --- the side API's forms ----------------------------------------------------------------

struct FormCase {
    const char* name;
    const char* verb;
    const char* target; // after the side API's address
    QByteArray body;
    QByteArray contentType;
    int status;
    const char* why; // a part of the refusal's message, or nullptr
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes WithParamInterface and not TestWithParam, because SideApiTest already derives from
// ::testing::Test and a second Test base would be ambiguous.
class SideApiForm : public SideApiTest, public ::testing::WithParamInterface<FormCase> {};

// Checks each verdict twice, in the reply and in the log line. The two have to agree on the status
// and, for a refusal, on the whole message.
TEST_P(SideApiForm, TakesTheClientsFieldsAndRefusesAnythingElse)
{
    const FormCase& c = GetParam();
    const Answer a = ask("sideApi", c.verb, QString::fromLatin1(c.target), c.body, c.contentType);
    EXPECT_EQ(a.status, c.status) << a.body.constData();
    const QJsonObject line = logged(QStringLiteral("sideApi"));
    EXPECT_EQ(line.value(QStringLiteral("method")).toString(), QLatin1String(c.verb));
    // The log gives the path without the query, so the target is cut at the question mark:
    // "/lumo/set_lang?uid=g1d2e3" is expected as "/lumo/set_lang".
    EXPECT_EQ(line.value(QStringLiteral("path")).toString(),
              QString::fromLatin1(c.target).section(u'?', 0, 0));
    EXPECT_EQ(line.value(QStringLiteral("status")).toInt(), c.status);
    if (c.why) {
        const QString message = a.json()
                                    .value(QStringLiteral("error"))
                                    .toObject()
                                    .value(QStringLiteral("message"))
                                    .toString();
        EXPECT_TRUE(message.contains(QLatin1String(c.why))) << qPrintable(message);
        EXPECT_EQ(line.value(QStringLiteral("error")).toString(), message);
    } else {
        EXPECT_EQ(a.json().value(QStringLiteral("result")).toString(), u"ok") << a.body.constData();
        // An accepted request has no "error" member at all, not even an empty one.
        EXPECT_FALSE(line.contains(QStringLiteral("error")));
    }
}

// Built from kMarta when the program starts. That works because globals in one source file are
// initialised from top to bottom, so these constants must stay below the ones they use.
const QByteArray kMartaSetLang = "uid=" + kMarta.toLatin1() + "&lang=en&country=de";
// The JSON array ["b00000000000000000000000000000b1",null] in percent-encoding. The null entry is
// deliberate input: the service has to accept it beside a real id.
const QByteArray kFriends = "invalid_uids=%5B%22b00000000000000000000000000000b1%22%2Cnull%5D";

// The status tells the kinds of refusal apart: 415 for a wrong content type, 405 for a wrong verb,
// 404 for an unknown method, 403 for an unknown session and 400 for bad fields. Some values only
// show their point decoded: %ff is a byte that UTF-8 does not allow, %7B%22a%22%3A1%7D is the
// object {"a":1}, and fid=1%2C2 is "1,2", which is no id. An empty fid is accepted, but an empty
// uid is not.
INSTANTIATE_TEST_SUITE_P(
    Forms, SideApiForm,
    ::testing::Values(
        FormCase{"SetLang", "POST", "/lumo/set_lang", kMartaSetLang, kForm, 200, nullptr},
        FormCase{"SetLangFieldsInAnyOrder", "POST", "/lumo/set_lang",
                 "country=de&lang=ru&uid=g1d2e3", kForm, 200, nullptr},
        FormCase{"SetLangFormCharset", "POST", "/lumo/set_lang", kMartaSetLang,
                 kForm + "; charset=UTF-8", 200, nullptr},
        FormCase{"SetLangNoCountry", "POST", "/lumo/set_lang", "uid=g1d2e3&lang=en", kForm, 400,
                 "\"country\" missing"},
        FormCase{"SetLangUidTwice", "POST", "/lumo/set_lang", kMartaSetLang + "&uid=g1d2e3", kForm,
                 400, "\"uid\" repeated"},
        FormCase{"SetLangUnknownField", "POST", "/lumo/set_lang", kMartaSetLang + "&sid=x", kForm,
                 400, "unknown field \"sid\""},
        FormCase{"SetLangUpperCaseCountry", "POST", "/lumo/set_lang",
                 "uid=g1d2e3&lang=en&country=DE", kForm, 400, "country"},
        FormCase{"SetLangLanguageId", "POST", "/lumo/set_lang", "uid=g1d2e3&lang=pt-br&country=br",
                 kForm, 400, "lang must"},
        FormCase{"SetLangEmptyUid", "POST", "/lumo/set_lang", "uid=&lang=en&country=de", kForm, 400,
                 "uid must"},
        FormCase{"SetLangBrokenEscape", "POST", "/lumo/set_lang", "uid=%zz&lang=en&country=de",
                 kForm, 400, "'%'"},
        FormCase{"SetLangNotUtf8", "POST", "/lumo/set_lang", "uid=%ff&lang=en&country=de", kForm,
                 400, "UTF-8"},
        FormCase{"SetLangFieldWithoutValue", "POST", "/lumo/set_lang", kMartaSetLang + "&flag",
                 kForm, 400, "'='"},
        FormCase{"SetLangAsJson", "POST", "/lumo/set_lang",
                 R"({"uid":"g1d2e3","lang":"en","country":"de"})", "application/json", 415,
                 "x-www-form-urlencoded"},
        FormCase{"SetLangInTheQuery", "POST", "/lumo/set_lang?uid=g1d2e3&lang=en&country=de", kNone,
                 kForm, 400, "body"},
        FormCase{"SetLangAsGet", "GET", "/lumo/set_lang?uid=g1d2e3&lang=en&country=de", kNone,
                 kNone, 405, "POST"},
        FormCase{"GetPresentsNoUid", "POST", "/lumo/get_presents", kNone, kForm, 400,
                 "\"uid\" missing"},
        FormCase{"GetPresentsTwoUsers", "POST", "/lumo/get_presents", "uid=a1&uid=b1", kForm, 400,
                 "repeated"},
        FormCase{"DeleteInvalidFriends", "POST", "/lumo/delete_invalid_friends",
                 "sid=" + kKnownSession.toLatin1() + '&' + kFriends, kForm, 200, nullptr},
        FormCase{"DeleteInvalidFriendsUnknownSession", "POST", "/lumo/delete_invalid_friends",
                 "sid=forged&" + kFriends, kForm, 403, "unknown session"},
        FormCase{"DeleteInvalidFriendsNoSession", "POST", "/lumo/delete_invalid_friends", kFriends,
                 kForm, 400, "\"sid\" missing"},
        FormCase{"DeleteInvalidFriendsObject", "POST", "/lumo/delete_invalid_friends",
                 "sid=" + kKnownSession.toLatin1() + "&invalid_uids=%7B%22a%22%3A1%7D", kForm, 400,
                 "JSON array"},
        FormCase{"DeleteInvalidFriendsEmptyArray", "POST", "/lumo/delete_invalid_friends",
                 "sid=" + kKnownSession.toLatin1() + "&invalid_uids=%5B%5D", kForm, 400,
                 "JSON array"},
        FormCase{"DeleteInvalidFriendsCommaList", "POST", "/lumo/delete_invalid_friends",
                 "sid=" + kKnownSession.toLatin1() + "&invalid_uids=b1%2Cnull", kForm, 400,
                 "JSON array"},
        FormCase{"SendBanPush", "POST", "/lumo/send_ban_push",
                 "sid=" + kKnownSession.toLatin1() + "&fid=1234567&bannerIid=" + kMarta.toLatin1(),
                 kForm, 200, nullptr},
        FormCase{"SendBanPushUnknownSession", "POST", "/lumo/send_ban_push",
                 "sid=forged&fid=1234567&bannerIid=" + kMarta.toLatin1(), kForm, 403,
                 "unknown session"},
        // The names the ban used to carry are no field of it any more.
        FormCase{"SendBanPushWithNames", "POST", "/lumo/send_ban_push",
                 "sid=" + kKnownSession.toLatin1() +
                     "&fid=1234567&bannedNick=Marta&bannerNick=Boris",
                 kForm, 400, "unknown field \"bannedNick\""},
        FormCase{"SendBanPushNoBanner", "POST", "/lumo/send_ban_push",
                 "sid=" + kKnownSession.toLatin1() + "&fid=1234567", kForm, 400,
                 "\"bannerIid\" missing"},
        FormCase{"SendBanPushBannerNotAnId", "POST", "/lumo/send_ban_push",
                 "sid=" + kKnownSession.toLatin1() + "&fid=1234567&bannerIid=a%20b", kForm, 400,
                 "bannerIid must"},
        FormCase{"SendBanPushAccountWithoutPlatformId", "POST", "/lumo/send_ban_push",
                 "sid=" + kKnownSession.toLatin1() + "&fid=&bannerIid=" + kMarta.toLatin1(), kForm,
                 200, nullptr},
        FormCase{"SendBanPushFidNotAnId", "POST", "/lumo/send_ban_push",
                 "sid=" + kKnownSession.toLatin1() + "&fid=1%2C2&bannerIid=" + kMarta.toLatin1(),
                 kForm, 400, "fid must"},
        FormCase{"BroadcastPush", "POST", "/lumo/push",
                 "sid=" + kKnownSession.toLatin1() + "&fid=1234567", kForm, 200, nullptr},
        FormCase{"BroadcastPushWithoutPlatformId", "POST", "/lumo/push",
                 "sid=" + kKnownSession.toLatin1() + "&fid=", kForm, 200, nullptr},
        FormCase{"BroadcastPushUnknownSession", "POST", "/lumo/push", "sid=forged&fid=1234567",
                 kForm, 403, "unknown session"},
        FormCase{"BroadcastPushNoSession", "POST", "/lumo/push", "fid=1234567", kForm, 400,
                 "\"sid\" missing"},
        FormCase{"BroadcastPushFidNotAnId", "POST", "/lumo/push",
                 "sid=" + kKnownSession.toLatin1() + "&fid=1%2C2", kForm, 400, "fid must"},
        FormCase{"UnknownMethod", "POST", "/lumo/set_language", kMartaSetLang, kForm, 404,
                 "set_language"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SideApiTest, GetPresentsAnswersEachUsersListOldestFirst)
{
    struct Row {
        QString uid;
        QJsonArray presents;
    };
    // The fixture is an object keyed by uid. Its size is asserted first, because at(2) below needs
    // three entries.
    const QJsonArray marta = fixture("sideapi/presents.json").toObject().value(kMarta).toArray();
    ASSERT_EQ(marta.size(), 3);
    EXPECT_LT(marta.at(0)[u"date"].toDouble(), marta.at(2)[u"date"].toDouble())
        << "the fixture is oldest first";
    // The second user has no presents and must still get a list, an empty one.
    for (const Row& row :
         {Row{kMarta, marta}, Row{QStringLiteral("e00000000000000000000000000000e1"), {}}}) {
        SCOPED_TRACE(qPrintable(row.uid));
        const Answer a = post("get_presents", "uid=" + row.uid.toLatin1());
        ASSERT_EQ(a.status, 200);
        const QJsonValue presents =
            a.json().value(QStringLiteral("result")).toObject().value(QStringLiteral("presents"));
        // Tells an empty list from a missing one. toArray() on a missing member gives an empty
        // array as well, so the comparison below would pass for the second user without this
        // check.
        ASSERT_TRUE(presents.isArray()) << a.body.constData();
        EXPECT_EQ(presents.toArray(), row.presents);
        // Fetches one log line per round, which keeps the log in step with the requests. Comparing
        // the whole object also shows that nothing but the uid was logged as a field.
        EXPECT_EQ(logged(QStringLiteral("sideApi")).value(QStringLiteral("form")).toObject(),
                  (QJsonObject{{QStringLiteral("uid"), row.uid}}));
    }
}

// Nobody follows anyone in a fresh program: the list is there and empty; the uid is checked.
TEST_F(SideApiTest, GetFansAnswersTheFollowersOfAUser)
{
    const Answer a = post("lumo_get_fans", "uid=" + kMarta.toLatin1());
    ASSERT_EQ(a.status, 200) << a.body.constData();
    const QJsonValue fans =
        a.json().value(QStringLiteral("result")).toObject().value(QStringLiteral("fans"));
    // Checked apart from emptiness, since a reply without "fans" would also turn into an empty
    // array.
    ASSERT_TRUE(fans.isArray()) << a.body.constData();
    EXPECT_TRUE(fans.toArray().isEmpty());
    // Decodes to "../etc". An id shaped like a path is refused, not looked up.
    EXPECT_EQ(post("lumo_get_fans", "uid=..%2Fetc").status, 400);
    EXPECT_EQ(post("lumo_get_fans", "").status, 400);
}

// Plain fields appear in the log as sent, while session ids and the country key appear only as
// fingerprint() writes them. Each request is followed by its own logged() call, as the reading
// order demands.
TEST_F(SideApiTest, LogShowsTheFormsAndSessionsAndKeysOnlyByFingerprint)
{
    ASSERT_EQ(post("set_lang", "uid=g1d2e3&lang=ar&country=eg").status, 200);
    EXPECT_EQ(logged(QStringLiteral("sideApi")).value(QStringLiteral("form")).toObject(),
              (QJsonObject{{QStringLiteral("uid"), QStringLiteral("g1d2e3")},
                           {QStringLiteral("lang"), QStringLiteral("ar")},
                           {QStringLiteral("country"), QStringLiteral("eg")}}));

    // Kept in its decoded form: it is encoded for the request, but the log has to show the text
    // after decoding.
    const QByteArray invalid = R"(["b00000000000000000000000000000b1",null])";
    ASSERT_EQ(post("delete_invalid_friends",
                   "sid=" + kKnownSession.toLatin1() +
                       "&invalid_uids=" + QUrl::toPercentEncoding(QString::fromLatin1(invalid)))
                  .status,
              200);
    const QJsonObject form =
        logged(QStringLiteral("sideApi")).value(QStringLiteral("form")).toObject();
    EXPECT_EQ(form.value(QStringLiteral("sid")).toString(), fingerprint(kKnownSession));
    EXPECT_EQ(form.value(QStringLiteral("invalid_uids")).toString(), QString::fromLatin1(invalid));

    ASSERT_EQ(
        ask("geoCountry", "GET", QStringLiteral("/api/rest/country?key={key}&uid=g1d2e3")).status,
        200);
    // A query is logged as an array of name and value pairs, which keeps their order; a form is
    // logged as an object, which does not.
    EXPECT_EQ(logged(QStringLiteral("geoCountry")).value(QStringLiteral("query")).toArray(),
              (QJsonArray{QJsonArray{QStringLiteral("key"), fingerprint(countryKey())},
                          QJsonArray{QStringLiteral("uid"), QStringLiteral("g1d2e3")}}));

    // Searches everything printed since the test program began, including lines of earlier tests
    // and lines that nextLine() passed over. A secret printed by one of those fails this test as
    // well.
    EXPECT_FALSE(s_output.contains(kKnownSession.toLatin1())) << s_output.constData();
    EXPECT_FALSE(s_output.contains(countryKey().toLatin1())) << s_output.constData();
}

// --- the services on hosts of their own --------------------------------------------------

TEST_F(SideApiTest, ConfigurationGivesEachOutsideServiceItsOwnLoopbackHostAndTheCountryKey)
{
    // Starts with the platform's address and grows in the loop, so each outside service is
    // compared with the platform and with the services before it.
    QStringList hosts{host("platform")};
    for (const char* key : {"partners", "geoIpFirst", "geoIpSecond", "geoCountry"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(host(key).startsWith(u"127.0.0.1:")) << qPrintable(host(key));
        EXPECT_FALSE(hosts.contains(host(key)));
        hosts << host(key);
    }
    // The side API has no host of its own; its /lumo/ paths lie on the platform's address.
    EXPECT_EQ(host("sideApi"), host("platform"));
    // The key goes into query strings without any encoding, which 32 lower-case hex digits allow.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(countryKey()).hasMatch())
        << qPrintable(countryKey());
}

struct OutsideCase {
    const char* name;
    const char* host; // the configuration's host key
    const char* verb;
    const char* target; // "{key}" stands for the country service's key
    int status;
    const char* fixture; // the expected reply, or nullptr
};

void PrintTo(const OutsideCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutsideService : public SideApiTest, public ::testing::WithParamInterface<OutsideCase> {};

// The configuration's host key serves twice: ask() finds the address by it, and the log names the
// service by it. A case without a fixture expects a refusal and only asks for some message, not
// for its wording.
TEST_P(OutsideService, AnswersItsOnePathWithItsFixture)
{
    const OutsideCase& c = GetParam();
    const Answer a = ask(c.host, c.verb, QString::fromLatin1(c.target));
    EXPECT_EQ(a.status, c.status) << a.body.constData();
    if (c.fixture) {
        const QJsonValue expected = fixture(c.fixture);
        // Stops on a fixture file that could not be opened, so the failure names the file and not
        // a difference in the reply.
        ASSERT_TRUE(expected.isObject()) << c.fixture;
        EXPECT_EQ(a.json(), expected.toObject()) << a.body.constData();
    } else {
        EXPECT_FALSE(a.json()
                         .value(QStringLiteral("error"))
                         .toObject()
                         .value(QStringLiteral("message"))
                         .toString()
                         .isEmpty())
            << a.body.constData();
    }
    const QJsonObject line = logged(QString::fromLatin1(c.host));
    EXPECT_EQ(line.value(QStringLiteral("method")).toString(), QLatin1String(c.verb));
    EXPECT_EQ(line.value(QStringLiteral("path")).toString(),
              QString::fromLatin1(c.target).section(u'?', 0, 0));
    EXPECT_EQ(line.value(QStringLiteral("status")).toInt(), c.status);
}

// Each host answers one path, and the others get 404 even when a neighbouring service knows them:
// /api on geoIpFirst, /json on geoIpSecond. A query where none belongs gets 400. The country
// service is strict about its query too: the key comes first, then a uid that is not empty, and
// nothing after it, so the same two parameters in the other order are refused.
INSTANTIATE_TEST_SUITE_P(
    Requests, OutsideService,
    ::testing::Values(
        OutsideCase{"PartnerBalance", "partners", "GET", "/partners/me", 200, "partners/me.json"},
        OutsideCase{"PartnerWithAQuery", "partners", "GET", "/partners/me?uid=a1", 400, nullptr},
        OutsideCase{"PartnerPost", "partners", "POST", "/partners/me", 405, nullptr},
        OutsideCase{"PartnerElsewhere", "partners", "GET", "/lumo/partners/me", 404, nullptr},
        OutsideCase{"GeoIpFirst", "geoIpFirst", "GET", "/json", 200, "geo/geoIpFirst.json"},
        OutsideCase{"GeoIpFirstWithAQuery", "geoIpFirst", "GET", "/json?fields=countryCode", 400,
                    nullptr},
        OutsideCase{"GeoIpFirstAtTheSecondsPath", "geoIpFirst", "GET", "/api", 404, nullptr},
        OutsideCase{"GeoIpSecond", "geoIpSecond", "GET", "/api", 200, "geo/geoIpSecond.json"},
        OutsideCase{"GeoIpSecondAtTheFirstsPath", "geoIpSecond", "GET", "/json", 404, nullptr},
        OutsideCase{"GeoIpSecondPost", "geoIpSecond", "POST", "/api", 405, nullptr},
        OutsideCase{"GeoCountry", "geoCountry", "GET", "/api/rest/country?key={key}&uid=g1d2e3",
                    200, "geo/geoCountry.json"},
        OutsideCase{"GeoCountryWrongKey", "geoCountry", "GET",
                    "/api/rest/country?key=00000000000000000000000000000000&uid=g1d2e3", 403,
                    nullptr},
        OutsideCase{"GeoCountryUidFirst", "geoCountry", "GET",
                    "/api/rest/country?uid=g1d2e3&key={key}", 400, nullptr},
        OutsideCase{"GeoCountryNoUid", "geoCountry", "GET", "/api/rest/country?key={key}", 400,
                    nullptr},
        OutsideCase{"GeoCountryEmptyUid", "geoCountry", "GET",
                    "/api/rest/country?key={key}&uid=", 400, nullptr},
        OutsideCase{"GeoCountryMore", "geoCountry", "GET",
                    "/api/rest/country?key={key}&uid=g1d2e3&ip=1", 400, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The platform address must not answer for the partner service. The body is checked as well, so an
// error reply that carried the balance would fail.
TEST_F(SideApiTest, PartnerBalanceLiesOnlyOnThePartnerHost)
{
    const Answer a = ask("platform", "GET", QStringLiteral("/partners/me"));
    EXPECT_EQ(a.status, 404);
    EXPECT_FALSE(a.body.contains("balance"));
}

// --- scripted replies --------------------------------------------------------------------

struct ModeCase {
    const char* name;
    const char* script; // the "sideApi" member
    const char* host;
    const char* verb;
    const char* target;
    QByteArray form;
    int status; // 0: closed without a reply
    const char*
        body; // the expected reply's JSON, "" for one that is not JSON, nullptr: not checked
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptedMode : public SideApiTest, public ::testing::WithParamInterface<ModeCase> {};

// Scripts one route, sends one request and checks the reply and the log line. TearDown() puts the
// route back, so the cases do not depend on their order.
TEST_P(ScriptedMode, ShapesTheReplyOfAWellFormedRequest)
{
    const ModeCase& c = GetParam();
    ASSERT_TRUE(script({{QStringLiteral("sideApi"), QJsonDocument::fromJson(c.script).object()}}));
    // Requests without a form go out without a content type, as the GET cases need.
    const Answer a = ask(c.host, c.verb, QString::fromLatin1(c.target), c.form,
                         c.form.isEmpty() ? QByteArray() : kForm);
    EXPECT_EQ(a.status, c.status) << a.body.constData();
    // Status 0 stands for a connection closed without a reply, so the network layer has to report
    // an error too.
    if (c.status == 0) {
        EXPECT_NE(a.error, QNetworkReply::NoError);
    }
    // The pointer is tested before its first character, because nullptr means that the body is not
    // checked.
    if (c.body && *c.body) {
        // Compares parsed documents, so spacing and the order of members do not matter.
        EXPECT_EQ(QJsonDocument::fromJson(a.body), QJsonDocument::fromJson(c.body))
            << a.body.constData();
    } else if (c.body) {
        EXPECT_TRUE(QJsonDocument::fromJson(a.body).isNull()) << a.body.constData();
    }
    EXPECT_EQ(logged(QString::fromLatin1(c.host)).value(QStringLiteral("status")).toInt(),
              c.status);
}

// "fail" gives 503, "drop" closes the connection, "malformed" gives 200 with a body that is not
// JSON, and "empty" gives 200 without the data: {} from a geo service, {"result":{}} from
// get_presents. A scripted "reply" replaces the body and keeps 200. In the last case the country
// is missing, and the answer is 400 although the route is set to fail, so the request is checked
// before the mode.
INSTANTIATE_TEST_SUITE_P(
    Modes, ScriptedMode,
    ::testing::Values(
        ModeCase{"GeoIpFirstFails", R"({"geoIpFirst":{"mode":"fail"}})", "geoIpFirst", "GET",
                 "/json", kNone, 503, nullptr},
        ModeCase{"GeoIpFirstWithoutCountry", R"({"geoIpFirst":{"mode":"empty"}})", "geoIpFirst",
                 "GET", "/json", kNone, 200, "{}"},
        ModeCase{"GeoIpSecondDrops", R"({"geoIpSecond":{"mode":"drop"}})", "geoIpSecond", "GET",
                 "/api", kNone, 0, nullptr},
        ModeCase{"GeoCountryNotJson", R"({"geoCountry":{"mode":"malformed"}})", "geoCountry", "GET",
                 "/api/rest/country?key={key}&uid=g1d2e3", kNone, 200, ""},
        ModeCase{"GeoIpSecondScriptedCountry",
                 R"({"geoIpSecond":{"reply":{"country":{"code":"IT"}}}})", "geoIpSecond", "GET",
                 "/api", kNone, 200, R"({"country":{"code":"IT"}})"},
        ModeCase{"PartnerBalanceNotANumber", R"({"partners":{"reply":{"balance":"soon"}}})",
                 "partners", "GET", "/partners/me", kNone, 200, R"({"balance":"soon"})"},
        ModeCase{"GetPresentsWithoutList", R"({"get_presents":{"mode":"empty"}})", "sideApi",
                 "POST", "/lumo/get_presents", "uid=a00000000000000000000000000000a1", 200,
                 R"({"result":{}})"},
        ModeCase{"GetPresentsNotJson", R"({"get_presents":{"mode":"malformed"}})", "sideApi",
                 "POST", "/lumo/get_presents", "uid=a00000000000000000000000000000a1", 200, ""},
        ModeCase{"SetLangFails", R"({"set_lang":{"mode":"fail"}})", "sideApi", "POST",
                 "/lumo/set_lang", "uid=g1d2e3&lang=en&country=de", 503, nullptr},
        ModeCase{"DeleteInvalidFriendsDrops", R"({"delete_invalid_friends":{"mode":"drop"}})",
                 "sideApi", "POST", "/lumo/delete_invalid_friends",
                 "sid=sess-friends-1&invalid_uids=%5Bnull%5D", 0, nullptr},
        ModeCase{"ABadRequestIsRefusedWhateverTheMode", R"({"set_lang":{"mode":"fail"}})",
                 "sideApi", "POST", "/lumo/set_lang", "uid=g1d2e3&lang=en", 400, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SideApiTest, FailingGeoServicesLeaveTheNextOneAnswering)
{
    // The client's road when the first two services let it down: a failure, then a reply
    // without the country, then the country service.
    ASSERT_TRUE(script({{QStringLiteral("sideApi"),
                         QJsonObject{{QStringLiteral("geoIpFirst"),
                                      QJsonObject{{QStringLiteral("mode"), QStringLiteral("fail")},
                                                  {QStringLiteral("times"), 2}}},
                                     {QStringLiteral("geoIpSecond"),
                                      QJsonObject{{QStringLiteral("mode"), QStringLiteral("empty")},
                                                  {QStringLiteral("times"), 1}}}}}}));
    EXPECT_EQ(ask("geoIpFirst", "GET", QStringLiteral("/json")).status, 503);
    // Falls between the two scripted failures without using one up. The geoIpFirst requests thus
    // answer 503, 400, 503 and then the fixture.
    EXPECT_EQ(ask("geoIpFirst", "GET", QStringLiteral("/json?x=1")).status, 400)
        << "bad requests don't count";
    EXPECT_EQ(ask("geoIpSecond", "GET", QStringLiteral("/api")).json(), QJsonObject());
    EXPECT_EQ(
        ask("geoCountry", "GET", QStringLiteral("/api/rest/country?key={key}&uid=g1d2e3")).json(),
        fixture("geo/geoCountry.json").toObject());
    EXPECT_EQ(ask("geoIpFirst", "GET", QStringLiteral("/json")).status, 503)
        << "the second of its two failures";
    EXPECT_EQ(ask("geoIpFirst", "GET", QStringLiteral("/json")).json(),
              fixture("geo/geoIpFirst.json").toObject());
    // The single empty reply was used up above, so this service is back to its fixture.
    EXPECT_EQ(ask("geoIpSecond", "GET", QStringLiteral("/api")).json(),
              fixture("geo/geoIpSecond.json").toObject());
}

TEST_F(SideApiTest, AScriptedReplyLastsUntilNullReturnsToTheFixture)
{
    const QJsonObject soon{{QStringLiteral("balance"), QStringLiteral("soon")}};
    // Wraps a setting for the partner route in the envelope that script() sends.
    const auto partners = [](const QJsonObject& route) {
        return script(
            {{QStringLiteral("sideApi"), QJsonObject{{QStringLiteral("partners"), route}}}});
    };
    ASSERT_TRUE(partners({{QStringLiteral("reply"), soon}}));
    EXPECT_EQ(ask("partners", "GET", QStringLiteral("/partners/me")).json(), soon);
    // This script names no reply, and so the earlier one stays in place behind the failure: the
    // first request gets 503, the second gets "soon" again and not the fixture.
    ASSERT_TRUE(
        partners({{QStringLiteral("mode"), QStringLiteral("fail")}, {QStringLiteral("times"), 1}}));
    EXPECT_EQ(ask("partners", "GET", QStringLiteral("/partners/me")).status, 503);
    EXPECT_EQ(ask("partners", "GET", QStringLiteral("/partners/me")).json(), soon);
    // Null removes the scripted reply; leaving the member out, as above, keeps it.
    ASSERT_TRUE(partners({{QStringLiteral("reply"), QJsonValue::Null}}));
    EXPECT_EQ(ask("partners", "GET", QStringLiteral("/partners/me")).json(),
              fixture("partners/me.json").toObject());
}

TEST_F(SideApiTest, AWrongScriptIsRefusedWholeAndChangesNothing)
{
    // The lines fail for different reasons: a wrong type, an unknown route, an unknown member, an
    // unknown mode, and a times value that is not a positive whole number. The third and the last
    // also carry a valid failure for geoIpFirst next to the faulty part, so a program that applied
    // the good half would be caught below.
    for (const char* line :
         {R"({"sideApi":[]})", R"({"sideApi":{"geoIp":{"mode":"fail"}}})",
          R"({"sideApi":{"geoIpFirst":{"mode":"fail"},"partners":"fail"}})",
          R"({"sideApi":{"geoIpFirst":{"mode":"fail","delayMs":5}}})",
          R"({"sideApi":{"geoIpFirst":{"mode":"broken"}}})",
          R"({"sideApi":{"geoIpFirst":{"mode":"fail","times":0}}})",
          R"({"sideApi":{"geoIpFirst":{"mode":"fail","times":1.5}}})",
          R"({"sideApi":{"geoIpFirst":{"mode":"fail"}},"rtmp":{"op":"nope"}})"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(script(QJsonDocument::fromJson(line).object()));
    }
    // Had any of the refused lines set geoIpFirst to fail, this would be 503.
    EXPECT_EQ(ask("geoIpFirst", "GET", QStringLiteral("/json")).status, 200);
}

} // namespace

namespace {

// A payout is taken once: the whole partner balance (partners/me.json) to a valid account of
// a session the media server knows; a repeat of its key gets the same answer.
TEST_F(SideApiTest, PayoutTakesTheWholeBalanceOnceAndHonoursItsKey)
{
    // Calls ask() and not post(), because payouts lie under /payouts/ and post() puts /lumo/
    // before the name.
    const auto payout = [](const QByteArray& fields) {
        return ask("sideApi", "POST", QStringLiteral("/payouts/"), fields, kForm);
    };
    const QByteArray session = "session_id=" + kKnownSession.toUtf8();
    // Here the session is the literal text "null"; it gets 401, while the /lumo/ methods answer an
    // unknown session with 403.
    EXPECT_EQ(payout("session_id=null&wallet=a%40b.org&sum=1520.75&idempotency_key=k0").status,
              401);
    // The refused tries come first and must leave the balance alone, or the payout with key k3
    // further down could not succeed.
    EXPECT_EQ(payout(session + "&wallet=4100123456&sum=1520.75&idempotency_key=k1").status, 422)
        << "ten digits";
    EXPECT_EQ(payout(session + "&wallet=41001234567&sum=1520.8&idempotency_key=k2").status, 422)
        << "not the balance";
    EXPECT_EQ(payout(session + "&wallet=41001234567&sum=1520.75").status, 400) << "no key";
    EXPECT_EQ(payout(session + "&wallet=a%40b.org&sum=1520.75&idempotency_key=k3").status, 200);
    // The balance is gone by now, so this 200 comes from the remembered key k3 and not from a
    // second payout.
    EXPECT_EQ(payout(session + "&wallet=a%40b.org&sum=1520.75&idempotency_key=k3").status, 200)
        << "the same request again";
    // The same fields under a new key count as a new payout and meet the emptied balance, hence
    // 409.
    EXPECT_EQ(payout(session + "&wallet=a%40b.org&sum=1520.75&idempotency_key=k4").status, 409)
        << "the balance is paid out";
}

} // namespace
