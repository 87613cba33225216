// Photo addresses come from the server; the sized forms are read from them. The bytes are the
// address (UTF-8); every rule must answer without a crash, and a resized address keeps the
// photo's base whole.
#include "module/core/Settings.h"
#include "module/profiles/photos/UserPhotos.h"
#include "module/users/User.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>

using namespace lumo;

namespace {
void ensureApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureApp();
    const QString url = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QRect photoSize = UserPhotos::getPhotoSize(url);
    if (photoSize.width() < 0 || photoSize.height() < 0)
        std::abort();
    const double ratio = Photo::getProportionsByURL(url);
    if (!std::isnan(ratio) && !(ratio > 0))
        std::abort();
    const QString avatar = UserPhotos::getAvatar(url);
    if (!avatar.isEmpty() && !avatar.endsWith(QStringLiteral("_100_100.jpg")))
        std::abort();
    static const UserPtr user = [] {
        UserPtr u = User::make(QString(32, u'f'));
        u->setName(QStringLiteral("Fuzz"));
        return u;
    }();
    user->setPhoto(url);
    for (const int side : {60, 150, 300, 500}) {
        const QString best = UserPhotos::getBestSizeURL(user.get(), side, false, true);
        if (best.isEmpty())
            continue;
        // The part before the size (and before any query) is the photo's own.
        qsizetype end = best.size();
        for (const QChar stop : {u'?', u'#'})
            if (const qsizetype at = best.indexOf(stop); at >= 0 && at < end)
                end = at;
        const QString base = best.left(best.lastIndexOf(u'_', best.lastIndexOf(u'_', end - 1) - 1));
        if (side > 100 && !url.contains(base.mid(base.indexOf(QStringLiteral("://")) + 3)))
            std::abort();
    }
    return 0;
}
