// The informer's setting is operators' text that the server hands over: it is parsed, held
// against its rules and may name a picture path. First byte: bit 0 a session is held, bit 1 the
// signed-in user's store is open; the rest is the setting, and also a picture path on its own.
#include "FuzzApp.h"
#include "module/core/Settings.h"
#include "module/session/FMSResponse.h"
#include "module/session/SoftInformer.h"
#include "module/users/My.h"
#include "module/utils/FunctionUtils.h"
#include "platform/store/Store.h"

#include <cstdint>
#include <cstdlib>

#include <QTemporaryDir>
#include <QUrl>

using namespace lumo;

namespace {

const QString kBase = QStringLiteral("https://img.example.test/lumo/img");

// A picture address must stay on the image host, under its folder, without dot segments.
void checkPicture(const QString& url)
{
    const QUrl u(url);
    if (!url.startsWith(kBase + u'/') || u.scheme() != QLatin1String("https") ||
        u.host() != QLatin1String("img.example.test") || u.port() != -1 || !u.userInfo().isEmpty())
        std::abort();
    const QString path = QUrl::fromPercentEncoding(u.path(QUrl::FullyEncoded).toUtf8());
    if (!path.startsWith(QStringLiteral("/lumo/img/")) || path.contains(u'\\'))
        std::abort();
    for (const QString& segment : path.split(u'/'))
        if (segment == QLatin1String(".."))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ensureFuzzApp();
    static QTemporaryDir dir;
    static const bool stores = qputenv("ZEMBRIO_DATA_DIR", dir.path().toLocal8Bit());
    (void)stores;
    const QString setting =
        QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const bool logined = data[0] & 1;

    SoftInformer::reset();
    Settings::IMG_URL = kBase;
    Settings::RESOLUTION = Resolution::MIDDLE;
    My::setLso(data[0] & 2 ? zb::store::Store::open(QStringLiteral("fuzz_user")) : nullptr);
    FunctionUtils::setErrorHandler([](std::exception_ptr) {});
    SoftInformer::installServices({
        .settingsString = [&](const QString&) { return std::optional<QString>(setting); },
        .logined = [&] { return logined; },
    });
    int loads = 0;
    FMSResponse::installServices({
        .roomId = {},
        .social = {},
        .getString = {},
        .numFormat = {},
        .loadPicture =
            [&](const QString& url, std::function<void(std::optional<QImage>)> done) {
                ++loads;
                checkPicture(url);
                done(std::nullopt);
            },
    });
    int banners = 0;
    QObject context;
    QObject::connect(SoftInformer::notifier(), &SoftInformer::bannerDue, &context,
                     [&](const BannerRequest& r) {
                         ++banners;
                         if (r.text.isEmpty() || !r.picture.isNull())
                             std::abort();
                         if (r.action)
                             r.action();
                     });

    SoftInformer::getInformer();
    if (banners > 1 || loads > 1 || (loads == 1 && banners != 1))
        std::abort();
    if (const std::optional<QString> url = SoftInformer::pictureUrl(setting))
        checkPicture(*url);

    FunctionUtils::setErrorHandler({});
    FMSResponse::installServices({});
    SoftInformer::reset();
    My::setLso(nullptr);
    return 0;
}
