/*
 * Sorts one claim call into a kind by the shape of its record and checks it against that kind's
 * rules. A text record is a room picture; an object record is told apart by the keys it holds,
 * tested from the most particular shape down to the plain video claim. The checks run in order and
 * the first failure sets the error, while an empty error means the claim passed. Evidence is
 * filled in along the way, so a refused claim still carries what had been read by then.
 */
#include "ClaimEvidence.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace zb::standin {

namespace {

using amf::Value;

const QStringList& codes()
{
    static const QStringList all{u"porno"_s,   u"children"_s, u"drugs"_s,  u"extremism"_s,
                                 u"suicide"_s, u"spam"_s,     u"strong"_s, u"threat"_s};
    return all;
}

QStringList keysOf(const Value& v)
{
    QStringList out;
    for (const auto& p : v.asObject()->properties)
        out << p.first;
    return out;
}

// The key sets must match exactly, so an extra key fails just like a missing one. Both lists are
// sorted in copies because the order is free: got "b,a" matches wanted "a,b". The message joins
// the unsorted lists, so it shows the keys as they arrived.
QString needKeys(const Value& meta, const QStringList& wanted)
{
    const QStringList got = keysOf(meta);
    QStringList sortedGot = got, sortedWanted = wanted;
    sortedGot.sort();
    sortedWanted.sort();
    if (sortedGot != sortedWanted)
        return u"record keys %1, expected %2"_s.arg(got.join(u','), wanted.join(u','));
    return {};
}

// The picture as JPEG at most `maxSide` on each side; an empty error for none when allowed.
QString readPicture(const Value& v, bool required, QSize maxSize, QSize* size)
{
    // A missing picture is an error only when required. Otherwise the function returns success
    // without touching `size`, which stays at the invalid QSize it started with.
    if (v.isNull() || v.isUndefined())
        return required ? u"no picture"_s : QString();
    const QByteArray bytes = v.toByteArray();
    // The length test comes first because the two bytes after it are indexed directly. FF D8 is
    // the marker that opens a JPEG stream.
    if (bytes.size() < 4 || quint8(bytes[0]) != 0xFF || quint8(bytes[1]) != 0xD8)
        return u"the picture is not JPEG"_s;
    QImage image;
    if (!image.loadFromData(bytes, "JPG"))
        return u"the JPEG does not decode"_s;
    // Each side is compared with its own limit, and a side equal to the limit passes: with 200 by
    // 200 allowed, 200x150 is accepted and 201x10 is not.
    if (image.width() > maxSize.width() || image.height() > maxSize.height())
        return u"a picture of %1x%2 is too big"_s.arg(image.width()).arg(image.height());
    *size = image.size();
    return {};
}

} // namespace

ClaimCheck checkClaimEvidence(const rtmp::Args& args, const QString& sessionUser)
{
    ClaimCheck c;
    ClaimEvidence& e = c.evidence;
    if (sessionUser.isEmpty()) {
        c.error = u"the connection has no signed-in session"_s;
        return c;
    }
    e.reporter = sessionUser;
    // The size is tested first so that the indexing after it, here and in the rest of the
    // function, stays within the six arguments.
    if (args.size() != 6 || !args[0].isString() || args[0].toString() != u"lumo" ||
        !args[1].isString() || !args[2].isString() || !args[4].isString()) {
        c.error = u"the call is not (\"lumo\", instance, user, picture, stream, record)"_s;
        return c;
    }
    e.about = args[2].toString();
    e.streamUrl = args[4].toString();
    e.meta = args[5];
    const Value& meta = args[5];
    // For the user "lena" this is "/lena_flv". The leading slash keeps a longer name that merely
    // ends in "lena" from matching.
    const QString expectedStream = u"/"_s + e.about + u"_flv"_s;

    if (meta.isString()) {
        e.kind = u"room"_s;
        if (meta.toString() != u"private" && meta.toString() != u"public")
            c.error = u"a room picture's record is \"private\" or \"public\""_s;
        else if (e.about != sessionUser)
            c.error = u"a room picture of another user"_s;
        else
            c.error = readPicture(args[3], true, {4096, 4096}, &e.picture);
        return c;
    }
    if (!meta.isObject()) {
        c.error = u"the record is neither an object nor a text"_s;
        return c;
    }
    e.fineType = meta[u"userFineType"].toString();
    const bool hasAvatar = meta.asObject()->contains(u"avatar");
    // Profile notices and avatar claims both have an `avatar` key. A profile notice is the one
    // with an empty reason and no `aboutMeIid`; it must be settled before the reason check below,
    // which an empty reason would fail.
    if (hasAvatar && e.fineType.isEmpty() && !meta.asObject()->contains(u"aboutMeIid")) {
        e.kind = u"profile"_s;
        c.error = needKeys(meta, {u"avatar"_s, u"userFineType"_s, u"private"_s});
        if (c.error.isEmpty() && e.about != sessionUser)
            c.error = u"a profile notice for another user"_s;
        if (c.error.isEmpty())
            c.error = readPicture(args[3], false, {}, &e.picture);
        if (c.error.isEmpty() && !args[3].isNull())
            c.error = u"a profile notice carries no picture"_s;
        return c;
    }
    if (!codes().contains(e.fineType)) {
        c.error = u"unknown reason \"%1\""_s.arg(e.fineType);
        return c;
    }
    if (hasAvatar) {
        e.kind = u"avatar"_s;
        c.error = needKeys(meta, {u"avatar"_s, u"userFineType"_s, u"private"_s, u"aboutMeIid"_s});
        if (c.error.isEmpty() && meta[u"avatar"].toString().contains(u'?'))
            c.error = u"the avatar address keeps its query"_s;
        if (c.error.isEmpty() && !args[3].isNull())
            c.error = u"an avatar claim carries no picture"_s;
        if (c.error.isEmpty() && !e.streamUrl.endsWith(expectedStream))
            c.error = u"the stream is not the user's"_s;
        return c;
    }
    if (meta.asObject()->contains(u"messagesData")) {
        c.error = needKeys(meta, {u"userFineType"_s, u"textCurrentPositionLine"_s,
                                  u"textCurrentPositionLineY"_s, u"messagesData"_s, u"aboutMeIid"_s,
                                  u"language"_s, u"messageId"_s});
        if (!c.error.isEmpty())
            return c;
        // Text that is not valid JSON gives a null document, so it ends in the same error as valid
        // JSON that is an object.
        const QJsonDocument data =
            QJsonDocument::fromJson(meta[u"messagesData"].toString().toUtf8());
        if (!data.isArray()) {
            c.error = u"messagesData is not a JSON array"_s;
            return c;
        }
        const QJsonArray lines = data.array();
        e.lines = int(lines.size());
        // A nickname is an array with exactly one bare string, such as ["Ann"]. One element of
        // another type counts as a text claim with one chat line.
        const bool nick = lines.size() == 1 && lines.at(0).isString();
        e.kind = nick ? u"nick"_s : u"text"_s;
        if (!e.streamUrl.isEmpty())
            c.error = u"a text claim has no stream"_s;
        else if (!nick && (lines.isEmpty() || lines.size() > 8))
            c.error = u"%1 chat lines, expected 1 to 8"_s.arg(lines.size());
        else if (nick && (!meta[u"messageId"].isNull() ||
                          meta[u"textCurrentPositionLine"].toDouble() != 0 ||
                          meta[u"textCurrentPositionLineY"].toDouble() != 0))
            c.error = u"a nickname claim carries a chat line's position"_s;
        else
            c.error = readPicture(args[3], true, nick ? QSize(420, 74) : QSize(4096, 8 * 4096),
                                  &e.picture);
        return c;
    }
    // What is left has neither `avatar` nor `messagesData`. The exact key match below still
    // refuses records with other unexpected keys.
    e.kind = u"video"_s;
    c.error = needKeys(meta, {u"userFineType"_s, u"aboutMeIid"_s});
    if (c.error.isEmpty() && !e.streamUrl.endsWith(expectedStream))
        c.error = u"the stream is not the user's"_s;
    if (c.error.isEmpty())
        c.error = readPicture(args[3], false, {200, 200}, &e.picture);
    return c;
}

} // namespace zb::standin
