/*
 * Holds one process-wide set of replaceable picture functions and the default rule for choosing a
 * user's picture URL. Reading and installing both fill empty entries, so callers can invoke either
 * function without testing it.
 */
#include "module/ui/pictures/PictureServices.h"

#include "module/core/Settings.h"
#include "module/users/UserServices.h"

#include <QStringList>

namespace lumo {

namespace {
PictureServices& store()
{
    static PictureServices s;
    return s;
}

void fillDefaults(PictureServices& s)
{
    if (!s.bestSizeUrl)
        s.bestSizeUrl = &bestSizeUrlOf;
    if (!s.preview)
        s.preview = [](const QString&, std::function<void(const QImage&)> done) {
            // Answers at once with a null picture, meaning no preview.
            if (done)
                done({});
        };
}

// base_w_h.ext with the bucket's side, or empty when the photo has no sized form.
QString sizedPhoto(const QString& photo, int side)
{
    QStringList parts = photo.split(u'_');
    if (parts.size() < 3)
        return {};
    const QString last = parts.last();
    const qsizetype dot = last.lastIndexOf(u'.');
    const QString ext = dot >= 0 ? last.mid(dot) : QString();
    // Only the last two parts change, so underscores in the base survive: a_b_640_480.jpg at 200
    // becomes a_b_200_200.jpg.
    parts[parts.size() - 2] = QString::number(side);
    parts[parts.size() - 1] = QString::number(side) + ext;
    return parts.join(u'_');
}
} // namespace

const PictureServices& pictureServices()
{
    fillDefaults(store());
    return store();
}

void installPictureServices(PictureServices services)
{
    store() = std::move(services);
    fillDefaults(store());
}

QString bestSizeUrlOf(const User* user, int size)
{
    if (!user)
        return {};
    if (Settings::RESOLUTION.get() == Resolution::LARGE)
        size *= 2;
    else if (Settings::RESOLUTION.get() == Resolution::MIDDLE)
        size = int(size * 1.5);
    // Compared after scaling: 80 units at MIDDLE are 120 and need the photo, while 150 become 225
    // and take the 400 form.
    if (size <= 100 || user->photo().isEmpty())
        return user->avatar();
    const QString photo = userServices().validateProtocol(user->photo());
    if (size <= 400) {
        const QString sized = sizedPhoto(photo, size <= 200 ? 200 : 400);
        if (!sized.isEmpty())
            return sized;
    }
    return photo;
}

} // namespace lumo
