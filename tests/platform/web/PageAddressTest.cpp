/*
 * Checks which addresses the web view may open and how an address is shortened for the log. The
 * fixture sets a deployment with known hosts, and each table row states whether refusal() should
 * return an empty string, meaning the address may open.
 */
#include "platform/web/PageAddress.h"

#include "platform/config/Deployment.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace zb::web {
namespace {

struct Case {
    const char* name;
    const char* url;
    bool opens;
};

class PageAddressTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // The "broken" entry is a number on purpose: a host that is not text must not keep the
        // other two from being recognised.
        config::setDeployment(QJsonObject{
            {QStringLiteral("hosts"),
             QJsonObject{{QStringLiteral("web"), QStringLiteral("127.0.0.1:4443")},
                         {QStringLiteral("platform"), QStringLiteral("pay.zembrio.example")},
                         {QStringLiteral("broken"), 7}}}});
    }
    // The deployment is process-wide, so it is reset for the tests that follow.
    void TearDown() override { config::setDeployment({}); }
};

TEST_P(PageAddressTest, OpensOnlyHttpsOnADeploymentHost)
{
    const Case& c = GetParam();
    const QUrl url(QString::fromLatin1(c.url));
    EXPECT_EQ(refusal(url).isEmpty(), c.opens) << c.url << " " << refusal(url).toStdString();
}

// Host and port must both match: 443 equals the https default, and letter case in the host is
// ignored. In userInfoTrick everything before the @ is user info, so the real host is evil.test.
INSTANTIATE_TEST_SUITE_P(
    Addresses, PageAddressTest,
    ::testing::Values(Case{"hostWithPort", "https://127.0.0.1:4443/finepage/lumo?x=1", true},
                      Case{"namedHostDefaultPort", "https://pay.zembrio.example/a", true},
                      Case{"namedHostExplicit443", "https://PAY.zembrio.example:443/a", true},
                      Case{"plainHttp", "http://127.0.0.1:4443/finepage", false},
                      Case{"otherPort", "https://127.0.0.1:4444/finepage", false},
                      Case{"portMissing", "https://127.0.0.1/finepage", false},
                      Case{"lookalikeSuffix", "https://pay.zembrio.example.evil.test/a", false},
                      Case{"userInfoTrick", "https://pay.zembrio.example@evil.test/a", false},
                      Case{"userInfoOnOurHost", "https://u:p@pay.zembrio.example/a", false},
                      Case{"javascript", "javascript:alert(1)", false},
                      Case{"relative", "/finepage/lumo", false}, Case{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageAddressLog, DropsQueryFragmentAndUserInfo)
{
    EXPECT_EQ(logged(QUrl(QStringLiteral("https://u:p@h.example/a/b?session=s3cret#frag"))),
              QStringLiteral("https://h.example/a/b"));
}

} // namespace
} // namespace zb::web
