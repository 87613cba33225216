#include "launcher/services/WebPages.h"

#include "FakeWebView.h"
#include "platform/config/Deployment.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQuickItem>
#include <QWindow>

#include <gtest/gtest.h>

namespace zb::launcher::services {
namespace {

const QString kHost = QStringLiteral("127.0.0.1:4443");
const QUrl kFine(QStringLiteral("https://127.0.0.1:4443/finepage/lumo?device_id=7"));

class WebPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config::setDeployment(
            QJsonObject{{QStringLiteral("hosts"), QJsonObject{{QStringLiteral("web"), kHost}}}});
        stage.setSize(QSizeF(360, 640));
    }
    void TearDown() override { config::setDeployment({}); }

    // The window records the keys that reach it, as the module would get them.
    class KeyWindow : public QWindow {
    public:
        QList<int> reached;

    protected:
        void keyPressEvent(QKeyEvent* e) override { reached << e->key(); }
    };
    void press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }

    QQuickItem stage;
    KeyWindow window;
    test::FakeWebViews views;
    int closeFines = 0;
    WebPages pages{&views, &stage, kHost, {[this] { ++closeFines; }}};
};

TEST_F(WebPagesTest, OpensOverTheStageAndReusesTheView)
{
    ASSERT_TRUE(pages.open(kFine));
    ASSERT_TRUE(views.last);
    EXPECT_EQ(views.last->geometry, QRectF(0, 0, 360, 640));
    EXPECT_TRUE(pages.open(QUrl(QStringLiteral("https://127.0.0.1:4443/other"))));
    EXPECT_EQ(views.created, 1);
    EXPECT_EQ(views.last->loads.size(), 2);
    stage.setSize(QSizeF(640, 360));
    pages.fit();
    EXPECT_EQ(views.last->geometry, QRectF(0, 0, 640, 360));
    pages.close();
    EXPECT_FALSE(views.last); // dropped
    EXPECT_TRUE(pages.open(kFine));
    EXPECT_EQ(views.created, 2);
}

TEST_F(WebPagesTest, RefusesAddressesOutsideTheDeploymentAndWithoutAView)
{
    for (const char* url : {"http://127.0.0.1:4443/finepage", "https://evil.test/finepage",
                            "https://127.0.0.1:9/finepage", "file:///etc/passwd"})
        EXPECT_FALSE(pages.open(QUrl(QString::fromLatin1(url)))) << url;
    EXPECT_EQ(views.created, 0);
    views.present = false;
    EXPECT_FALSE(pages.open(kFine));
    EXPECT_EQ(views.created, 0);
}

struct SuccessCase {
    const char* name;
    const char* url;
    bool closeFine;
};
class PaymentSuccessTest : public WebPagesTest,
                           public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(PaymentSuccessTest, ReachingTheSuccessPageTellsTheModuleOnce)
{
    ASSERT_TRUE(pages.open(kFine));
    views.last->finish();
    views.last->navigate(QUrl(QString::fromLatin1(GetParam().url)));
    EXPECT_EQ(closeFines, GetParam().closeFine ? 1 : 0);
    EXPECT_TRUE(pages.isOpen()); // the navigation goes on; the module closes the view
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PaymentSuccessTest,
    ::testing::Values(
        SuccessCase{"exact", "https://127.0.0.1:4443/payments/payment_confirm/success", true},
        SuccessCase{"withQuery", "https://127.0.0.1:4443/payments/payment_confirm/success?o=1",
                    true},
        SuccessCase{"otherHost", "https://evil.test/payments/payment_confirm/success", false},
        SuccessCase{"userInfoTrick",
                    "https://127.0.0.1:4443@evil.test/payments/payment_confirm/success", false},
        SuccessCase{"plainHttp", "http://127.0.0.1:4443/payments/payment_confirm/success", false},
        SuccessCase{"otherPath", "https://127.0.0.1:4443/payments/payment_confirm/fail", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebPagesTest, FirstLoadErrorClosesTheViewLaterErrorsDoNot)
{
    ASSERT_TRUE(pages.open(kFine));
    views.last->fail();
    QCoreApplication::processEvents();
    EXPECT_FALSE(pages.isOpen());

    ASSERT_TRUE(pages.open(kFine));
    views.last->finish();
    views.last->navigate(QUrl(QStringLiteral("https://127.0.0.1:4443/next")));
    views.last->fail();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pages.isOpen());
}

TEST_F(WebPagesTest, PageThatNeverFinishesStaysUntilClosed)
{
    ASSERT_TRUE(pages.open(kFine));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pages.isOpen());
    pages.close();
    EXPECT_FALSE(pages.isOpen());
}

TEST_F(WebPagesTest, BackKeyStepsBackThroughHistoryThenReachesTheModule)
{
    ASSERT_TRUE(pages.open(kFine));
    views.last->navigate(QUrl(QStringLiteral("https://127.0.0.1:4443/second")));
    press(WebPages::kBackKey);
    EXPECT_EQ(views.last->backs, 1);
    EXPECT_TRUE(window.reached.isEmpty());
    // On the first page the key is left alone and reaches the module.
    press(WebPages::kBackKey);
    EXPECT_EQ(views.last->backs, 1);
    EXPECT_EQ(window.reached, QList<int>{WebPages::kBackKey});
    // Other keys never go back.
    views.last->navigate(QUrl(QStringLiteral("https://127.0.0.1:4443/third")));
    press(Qt::Key_Escape);
    EXPECT_EQ(views.last->backs, 1);
    // Once closed, the key is not watched.
    pages.close();
    press(WebPages::kBackKey);
    EXPECT_EQ(window.reached, (QList<int>{WebPages::kBackKey, Qt::Key_Escape, WebPages::kBackKey}));
}

} // namespace
} // namespace zb::launcher::services
