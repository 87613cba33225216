/*
 * Reads and rewrites photo addresses that carry their pixel size in the file name, so another size
 * can be requested without knowing more than the address. One splitter cuts the address into base,
 * width, height and tail, and the public functions rebuild it or read the numbers. An address that
 * does not fit the pattern gives an empty, zero or NaN result, or the avatar in its place.
 */
#include "module/profiles/photos/UserPhotos.h"

#include "module/core/Settings.h"
#include "module/users/User.h"
#include "module/users/UserServices.h"

#include <cmath>
#include <limits>
#include <optional>

namespace lumo {

namespace {

// base "_" width "_" height tail, the tail starting at the first "." after the height and
// carrying any query or fragment.
struct SizedUrl {
    QString base;
    QString width;
    QString height; // empty when no "." follows it
    QString tail;
};

std::optional<SizedUrl> splitSized(const QString& url)
{
    qsizetype end = url.size();
    for (const QChar stop : {u'?', u'#'}) {
        const qsizetype at = url.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    // The search stays inside the file name, so underscores in a folder or query do not count.
    // "p/ab_800_600.jpg?v=1" splits into "p/ab", "800", "600" and ".jpg?v=1".
    const qsizetype nameStart = url.lastIndexOf(u'/', end - 1) + 1;
    const qsizetype second = url.lastIndexOf(u'_', end - 1);
    if (second <= nameStart)
        return std::nullopt;
    const qsizetype first = url.lastIndexOf(u'_', second - 1);
    // Also catches -1, when the name has only one underscore.
    if (first < nameStart)
        return std::nullopt;
    SizedUrl s;
    s.base = url.left(first);
    s.width = url.mid(first + 1, second - first - 1);
    const QString rest = url.mid(second + 1, end - second - 1);
    const qsizetype dot = rest.indexOf(u'.');
    if (dot >= 0) {
        s.height = rest.left(dot);
        s.tail = rest.mid(dot) + url.mid(end);
    }
    return s;
}

// A pixel count as the address writes it; 0 for anything else.
int pixels(const QString& text)
{
    // Nine digits at most keep the number within an int.
    if (text.isEmpty() || text.size() > 9)
        return 0;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return 0;
    return text.toInt();
}

QString withScheme(const QString& url)
{
    return userServices().validateProtocol(url);
}

} // namespace

QString UserPhotos::getBestSizeURL(const User* user, int size, bool byRes, bool nullIfNoPhoto)
{
    if (!user)
        return {};
    // Converts layout units to screen pixels: 150 becomes 300 on LARGE and 225 on MIDDLE, and both
    // then fall in the 400 step.
    if (byRes) {
        if (Settings::RESOLUTION.get() == Resolution::LARGE)
            size *= 2;
        else if (Settings::RESOLUTION.get() == Resolution::MIDDLE)
            size = int(size * 1.5);
    }
    // Small sizes get the avatar whatever `nullIfNoPhoto` says.
    if (size <= AVATAR_SIDE)
        return user->avatar();
    const std::optional<SizedUrl> sized = splitSized(withScheme(user->photo()));
    const int w = sized ? pixels(sized->width) : 0;
    const int h = sized ? pixels(sized->height) : 0;
    if (w <= 0 || h <= 0)
        return nullIfNoPhoto ? QString() : user->avatar();
    // Above 400 there is no limit, so the address keeps the photo's full size.
    const int bucket = size <= 200 ? 200 : size <= 400 ? 400 : std::numeric_limits<int>::max();
    int outW = w, outH = h;
    // The longer side is cut to the step and the other rounded to the nearest pixel: 1000 x 333 at
    // 200 gives 66.6, so 200 x 67. A smaller photo is never asked for enlarged.
    if (w > bucket || h > bucket) {
        if (w >= h) {
            outW = bucket;
            outH = int(std::floor(double(bucket) * h / w + 0.5));
        } else {
            outH = bucket;
            outW = int(std::floor(double(bucket) * w / h + 0.5));
        }
    }
    return sized->base + u'_' + QString::number(outW) + u'_' + QString::number(outH) + sized->tail;
}

QRect UserPhotos::getPhotoSize(const QString& url)
{
    const std::optional<SizedUrl> sized = splitSized(url);
    // A zero size means unknown; PhotoElement relies on it when a picture fails to load.
    if (!sized)
        return {0, 0, 0, 0};
    return {0, 0, pixels(sized->width), pixels(sized->height)};
}

QString UserPhotos::getAvatar(const QString& url)
{
    if (url.isEmpty())
        return {};
    const std::optional<SizedUrl> sized = splitSized(withScheme(url));
    if (!sized)
        return {};
    // The old ending goes, query included: "ab_800_600.png?v=1" becomes "ab_100_100.jpg".
    return sized->base + QStringLiteral("_100_100.jpg");
}

double Photo::getProportionsByURL(const QString& url)
{
    const std::optional<SizedUrl> sized = splitSized(url);
    const int w = sized ? pixels(sized->width) : 0;
    const int h = sized ? pixels(sized->height) : 0;
    if (w <= 0 || h <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Height over width, so 800 x 600 gives 0.75.
    return double(h) / w;
}

void Photo::deletePhoto(User* user)
{
    if (!user)
        return;
    // Changes just the record, with no save, and empties the avatar where
    // CreatePhoto::deleteProfilePhoto() puts the name.
    user->setPhoto(QString());
    user->setAvatar(QString());
}

} // namespace lumo
