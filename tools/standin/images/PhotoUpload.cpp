/*
 * Takes a multipart photo upload apart, checks it strictly and answers with a JSON record or an
 * error. handle() runs check(), which parses the body with parseMultipart(), measures pictures
 * with jpegSize() and fills the log entry as it goes. Only an accepted request meets the scripted
 * mode, and only mode "ok" reaches record(), which changes the stored addresses. Script values go
 * through checkScript() before applyScript() sets the mode, its countdown and the record flags,
 * which last across requests.
 */
#include "images/PhotoUpload.h"

#include <optional>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

namespace zb::standin {

namespace {

const QByteArray kCrlf = QByteArrayLiteral("\r\n");

// Keeps the first 16 hex digits of the SHA-256, so log lines of one session can be matched without
// showing its id. main.cpp shortens sessions the same way, so the two must change together.
QString fingerprint(const QString& value)
{
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(16));
}

// match() also finds a pattern inside a longer text, so a pattern meant for the whole value must
// carry its own ^ and $.
bool matches(const char* pattern, const QString& value)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(value).hasMatch();
}

QByteArray errorBody(const char* code, const QString& message)
{
    return QJsonDocument(
               QJsonObject{{QStringLiteral("error"),
                            QJsonObject{{QStringLiteral("code"), QString::fromLatin1(code)},
                                        {QStringLiteral("message"), message}}}})
        .toJson(QJsonDocument::Compact);
}

// A quoted parameter of a Content-Disposition line, e.g. name="x"; nullopt when absent.
std::optional<QString> dispositionParam(const QByteArray& line, const QByteArray& param)
{
    // The leading "; " keeps a search for name from hitting the end of filename: in form-data;
    // filename="a.jpg" there is no "; name=" to find.
    const QByteArray key = "; " + param + "=\"";
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + key.size();
    // The value ends at the next quote; backslash escapes are not interpreted.
    const qsizetype to = line.indexOf('"', from);
    if (to < 0)
        return std::nullopt;
    return QString::fromUtf8(line.mid(from, to - from));
}

} // namespace

// Reads the body as the opening delimiter line, parts separated by `between`, and `closing`. Both
// ends are checked first, so the loop only has to cut the stretch from `at` to `end`.
QList<FormPart> parseMultipart(const QByteArray& contentType, const QByteArray& body,
                               QString* error)
{
    // Callers tell failure by this text, not by an empty list: with boundary b, the body "--b",
    // CRLF, "--b--", CRLF parses without error into no parts, as `at` is 5 and `end` is 3.
    error->clear();
    const auto fail = [error](const QString& why) {
        *error = why;
        return QList<FormPart>();
    };
    static const QRegularExpression boundaryRe(
        QStringLiteral("^multipart/form-data;\\s*boundary=([0-9A-Za-z'()+_,./:=?-]{1,70})$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = boundaryRe.match(QString::fromLatin1(contentType).trimmed());
    if (!m.hasMatch())
        return fail(QStringLiteral("not multipart/form-data with a boundary"));
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    if (!body.startsWith(QByteArray(delimiter + kCrlf)))
        return fail(QStringLiteral("the body does not open with the boundary"));
    const QByteArray closing = kCrlf + delimiter + "--" + kCrlf;
    if (!body.endsWith(closing))
        return fail(QStringLiteral("the body does not end with the closing boundary"));
    // The CRLF before a delimiter belongs to the delimiter, so a part's content does not end with
    // it.
    const QByteArray between = kCrlf + delimiter + kCrlf;
    QList<FormPart> parts;
    qsizetype at = delimiter.size() + 2;
    const qsizetype end = body.size() - closing.size();
    while (at <= end) {
        qsizetype next = body.indexOf(between, at);
        // With no further delimiter, the last part runs up to the closing one.
        if (next < 0 || next > end)
            next = end;
        const QByteArray part = body.mid(at, next - at);
        const qsizetype headEnd = part.indexOf(QByteArrayLiteral("\r\n\r\n"));
        if (headEnd < 0)
            return fail(QStringLiteral("a part without a blank line after its headers"));
        FormPart p;
        bool disposition = false;
        const QByteArray headers = part.left(headEnd);
        // Each round steps over a line and its CRLF; after the last line `from` is past the size
        // and the loop ends. The <= lets an empty header block in once, where it fails for want of
        // a colon.
        for (qsizetype from = 0; from <= headers.size();) {
            qsizetype lineEnd = headers.indexOf(kCrlf, from);
            if (lineEnd < 0)
                lineEnd = headers.size();
            const QByteArray h = headers.mid(from, lineEnd - from);
            from = lineEnd + 2;
            // The split was at CRLF pairs, so a CR or LF still inside a line stood alone.
            if (h.contains('\r') || h.contains('\n'))
                return fail(QStringLiteral("a header line not ended by CRLF"));
            const qsizetype colon = h.indexOf(':');
            if (colon <= 0)
                return fail(QStringLiteral("a part header without a name"));
            const QByteArray name = h.left(colon).trimmed().toLower();
            const QByteArray value = h.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                if (disposition || !value.startsWith("form-data;"))
                    return fail(QStringLiteral("a part whose disposition is not one form-data"));
                disposition = true;
                // "form-data;" is ten characters long. Putting "; " back after the trim gives
                // dispositionParam() its key even when no space followed the semicolon, as in
                // form-data;name="nick".
                const auto partName = dispositionParam("; " + value.mid(10).trimmed(), "name");
                if (!partName || partName->isEmpty())
                    return fail(QStringLiteral("a part without a name"));
                p.name = *partName;
                // The parameter's presence decides, not its value: filename="" still makes the
                // part a file.
                if (const auto file = dispositionParam(value, "filename")) {
                    p.isFile = true;
                    p.fileName = *file;
                }
            } else if (name == "content-type") {
                p.contentType = value;
            } else {
                return fail(QStringLiteral("an unexpected part header \"%1\"")
                                .arg(QString::fromLatin1(name)));
            }
        }
        if (!disposition)
            return fail(QStringLiteral("a part without Content-Disposition"));
        // Only the first blank line ends the headers, so picture bytes may hold the same four
        // bytes again.
        p.content = part.mid(headEnd + 4);
        parts.append(p);
        if (next == end)
            break;
        at = next + between.size();
    }
    return parts;
}

// Walks the segments from the start marker to the first frame header without decoding any picture
// data. The outputs stay untouched unless a frame header is reached, so callers should set them
// beforehand.
bool jpegSize(const QByteArray& bytes, int* width, int* height)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    // The length test must come first: it guards the reads at both ends.
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8 || d[n - 2] != 0xFF || d[n - 1] != 0xD9)
        return false;
    qsizetype at = 2;
    while (at + 4 <= n) {
        if (d[at] != 0xFF)
            return false;
        const uchar marker = d[at + 1];
        // A marker may be preceded by extra FF fill bytes; step over one and look again.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const int length = (d[at + 2] << 8) | d[at + 3];
        // The length is big-endian and counts its own two bytes but not the marker's two, so a
        // segment ends at at + 2 + length. That bound also covers the reads below.
        if (length < 2 || at + 2 + length > n)
            return false;
        // Start-of-frame markers, except DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            // Seven bytes hold the length, the sample precision, the height and the width, which
            // makes at + 8 the last byte read. Height comes before width; the bytes 01 90 give 256
            // + 144 = 400.
            if (length < 7)
                return false;
            *height = (d[at + 5] << 8) | d[at + 6];
            *width = (d[at + 7] << 8) | d[at + 8];
            return *width > 0 && *height > 0;
        }
        if (marker == 0xDA) // scan data before any frame header
            return false;
        at += 2 + length;
    }
    return false;
}

PhotoUploadService::PhotoUploadService(std::function<QString(const QString&)> userOfSession,
                                       QObject* parent)
    : QObject(parent), m_userOfSession(std::move(userOfSession))
{
}

// Returns false only for another path; a request on PATH is taken even when it is refused, dropped
// or left hanging.
bool PhotoUploadService::handle(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply)
{
    if (request.url.path() != PATH)
        return false;
    QJsonObject entry{{QStringLiteral("event"), QStringLiteral("request")},
                      {QStringLiteral("service"), QStringLiteral("photoUpload")},
                      {QStringLiteral("method"), QString::fromLatin1(request.method)},
                      {QStringLiteral("path"), request.url.path()}};
    QString uid;
    bool pictures = false;
    bool deleted = false;
    Outcome outcome = check(request, entry, &uid, &pictures, &deleted);
    QString mode = QStringLiteral("ok");
    // A refused request is answered with its own error and leaves the scripted mode and its count
    // alone.
    if (outcome.error.isEmpty()) {
        // The mode is copied before the countdown may reset it, so the last counted request still
        // gets it. With m_times at 2, the first request leaves 1 and the second leaves 0 and sets
        // "ok" for the third. An m_times of 0 means no limit.
        mode = m_mode;
        if (m_times > 0 && --m_times == 0)
            m_mode = QStringLiteral("ok");
        // These answers skip record(), so a scripted failure stores or removes no photo. Their
        // error text is empty, so the log shows the mode and status but no "error".
        if (mode == u"fail")
            outcome = {500, errorBody("internal", QStringLiteral("scripted failure")), {}};
        else if (mode == u"malformed")
            outcome = {200, QByteArrayLiteral("<html>upload</html>"), {}};
        else if (mode == u"noRecord")
            outcome = {200, QByteArrayLiteral("{}"), {}};
        else if (mode == u"ok")
            outcome = {200,
                       QJsonDocument(QJsonObject{{uid, record(uid, pictures, deleted)}})
                           .toJson(QJsonDocument::Compact),
                       {}};
    }
    // Nothing is sent in these modes, so the log gets status 0 in place of the 200 that check()
    // left in the outcome.
    const bool unanswered = mode == u"drop" || mode == u"hang";
    entry.insert(QStringLiteral("status"), unanswered ? 0 : outcome.status);
    entry.insert(QStringLiteral("mode"), mode);
    if (!outcome.error.isEmpty())
        entry.insert(QStringLiteral("error"), outcome.error);
    // Logged before the reply is touched, so a directly connected log has the line before the
    // client can see an answer.
    emit requestSeen(entry);
    if (mode == u"drop")
        reply->abort();
    else if (mode == u"hang")
        m_hanging.push_back(reply);
    else
        reply->send({outcome.status, "application/json", outcome.body});
    return true;
}

// Stops at the first rule broken, and what was added to `entry` until then stays for the log. An
// Outcome with an empty error means accepted; only then are all three outputs settled.
PhotoUploadService::Outcome PhotoUploadService::check(const HttpRequest& request,
                                                      QJsonObject& entry, QString* uid,
                                                      bool* pictures, bool* deleted)
{
    // One text serves both the client's message and the logged error.
    const auto refuse = [](int status, const char* code, const QString& why) {
        return Outcome{status, errorBody(code, why), why};
    };
    if (request.method != "POST")
        return refuse(405, "method_not_allowed", QStringLiteral("the upload is a POST"));
    if (!request.url.query().isEmpty())
        return refuse(400, "bad_request", QStringLiteral("the upload carries no query"));
    QString error;
    const QList<FormPart> parts =
        parseMultipart(request.headers.value("content-type"), request.body, &error);
    if (!error.isEmpty())
        return refuse(400, "bad_request", error);

    QJsonObject fields;
    QJsonArray files;
    const QStringList wanted{QStringLiteral("sid"), QStringLiteral("nick"), QStringLiteral("dob"),
                             QStringLiteral("sex")};
    qsizetype i = 0;
    // Leaves `i` at the first file part, or at the end when there is none; the picture checks
    // below start from it.
    for (; i < parts.size() && !parts.at(i).isFile; ++i) {
        const FormPart& p = parts.at(i);
        const QString value = QString::fromUtf8(p.content);
        // Stored before the name is checked, so the log also shows the field that caused a
        // refusal. The session id goes in only as a fingerprint.
        fields.insert(p.name, p.name == u"sid" ? fingerprint(value) : value);
        // Positions 0 to 3 must hold the wanted names in order, position 4 may only be
        // delete_avatar, and a fifth position or later is refused. This also rules out duplicates.
        if (i < wanted.size() ? p.name != wanted.at(i)
                              : (i > wanted.size() || p.name != u"delete_avatar"))
            return refuse(400, "bad_request",
                          QStringLiteral("field \"%1\" unexpected at %2 (wanted: sid, nick, dob, "
                                         "sex, then delete_avatar only without pictures)")
                              .arg(p.name)
                              .arg(i));
        if (!p.contentType.isEmpty())
            return refuse(400, "bad_request",
                          QStringLiteral("field \"%1\" has a content type").arg(p.name));
    }
    entry.insert(QStringLiteral("fields"), fields);
    // Names the first field not reached: with sid and nick followed by a picture, `i` is 2 and
    // "dob" is reported.
    if (i < wanted.size())
        return refuse(400, "bad_request", QStringLiteral("field \"%1\" missing").arg(wanted.at(i)));

    const QString nick = fields.value(QStringLiteral("nick")).toString();
    // As a whole URI is encoded: only unreserved and reserved characters, "#" and %XX.
    if (!matches("^(?:[A-Za-z0-9;/?:@&=+$,#\\-_.!~*'()]|%[0-9A-F]{2})+$", nick))
        return refuse(400, "bad_request", QStringLiteral("nick is not percent-encoded as a URI"));
    // A decoder is used because it reports invalid bytes, where QString::fromUtf8() would quietly
    // replace them. The length is taken after decoding: "%C3%A9ab" becomes three characters and
    // passes.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(QByteArray::fromPercentEncoding(nick.toLatin1()));
    if (utf8.hasError() || decoded.size() < 3 || decoded.trimmed() != decoded)
        return refuse(400, "bad_request",
                      QStringLiteral("nick must be UTF-8 of three characters or more, trimmed"));
    // Takes 0 or up to 13 digits with an optional minus; "-0", "007" and "1.5" are refused.
    if (!matches("^(0|-?[1-9][0-9]{0,12})$", fields.value(QStringLiteral("dob")).toString()))
        return refuse(400, "bad_request", QStringLiteral("dob must be whole seconds"));
    if (!matches("^(true|false)$", fields.value(QStringLiteral("sex")).toString()))
        return refuse(400, "bad_request", QStringLiteral("sex must be true or false"));
    *deleted = fields.contains(QStringLiteral("delete_avatar"));
    // The capital T is required here, while "sex" takes lower case only.
    if (*deleted && fields.value(QStringLiteral("delete_avatar")).toString() != u"True")
        return refuse(400, "bad_request", QStringLiteral("delete_avatar must be True"));

    // The raw id has to come from the part, since `fields` holds its fingerprint. The order check
    // above ensures that part 0 exists and is the sid.
    const QString sid = QString::fromUtf8(parts.at(0).content);
    *uid = m_userOfSession ? m_userOfSession(sid) : QString();
    // Comes after the field checks, so a bad field gives 400 even when the session is unknown too.
    // A missing lookup function also ends here.
    if (uid->isEmpty())
        return refuse(403, "bad_session", QStringLiteral("unknown session"));

    int photos = 0;
    for (qsizetype k = i; k < parts.size(); ++k) {
        const FormPart& p = parts.at(k);
        int w = 0;
        int h = 0;
        // Measured before any check so that the log has the size of a refused picture; bytes with
        // no readable frame header are logged as 0 x 0.
        const bool whole = jpegSize(p.content, &w, &h);
        files.append(QJsonObject{{QStringLiteral("name"), p.name},
                                 {QStringLiteral("fileName"), p.fileName},
                                 {QStringLiteral("type"), QString::fromLatin1(p.contentType)},
                                 {QStringLiteral("width"), w},
                                 {QStringLiteral("height"), h},
                                 {QStringLiteral("bytes"), int(p.content.size())}});
        // Inserted anew each round, because the entry holds its own copy of the array and any
        // check below may return.
        entry.insert(QStringLiteral("files"), files);
        if (!p.isFile)
            return refuse(400, "bad_request",
                          QStringLiteral("field \"%1\" after the pictures").arg(p.name));
        const QRegularExpressionMatch named =
            QRegularExpression(
                QStringLiteral("^(original|photo)_([1-9][0-9]{0,4})_([1-9][0-9]{0,4})$"))
                .match(p.name);
        if (!named.hasMatch())
            return refuse(
                400, "bad_request",
                QStringLiteral("picture part \"%1\" is not original_W_H or photo_W_H").arg(p.name));
        const bool original = named.captured(1) == u"original";
        // An original is accepted only at the first picture's place, which also limits it to one.
        // The counter rises only for photo_ parts, so an original plus three photos pass and a
        // fourth photo makes it 4.
        if (original ? k != i : ++photos > 3)
            return refuse(400, "bad_request",
                          original ? QStringLiteral("original_ must be the first picture")
                                   : QStringLiteral("more than three photo_ parts"));
        if (p.contentType != "image/jpeg")
            return refuse(400, "bad_request",
                          QStringLiteral("picture \"%1\" is not image/jpeg").arg(p.name));
        if (p.fileName != *uid + QStringLiteral(".jpg"))
            return refuse(
                400, "bad_request",
                QStringLiteral("picture \"%1\" must be named after the user").arg(p.name));
        if (!whole)
            return refuse(400, "bad_request",
                          QStringLiteral("picture \"%1\" is not a whole JPEG").arg(p.name));
        // The name has to tell the truth: original_1000_750 needs a frame header of 1000 x 750.
        if (w != named.captured(2).toInt() || h != named.captured(3).toInt())
            return refuse(400, "bad_request",
                          QStringLiteral("picture \"%1\" is %2 x %3").arg(p.name).arg(w).arg(h));
        // The limit is on the longer side and is itself allowed: photo_400_300 passes,
        // photo_401_300 does not.
        if (std::max(w, h) > (original ? 1000 : 400))
            return refuse(400, "bad_request",
                          QStringLiteral("picture \"%1\" is larger than allowed").arg(p.name));
    }
    *pictures = i < parts.size();
    // Having neither is fine: such an upload carries only the four fields.
    if (*pictures && *deleted)
        return refuse(400, "bad_request", QStringLiteral("delete_avatar with pictures"));
    // The default status is 200 with an empty body; handle() fills in the body.
    return {};
}

// Stores an address, not the picture bytes. An upload without pictures or delete_avatar changes
// nothing and returns the address already held, or an empty one.
QJsonObject PhotoUploadService::record(const QString& uid, bool pictures, bool deleted)
{
    // The running number gives each stored upload a new address, even for the same user. The
    // first, for user 42, ends in 42_1_640_480.jpg, and its avatar in 42_1_100_100.jpg.
    // setAuthority() must have run before, or the address has no host.
    if (pictures)
        m_photos.insert(uid, QStringLiteral("https://%1/lumo/img/%2_%3_640_480.jpg")
                                 .arg(m_authority, uid)
                                 .arg(++m_stored));
    else if (deleted)
        m_photos.remove(uid);
    const QString photo = m_noPhoto ? QString() : m_photos.value(uid);
    // Taken from the stored address and not from `photo`, so noPhoto blanks the photo alone. The
    // flags shape only the answer; the stored address stays for later requests.
    QString avatar = m_photos.value(uid);
    avatar.replace(QStringLiteral("_640_480.jpg"), QStringLiteral("_100_100.jpg"));
    return {{QStringLiteral("photo"), photo},
            {QStringLiteral("avatar"), m_noAvatar ? QString() : avatar},
            {QStringLiteral("error_face"), m_errorFace}};
}

// Returns the first problem found, or an empty string for a good script, and changes nothing, so a
// caller can check every part of a larger script before applying any.
QString PhotoUploadService::checkScript(const QJsonValue& script) const
{
    if (!script.isObject())
        return QStringLiteral("photoUpload: wants an object");
    static const QStringList modes{QStringLiteral("ok"),        QStringLiteral("fail"),
                                   QStringLiteral("malformed"), QStringLiteral("noRecord"),
                                   QStringLiteral("drop"),      QStringLiteral("hang")};
    const QJsonObject o = script.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString& key = it.key();
        if (key == u"mode") {
            // A value that is not a string reads as empty here and is refused with the unknown
            // modes.
            if (!modes.contains(it.value().toString()))
                return QStringLiteral("photoUpload: mode must be one of ") + modes.join(u", ");
        } else if (key == u"times") {
            // Anything but a number reads as -1 and fails the first test. The range is tested
            // before the cast, so int(t) cannot overflow; 2.5 fails because int gives 2.
            const double t = it.value().toDouble(-1);
            if (t < 1 || t > 1e6 || t != double(int(t)))
                return QStringLiteral("photoUpload: times must be a whole number from 1");
        } else if (key == u"errorFace" || key == u"noAvatar" || key == u"noPhoto") {
            // Checked here because toBool() in applyScript() would silently keep the old value for
            // another type.
            if (!it.value().isBool())
                return QStringLiteral("photoUpload: %1 must be true or false").arg(key);
        } else {
            return QStringLiteral("photoUpload: unknown key \"%1\"").arg(key);
        }
    }
    return {};
}

void PhotoUploadService::applyScript(const QJsonValue& script)
{
    // A bad script is dropped whole and without a message; the reason comes only from
    // checkScript().
    if (!checkScript(script).isEmpty())
        return;
    const QJsonObject o = script.toObject();
    // A new mode clears the count left by an earlier script, so without "times" it lasts until the
    // next change.
    if (o.contains(QStringLiteral("mode"))) {
        m_mode = o.value(QStringLiteral("mode")).toString();
        m_times = 0;
    }
    // Has to follow the mode step, which zeroes the count: {"mode": "fail", "times": 2} ends with
    // 2. Given alone, it limits the mode already set.
    if (o.contains(QStringLiteral("times")))
        m_times = o.value(QStringLiteral("times")).toInt();
    // Each flag falls back to its present value, so a key left out changes nothing.
    m_errorFace = o.value(QStringLiteral("errorFace")).toBool(m_errorFace);
    m_noAvatar = o.value(QStringLiteral("noAvatar")).toBool(m_noAvatar);
    m_noPhoto = o.value(QStringLiteral("noPhoto")).toBool(m_noPhoto);
}

} // namespace zb::standin
