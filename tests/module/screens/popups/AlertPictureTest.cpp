// The alert's picture over HTTPS on loopback, from a server whose CA the client trusts only
// through the deployment's extra CA file, as deployments trust theirs.
#include "LocalHttpServer.h"
#include "QmlFixture.h"
#include "module/app/QmlNetwork.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QtQml/qqmlextensionplugin.h>

using namespace lumo;

// Loads the alert's picture from a local HTTPS server and checks whether it became ready and
// whether the server saw a request at all. SetUp installs a deployment that names the server's CA
// file, reloads the trust and lowers the network limits; TearDown puts the earlier values back.
// The cases differ in whether the QML engine is given the module's network access and in how large
// the picture is.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

namespace {

// Image.status as QML gives it.
enum Status { Null = 0, Ready = 1, Loading = 2, Error = 3 };

// Encodes a plain picture in memory, so the server has real PNG data of a known size without a
// file on disk.
QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct PictureCase {
    const char* name;
    bool moduleNetwork; // the engine gets the module's network access
    const char* path;
    Status status;
    bool reachesServer;
};
inline void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlertPicture : public QmlFixture, public ::testing::WithParamInterface<PictureCase> {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        saved = zb::config::deployment();
        zb::config::setDeployment(QJsonObject{
            {QStringLiteral("tls"), QJsonObject{{QStringLiteral("caFile"), server.caFile()}}}});
        // The trust follows the deployment, so it has to be reloaded after the deployment changes,
        // here and again once TearDown restores the old one.
        zb::net::reloadTrust();
        savedLimits = zb::net::limits();
        // The limit of 64 KiB lies between the two pictures: the plain 51 by 62 PNG fits, the 256
        // KiB reply does not.
        zb::net::setLimits({.transferTimeoutMs = 5000, .maxReplyBytes = 64 * 1024});
        server.reply("/stuff/m/cameraman.png", png(51, 62), 200, "image/png");
        server.huge("/stuff/m/huge.png", 256 * 1024, true);
    }
    void TearDown() override
    {
        QmlFixture::TearDown();
        zb::net::setLimits(savedLimits);
        zb::config::setDeployment(saved);
        zb::net::reloadTrust();
    }
    zb::test::LocalHttpServer server{true};
    QJsonObject saved;
    zb::net::Limits savedLimits;
};

TEST_P(AlertPicture, LoadsOnlyThroughTheModulesNetworkAccess)
{
    const PictureCase& c = GetParam();
    // Done before the layers are made, so that QML items created from then on load through this
    // access.
    if (c.moduleNetwork)
        installQmlNetwork(&engine);
    makeLayers();
    auto* a = new PopupNewAlert;
    a->setInfo(QVariantMap{{QStringLiteral("url"), QVariant(server.base() + QLatin1String(c.path))},
                           {QStringLiteral("main"), QVariant(QStringLiteral("Hello"))},
                           {QStringLiteral("w"), QVariant(440)},
                           {QStringLiteral("h"), QVariant(340)}});
    PopUper::show(a);
    ASSERT_NE(a->look(), nullptr);
    auto* picture = a->look()->findChild<QQuickItem*>(QStringLiteral("bitmapImageWithLoader"));
    ASSERT_NE(picture, nullptr);
    auto status = [picture] { return picture->property("status").toInt(); };
    // A refused handshake may end in an error or never end: either way no picture comes.
    waitFor([&] { return status() == Ready || status() == Error; },
            c.status == Ready ? 10000 : 3000);
    // Only ready or not ready is compared, so a refused case passes with Error (3) and also with
    // Loading (2).
    EXPECT_EQ(status() == Ready, c.status == Ready) << "status " << status();
    // Tells the two kinds of failure apart: the picture that is too large fails after the server
    // has seen its request, the refused handshake before any request gets through.
    EXPECT_EQ(!server.requests().isEmpty(), c.reachesServer) << "a request past the handshake";
}

INSTANTIATE_TEST_SUITE_P(Cases, AlertPicture,
                         ::testing::Values(PictureCase{"TrustedByTheDeploymentsCa", true,
                                                       "/stuff/m/cameraman.png", Ready, true},
                                           PictureCase{"QmlsOwnAccessRefusesTheHandshake", false,
                                                       "/stuff/m/cameraman.png", Error, false},
                                           PictureCase{"LargerThanTheReplyLimit", true,
                                                       "/stuff/m/huge.png", Error, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
