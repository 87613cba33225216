// The geo lookup after a log-in: the store "ipNew", the three services in turn and "set_lang".
#include "module/session/GeoLookup.h"

#include "LocalHttpServer.h"
#include "TempDir.h"
#include "module/channels/MySO.h"
#include "module/core/Settings.h"
#include "module/lang/LumoPreloader.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "platform/config/Deployment.h"

#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;
using zb::test::LocalHttpServer;

namespace {

// The id the record is made with; the key test and the post check below look for it in the
// requests.
const QString kUid = QStringLiteral("a00000000000000000000000000000a1");

// The three services and the side API on one local server.
class GeoLookupTest : public ::testing::Test {
protected:
    // Module state is static and outlasts a test, so each part is reset before it is given its
    // values. Settings::reset() in particular has to come before the protocol and address are
    // assigned, or the lookup would not run with them.
    void SetUp() override
    {
        const QString local = QStringLiteral("127.0.0.1:%1").arg(server.port());
        // One host and port serves all three names, so the tests tell the services apart by path
        // alone: /json, /api and /api/rest/country.
        zb::config::setDeployment(QJsonObject{
            {QStringLiteral("hosts"), QJsonObject{{QStringLiteral("geoIpFirst"), local},
                                                  {QStringLiteral("geoIpSecond"), local},
                                                  {QStringLiteral("geoCountry"), local}}},
            {QStringLiteral("geoCountryKey"), QStringLiteral("0123456789abcdef0123456789abcdef")}});
        Settings::reset();
        Settings::protocol = QStringLiteral("http");
        Settings::INFO_URL = QStringLiteral("://") + local + QStringLiteral("/lumo/");
        My::reset();
        LumoPreloader::reset();
        LumoPreloader::setDFLT_LANG(QStringLiteral("ru"));
        me = User::make(kUid);
        // The record starts with a country no service row names, so a found "DE" or "FR" counts as
        // a change. Tests of the unchanged case pass "RU" on purpose.
        me->setCountry(QStringLiteral("RU"));
        My::setInfo(me);
        GeoLookup::reset();
        // The lambda reads the member at each call, so a test can sign in or out halfway by
        // setting `signedIn`.
        GeoLookup::setSignedIn([this] { return signedIn; });
        // `context` is declared last and so destroyed first, which cuts this connection before
        // `codes` goes away.
        QObject::connect(GeoLookup::notifier(), &GeoLookup::locationCodeChanged, &context,
                         [this](const QString& code) { codes.append(code); });
        server.reply("/lumo/set_lang", "{}");
    }
    // The sign-in callback captures this fixture, so it is replaced by an empty one before the
    // fixture is destroyed.
    void TearDown() override
    {
        GeoLookup::reset();
        GeoLookup::setSignedIn({});
        My::reset();
        zb::config::setDeployment({});
    }

    // Paths come in order of arrival and without the query, which the server keeps in a separate
    // field. The set_lang post is listed with the lookups.
    QStringList paths() const
    {
        QStringList out;
        for (const auto& r : server.requests())
            out << QString::fromLatin1(r.path);
        return out;
    }
    // Waits until `n` requests arrived, then a little more, so a stray one would be seen.
    void settle(qsizetype n)
    {
        // Ten seconds is only the upper limit, as the wait ends once the count is reached. On a
        // timeout the paths seen so far are printed and the test goes on to its own checks.
        EXPECT_TRUE(LocalHttpServer::waitFor([&] { return server.requests().size() >= n; }, 10000))
            << paths().join(u' ').toStdString();
        // The condition is never true, so this is a plain pause of 150 ms and its false result is
        // ignored.
        LocalHttpServer::waitFor([] { return false; }, 150);
    }

    LocalHttpServer server;
    zb::test::TempDataDir dataDir;
    UserPtr me;
    bool signedIn = true;
    QStringList codes;
    QObject context;
};

struct ServiceCase {
    const char* name;
    QByteArray first, second, third; // replies; "" for a failed request
    QStringList asked;               // the paths asked, the side API's included
    QString code;                    // the code set; empty for none
};
void PrintTo(const ServiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class GeoServices : public GeoLookupTest, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(GeoServices, AreAskedInTurnUntilOneNamesTheCountry)
{
    const ServiceCase& c = GetParam();
    // An empty body stands for a failure by status 500. The "<html>" row fails another way: the
    // request is answered, but the body is no JSON.
    const auto route = [this](const char* path, const QByteArray& body) {
        if (body.isEmpty())
            server.reply(path, "{}", 500);
        else
            server.reply(path, body);
    };
    route("/json", c.first);
    route("/api", c.second);
    route("/api/rest/country", c.third);

    GeoLookup::checkIp(QStringLiteral("10.0.0.7"));
    settle(c.asked.size());
    EXPECT_EQ(paths(), c.asked);
    EXPECT_EQ(MySO::getLSO(GeoLookup::STORE, GeoLookup::IP).toString(), QStringLiteral("10.0.0.7"))
        << "stored before the lookup, whatever it finds";
    // With no country found the old state must be left whole: no signal, the record still "RU",
    // and no entry in the store at all, rather than an empty one.
    if (c.code.isEmpty()) {
        EXPECT_TRUE(codes.isEmpty());
        EXPECT_EQ(me->country(), QStringLiteral("RU"));
        EXPECT_FALSE(MySO::getLSO(GeoLookup::STORE, GeoLookup::LOCATION_CODE).isValid());
        return;
    }
    EXPECT_EQ(codes, QStringList{c.code});
    // The case of the letters differs by place: a reply of "DE" is signalled, stored and posted as
    // "de", but the user record holds "DE".
    EXPECT_EQ(me->country(), c.code.toUpper());
    EXPECT_EQ(MySO::getLSO(GeoLookup::STORE, GeoLookup::LOCATION_CODE).toString(), c.code);
    const auto& post = server.requests().last();
    // The post has to be the last request, after the lookups. The test stops here otherwise, since
    // the form checks below would read the body of some other request.
    ASSERT_EQ(post.path, QByteArray("/lumo/set_lang"));
    EXPECT_EQ(post.method, QByteArray("POST"));
    const QUrlQuery form(QString::fromUtf8(post.body));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("uid")), kUid);
    // The language comes from the default set in SetUp, not from the country found, so it stays
    // "ru" in a row that finds "de".
    EXPECT_EQ(form.queryItemValue(QStringLiteral("lang")), QStringLiteral("ru"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("country")), c.code);
}

const QString kSetLang = QStringLiteral("/lumo/set_lang");

// Each service has its own reply shape: "countryCode" at the top, "code" inside a "country"
// object, and "code" at the top. In SecondWithACountryThatIsNoRecord "country" is the plain string
// "FR", so it yields no code and the third service decides with "ES". Rows that find a code end in
// kSetLang; AllFail stops at three requests with no post.
INSTANTIATE_TEST_SUITE_P(
    Table, GeoServices,
    ::testing::Values(
        ServiceCase{
            "FirstNamesIt", R"({"countryCode":"DE"})", "", "", {u"/json"_s, kSetLang}, u"de"_s},
        ServiceCase{"FirstWithoutCodeThenSecond",
                    R"({"status":"fail"})",
                    R"({"country":{"code":"FR"}})",
                    "",
                    {u"/json"_s, u"/api"_s, kSetLang},
                    u"fr"_s},
        ServiceCase{"TwoFailThenTheCountryService",
                    "",
                    "<html>",
                    R"({"code":"ES"})",
                    {u"/json"_s, u"/api"_s, u"/api/rest/country"_s, kSetLang},
                    u"es"_s},
        ServiceCase{"SecondWithACountryThatIsNoRecord",
                    "",
                    R"({"country":"FR"})",
                    R"({"code":"ES"})",
                    {u"/json"_s, u"/api"_s, u"/api/rest/country"_s, kSetLang},
                    u"es"_s},
        ServiceCase{"AllFail",
                    "",
                    "",
                    R"({"nothing":1})",
                    {u"/json"_s, u"/api"_s, u"/api/rest/country"_s},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeoLookupTest, TheCountryServiceGetsItsKeyAndTheUserId)
{
    server.reply("/json", "{}", 500);
    server.reply("/api", "{}", 500);
    // An empty object names no country, so no set_lang follows and the count stays at three.
    server.reply("/api/rest/country", "{}");
    // Starts a lookup directly, with no address to compare against the store.
    GeoLookup::updateGEO();
    settle(3);
    // Guards the index below: the country service is the third request.
    ASSERT_EQ(server.requests().size(), 3);
    const QUrlQuery query(QString::fromUtf8(server.requests()[2].query));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("key")),
              QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("uid")), kUid);
}

TEST_F(GeoLookupTest, TheSameAddressWithAStoredCodeAsksNobody)
{
    MySO::putLSO(GeoLookup::STORE, GeoLookup::IP, QStringLiteral("10.0.0.7"));
    // A long code is signalled whole as "pt-br", while the record takes just "BR" from its end.
    MySO::putLSO(GeoLookup::STORE, GeoLookup::LOCATION_CODE, QStringLiteral("pt-br"));
    GeoLookup::checkIp(QStringLiteral("10.0.0.7"));
    LocalHttpServer::waitFor([] { return false; }, 150);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(codes, QStringList{QStringLiteral("pt-br")});
    EXPECT_EQ(me->country(), QStringLiteral("BR")) << "the last two letters of a long code";
}

TEST_F(GeoLookupTest, TheSameAddressWithoutAStoredCodeIsLookedUpAgain)
{
    // Only the address is stored. A matching address alone must not stop the lookup, or a user
    // whose first lookup failed would stay without a code.
    MySO::putLSO(GeoLookup::STORE, GeoLookup::IP, QStringLiteral("10.0.0.7"));
    server.reply("/json", R"({"countryCode":"DE"})");
    GeoLookup::checkIp(QStringLiteral("10.0.0.7"));
    settle(2);
    EXPECT_EQ(paths(), (QStringList{QStringLiteral("/json"), kSetLang}));
}

TEST_F(GeoLookupTest, ACountryTheRecordAlreadyHasOnlySetsTheLocationCode)
{
    // The code is signalled although nothing changed, but storing and posting both depend on the
    // record's country being different.
    GeoLookup::setCountry(QStringLiteral("RU"));
    LocalHttpServer::waitFor([] { return false; }, 150);
    EXPECT_EQ(codes, QStringList{QStringLiteral("ru")});
    EXPECT_FALSE(MySO::getLSO(GeoLookup::STORE, GeoLookup::LOCATION_CODE).isValid());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(GeoLookupTest, SignedOutTheCodeIsStoredButNotPosted)
{
    signedIn = false;
    GeoLookup::setCountry(QStringLiteral("DE"));
    LocalHttpServer::waitFor([] { return false; }, 150);
    EXPECT_EQ(me->country(), QStringLiteral("DE"));
    EXPECT_EQ(MySO::getLSO(GeoLookup::STORE, GeoLookup::LOCATION_CODE).toString(),
              QStringLiteral("de"));
    EXPECT_TRUE(server.requests().isEmpty());
    // A stored code is not posted again.
    signedIn = true;
    // Putting the record back to "RU" makes "de" a change again, so the equal code in the store is
    // the one thing left that holds back the post.
    me->setCountry(QStringLiteral("RU"));
    GeoLookup::setCountry(QStringLiteral("de"));
    LocalHttpServer::waitFor([] { return false; }, 150);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
