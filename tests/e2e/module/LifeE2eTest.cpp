// The app over a day of use, end to end: the real launcher runs the module the stand-in serves.
// A fine sends the user to the penalty page in the launcher's real web view (Qt WebView under a
// private X server); paying it brings the module back; pushes that came before the module was
// logged in reach it afterwards, in order. The web view is shot into
// build/shots/e2e-life-penalty-page.png to look at.
#include "ModuleHarness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace zb::e2e;

QJsonObject message(const QString& type, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("type"), type);
    return {{QStringLiteral("op"), QStringLiteral("push")},
            {QStringLiteral("name"), QStringLiteral("responseFMS")},
            {QStringLiteral("args"), QJsonArray{fields}}};
}

QJsonObject dropMain()
{
    return {{QStringLiteral("op"), QStringLiteral("drop")},
            {QStringLiteral("connection"), QStringLiteral("main")}};
}

class Life : public ::testing::Test, protected ModuleHarness {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        stateLog = true;
        config = startStandin();
        ASSERT_FALSE(config.isEmpty()) << "the stand-in did not start";
    }
    // A script line for the stand-in's web host (not RTMP operations).
    void webScript(const QJsonObject& o)
    {
        const qsizetype acks =
            standin.lines().filter(QStringLiteral("\"event\":\"script\"")).size();
        standin.process.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        ASSERT_TRUE(waitFor(
            [&] {
                return standin.lines().filter(QStringLiteral("\"event\":\"script\"")).size() > acks;
            },
            10000));
        EXPECT_TRUE(standin.lines()
                        .filter(QStringLiteral("\"event\":\"script\""))
                        .last()
                        .contains(QStringLiteral("\"ok\":true")));
    }
    // Lines of the launcher's output that hold `text`, in order.
    QStringList saying(const QString& text) { return launcher.lines().filter(text); }
};

TEST_F(Life, AFineOpensThePenaltyPageAndPayingItBringsTheModuleBack)
{
    ASSERT_TRUE(startXvfb(360, 640)) << "Xvfb did not come up";
    // The page goes on to the payment by itself after 8 s, time enough to shoot it.
    webScript(
        {{QStringLiteral("invite"), QStringLiteral("page")}, {QStringLiteral("payDelayMs"), 8000}});
    const Issued guest = freshGuest({QStringLiteral("--window"), QStringLiteral("360x640")});
    ASSERT_FALSE(guest.uid.isEmpty()) << qPrintable(output());
    ASSERT_FALSE(launcherWindow().isEmpty()) << qPrintable(output());

    script(QJsonArray{
        message(QStringLiteral("redirect"), {{QStringLiteral("fine"), QStringLiteral("porno")}})});
    ASSERT_TRUE(waitLauncher(QStringLiteral("web page opened: https://"), 1, 20000))
        << qPrintable(output());
    EXPECT_TRUE(saying(QStringLiteral("web page opened:")).first().endsWith(u"/fine/pay"))
        << "logged without its query: " << qPrintable(output());
    ASSERT_TRUE(waitFor([&] { return requested(QStringLiteral("/fine/pay")).size() == 1; }, 20000))
        << "the web view never asked for the page\n"
        << qPrintable(output());
    // Reconnecting is stopped while the page shows: a dropped main connection stays down.
    const size_t connects = mainConnects().size();
    script(dropMain());

    // The page over the content area, drawn once it has loaded.
    waitFor([] { return false; }, 3000);
    const QImage shot = grab();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_BINARY_DIR) + QStringLiteral("/shots");
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/e2e-life-penalty-page.png"));
    qsizetype page = 0; // the page's own background colour (#fff3e0)
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            page += std::abs(c.red() - 0xff) < 6 && std::abs(c.green() - 0xf3) < 6 &&
                            std::abs(c.blue() - 0xe0) < 6
                        ? 1
                        : 0;
        }
    EXPECT_GT(page, shot.width() * shot.height() / 2) << "the page does not cover the stage";
    EXPECT_EQ(mainConnects().size(), connects) << qPrintable(rtmpText());

    // The payment's success page: the module hears "closeFine", reconnects and closes the view.
    ASSERT_TRUE(waitFor(
        [&] { return !requested(QStringLiteral("/payments/payment_confirm/success")).isEmpty(); },
        20000))
        << qPrintable(output());
    EXPECT_TRUE(waitLauncher(QStringLiteral("launcher: event closeProfile"), 1, 20000))
        << qPrintable(output());
    EXPECT_TRUE(waitLauncher(QStringLiteral("web page closed"), 1, 5000)) << qPrintable(output());
    EXPECT_TRUE(waitFor([&] { return mainConnects().size() > connects; }, 20000))
        << qPrintable(rtmpText());
    EXPECT_EQ(launcher.process.state(), QProcess::Running) << qPrintable(output());
}

// A page that only ever redirects to itself fails its first load: the view closes again.
TEST_F(Life, APenaltyPageThatRedirectsForEverClosesTheView)
{
    ASSERT_TRUE(startXvfb(360, 640)) << "Xvfb did not come up";
    webScript({{QStringLiteral("invite"), QStringLiteral("loop")}});
    freshGuest({QStringLiteral("--window"), QStringLiteral("360x640")});
    script(QJsonArray{
        message(QStringLiteral("redirect"), {{QStringLiteral("fine"), QStringLiteral("porno")}})});
    ASSERT_TRUE(waitLauncher(QStringLiteral("web page opened: https://"), 1, 20000))
        << qPrintable(output());
    EXPECT_TRUE(waitLauncher(QStringLiteral("web page failed to load"), 1, 30000))
        << qPrintable(output());
    EXPECT_TRUE(waitLauncher(QStringLiteral("web page closed"), 1, 5000)) << qPrintable(output());
    EXPECT_GT(requested(QStringLiteral("/payments/loop")).size(), 1);
    EXPECT_EQ(launcher.process.state(), QProcess::Running) << qPrintable(output());
}

TEST_F(Life, PushesQueuedBeforeAuthAppAreDeliveredAfterItInOrder)
{
    const auto record = [](const char* type, const char* text) {
        return QJsonObject{{QStringLiteral("message"), QString::fromLatin1(text)},
                           {QStringLiteral("isAppActive"), false},
                           {QStringLiteral("additionalData"),
                            QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}}}};
    };
    webScript({{QStringLiteral("pushes"),
                QJsonArray{record("first", "One"), record("second", "<b>Two</b>")}}});
    startLauncher();
    ASSERT_TRUE(waitLauncher(kAuthApp, 1)) << qPrintable(output());
    ASSERT_TRUE(waitLauncher(QStringLiteral("push delivered: type=second"), 1, 10000))
        << qPrintable(output());
    const QStringList lines = launcher.lines();
    const auto at = [&](const QString& text) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(text))
                return i;
        return qsizetype(-1);
    };
    EXPECT_GE(at(QStringLiteral("push held until the module is logged in: type=first")), 0)
        << qPrintable(output());
    EXPECT_LT(at(QStringLiteral("push held until the module is logged in: type=second")),
              at(kAuthApp));
    EXPECT_LT(at(kAuthApp), at(QStringLiteral("push delivered: type=first")));
    EXPECT_LT(at(QStringLiteral("push delivered: type=first")),
              at(QStringLiteral("push delivered: type=second")));

    // A later push goes straight through.
    webScript({{QStringLiteral("pushes"), QJsonArray{record("third", "Three")}}});
    EXPECT_TRUE(waitLauncher(QStringLiteral("push delivered: type=third"), 1, 10000))
        << qPrintable(output());
    EXPECT_EQ(saying(QStringLiteral("push held")).size(), 2) << qPrintable(output());

    // Each push reached the launcher's tracker as a click, under the push campaign.
    QFile hits(data + QStringLiteral("/analytics.jsonl"));
    ASSERT_TRUE(hits.open(QIODevice::ReadOnly));
    QStringList clicked;
    for (const QByteArray& line : hits.readAll().split('\n')) {
        const QJsonObject hit = QJsonDocument::fromJson(line).object();
        if (hit.value(QStringLiteral("category")).toString() != u"push")
            continue;
        EXPECT_EQ(hit.value(QStringLiteral("action")).toString(), QStringLiteral("click"));
        EXPECT_EQ(hit.value(QStringLiteral("value")).toInt(), 1);
        const QJsonObject campaign = hit.value(QStringLiteral("parameters")).toObject();
        EXPECT_EQ(campaign.value(QStringLiteral("&cs")).toString(), QStringLiteral("lumo"));
        EXPECT_EQ(campaign.value(QStringLiteral("&cm")).toString(), QStringLiteral("push"));
        clicked << hit.value(QStringLiteral("label")).toString();
    }
    EXPECT_EQ(clicked, QStringList({QStringLiteral("first"), QStringLiteral("second"),
                                    QStringLiteral("third")}));
}

// The picture picker is a widget dialog: the shipped launcher must make a widget application.
TEST_F(Life, TheShippedLauncherLetsTheGalleryBrowse)
{
    startLauncher();
    ASSERT_TRUE(waitLauncher(kAuthApp, 1)) << qPrintable(output());
    EXPECT_EQ(saying(QStringLiteral("gallery can browse")).size(), 1) << qPrintable(output());
    EXPECT_TRUE(saying(QStringLiteral("gallery cannot browse")).isEmpty());
}

} // namespace
