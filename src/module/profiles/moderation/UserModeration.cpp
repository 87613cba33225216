/*
 * Collects evidence about a reported user and sends it with a claim. A capture step fills static
 * fields with a JPEG and, for text claims, the JSON that goes with it; a later claim step reads
 * those fields, so the capture has to come first. A chat excerpt and a drawn nickname card share
 * the same text fields, and the newer capture replaces the older. The card is drawn after a delay,
 * so a running number discards outdated callbacks, and a claim made meanwhile waits for the
 * picture. Server replies to video and avatar claims are turned into system lines in the chat.
 */
#include "module/profiles/moderation/UserModeration.h"

#include "module/channels/ChatSO.h"
#include "module/core/ModuleState.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/Str.h"
#include "module/profiles/photos/UserPhotos.h"
#include "module/screens/call/BattleCall.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/FMSRequest.h"
#include "module/session/side/AMSClaimer.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "module/video/stream/CroppedVideo.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

namespace lumo {

namespace {

struct State {
    UserModeration::Services services;
    // Bumped by each nickname card, so that a card superseded or reset draws nothing.
    quint64 card = 0;
    // True from takeNickName() until the card is drawn, replaced by a chat capture or reset. While
    // it is set, claimOnText() parks its reason instead of sending.
    bool cardPending = false;
    // A reason picked while the card was being drawn: sent once it is.
    std::optional<QString> waitingCode;
};

State& st()
{
    static State s;
    return s;
}

const ModuleReset resetModeration(ResetOrder::Moderation, &UserModeration::reset);

QString me()
{
    const UserPtr& info = My::info();
    return info ? info->iid() : QString();
}

void call(const QString& command, const zb::rtmp::Args& args,
          std::function<void(const zb::amf::Value&)> reply)
{
    // An installed hook takes over the whole request, including the reply handler; the real
    // connection is then not used.
    if (st().services.call) {
        runHook(st().services.call, command, args, std::move(reply));
        return;
    }
    zb::rtmp::Responder responder;
    if (reply)
        responder.result = std::move(reply);
    FMSRequest::call(command, std::move(responder), args);
}

bool connected()
{
    if (st().services.connected)
        return runHook(st().services.connected).value_or(false);
    return FMSRequest::checkConnection();
}

void sendPreview(const QString& uid, const QByteArray& jpeg, const QString& streamUrl,
                 const zb::amf::Value& meta)
{
    if (st().services.sendPreview) {
        runHook(st().services.sendPreview, uid, jpeg, streamUrl, meta);
        return;
    }
    AMSClaimer::instance().sendPreview(uid, jpeg, streamUrl, meta);
}

QString cutQuery(const QString& url)
{
    // "a.jpg?v=2" becomes "a.jpg"; a URL without a question mark is returned whole.
    const qsizetype at = url.indexOf(u'?');
    return at < 0 ? url : url.left(at);
}

void showLine(const std::optional<UserModeration::Line>& line)
{
    if (line)
        ChatInputState::addSystemMessage(Str::getBase(line->key), line->values);
}

void replyHandler(const QString& uid, bool video, const zb::amf::Value& reply)
{
    showLine(UserModeration::replyLine(reply, uid, video));
}

QString text(const QVariantMap& m, const char* key)
{
    return m.value(QLatin1String(key)).toString();
}

void drawHeart(QPainter& p, const QRectF& box)
{
    QPainterPath heart;
    // The outline is laid out on a 28 by 26 grid and scaled to the box. In the card's 18 by 17 box
    // the tip at (14, 25) lands 9 across and about 16.3 down.
    const double w = box.width() / 28, h = box.height() / 26;
    const auto at = [&](double x, double y) { return QPointF(box.x() + x * w, box.y() + y * h); };
    heart.moveTo(at(14, 25));
    heart.cubicTo(at(2, 16), at(0, 10), at(1, 6));
    heart.cubicTo(at(3, 0), at(11, 0), at(14, 6));
    heart.cubicTo(at(17, 0), at(25, 0), at(27, 6));
    heart.cubicTo(at(28, 10), at(26, 16), at(14, 25));
    p.fillPath(heart, QColor(0xE5, 0x39, 0x35));
}

void cardDrawn(quint64 card, const UserPtr& user, const QImage& avatar)
{
    State& s = st();
    // Drops a card whose number has been overtaken by a newer capture or a reset, and one that is
    // no longer pending because it was already drawn.
    if (card != s.card || !s.cardPending)
        return;
    // Must be cleared before claimOnText() is called below, which would otherwise park the reason
    // again and send nothing.
    s.cardPending = false;
    UserModeration::textScreenshot = UserModeration::jpeg(UserModeration::nickCard(
        *user, avatar, Str::getBase(QStringLiteral("claims_nick_card_label"))));
    // The exchange empties the slot as it reads it, so a waiting reason is sent once.
    if (const std::optional<QString> code = std::exchange(s.waitingCode, std::nullopt))
        UserModeration::claimOnText(*code);
}

} // namespace

void UserModeration::installServices(Services services)
{
    st().services = std::move(services);
}

void UserModeration::reset()
{
    videoScreenshoot.clear();
    textScreenshot.clear();
    fromId.clear();
    messagesDataJson.clear();
    currentPositionMessage = 0;
    currentYPositionMessage = 0;
    messageId = QString();
    claimsOnVideo.clear();
    // The fields are reset one by one and the card number is raised, not set back to 0: after a
    // restart from 0, a callback still on its way could carry the same number as a new card and be
    // taken for it.
    State& s = st();
    s.services = {};
    ++s.card;
    s.cardPending = false;
    s.waitingCode.reset();
}

QByteArray UserModeration::jpeg(const QImage& picture)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A null picture or a failed save gives an empty array, never the bytes written up to the
    // failure.
    if (picture.isNull() || !picture.save(&buffer, "JPG", JPEG_QUALITY))
        return {};
    return out;
}

QSize UserModeration::frameSize(QSizeF shown)
{
    if (shown.width() <= 0 || shown.height() <= 0)
        return {};
    // The smaller ratio fits the view into a square of FRAME_SIDE and keeps its shape, enlarging
    // small views too: 400 by 200 becomes FRAME_SIDE wide and half that high. The floor of 1 below
    // keeps a very thin view from rounding to an empty size.
    const double s = std::min(FRAME_SIDE / shown.width(), FRAME_SIDE / shown.height());
    return {std::max(1, int(shown.width() * s)), std::max(1, int(shown.height() * s))};
}

void UserModeration::takeVideoScreenshot(CroppedVideo* video)
{
    // No frame of this view: no earlier view's frame may stand for it.
    videoScreenshoot.clear();
    if (!video || !video->video())
        return;
    const QSize size = frameSize(video->size());
    if (size.isEmpty())
        return;
    QImage frame(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so whatever the video does not cover has to be filled
    // first.
    frame.fill(Qt::white);
    // An empty rectangle means that nothing was drawn; the screenshot then stays empty instead of
    // becoming a plain white picture.
    if (video->drawPreview(frame).isEmpty())
        return;
    videoScreenshoot = jpeg(frame);
}

UserModeration::Pick UserModeration::pickExcerpt(const QList<QVariantMap>& records, int reported,
                                                 bool dialog)
{
    Pick pick;
    const int n = int(records.size());
    if (n == 0)
        return pick;
    const int p = reported >= 0 && reported < n ? reported : 0;
    const int start = std::min(p + 3, n - 1);
    const int limit = std::min(n, EXCERPT_LINES);
    for (int i = start; i >= 0; --i) {
        const QVariantMap& r = records.at(i);
        if (text(r, "text").isEmpty() || pick.taken.size() >= limit)
            continue;
        if (!dialog && r.value(QStringLiteral("isPrivate")).toBool())
            continue;
        if (i == reported)
            pick.reportedPosition = quint32(pick.taken.size());
        pick.taken.append(i);
    }
    return pick;
}

QImage UserModeration::stackExcerpt(const QList<QImage>& topDown, int reported, double* reportedY)
{
    int width = 0, height = 0;
    QList<int> tops;
    for (const QImage& picture : topDown) {
        // The gap goes between pictures only: heights 20 and 30 give tops 0 and 20 + LINE_GAP, and
        // a total of 50 + LINE_GAP.
        if (!tops.isEmpty())
            height += LINE_GAP;
        tops.append(height);
        height += picture.height();
        width = std::max(width, picture.width());
    }
    // With no pictures, or only null ones, a side of 0 would make a null image, so FRAME_SIDE
    // stands in and a blank picture results.
    QImage out(width > 0 ? width : FRAME_SIDE, height > 0 ? height : FRAME_SIDE,
               QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    if (reported >= 0 && reported < topDown.size()) {
        const QRectF box(0, tops.at(reported), topDown.at(reported).width(),
                         topDown.at(reported).height());
        // The glow: black strokes fading outwards, under the red frame.
        for (int r = 6; r >= 1; --r) {
            // Widths run from FRAME_STROKE + 12 down to FRAME_STROKE + 2. The translucent strokes
            // overlap most near the box, which makes the glow darkest there.
            p.setPen(QPen(QColor(0, 0, 0, 40), FRAME_STROKE + 2 * r));
            p.drawRect(box);
        }
        p.setPen(QPen(QColor(0xFF0000), FRAME_STROKE));
        p.drawRect(box);
        // Written only when the reported index is valid; otherwise the caller's starting value
        // stays.
        if (reportedY)
            *reportedY = box.y();
    }
    // The pictures are painted after the frame, so the half of the stroke that falls inside the
    // box is covered wherever a picture is opaque.
    for (int i = 0; i < topDown.size(); ++i)
        p.drawImage(QPointF(0, tops.at(i)), topDown.at(i));
    return out;
}

QVariantMap UserModeration::lineRecord(const QVariantMap& line)
{
    QVariantMap r;
    // A field that the line lacks is still inserted, as an invalid variant, and becomes null in
    // the JSON, so each record has the same seven keys.
    for (const char* key : {"id", "fromId", "toId", "timestamp", "card", "text", "isPrivate"})
        r.insert(QLatin1String(key), line.value(QLatin1String(key)));
    return r;
}

void UserModeration::takeChatScreenshot(QObject* lineView)
{
    // value_or() folds two cases into one: a hook that gave no answer and a hook that answered
    // with no capture.
    if (const std::optional<ChatCapture> capture =
            runHook(st().services.captureChat, lineView).value_or(std::nullopt))
        takeChatScreenshot(*capture);
}

void UserModeration::takeChatScreenshot(const ChatCapture& capture)
{
    // A chat capture replaces a nickname card still being drawn.
    ++st().card;
    st().cardPending = false;
    st().waitingCode.reset();

    fromId = text(capture.reportedRecord, "fromId");
    QList<QVariantMap> records;
    for (const ExcerptLine& line : capture.lines)
        records.append(line.record);
    const Pick pick = pickExcerpt(records, capture.reported, capture.dialog);
    messageId = text(capture.reportedRecord, "id");
    // Positions belong to this capture alone: a line not taken reports none (0, 0).
    currentPositionMessage = pick.reportedPosition.value_or(0);
    currentYPositionMessage = 0;

    QJsonArray taken;
    QList<QImage> topDown;
    int reportedTopDown = -1;
    for (qsizetype k = pick.taken.size() - 1; k >= 0; --k) {
        const ExcerptLine& line = capture.lines.at(pick.taken.at(k));
        if (pick.reportedPosition && quint32(k) == *pick.reportedPosition)
            reportedTopDown = int(topDown.size());
        // A line without a picture adds a null image of height 0 rather than being skipped, so the
        // list has an entry for each picked line.
        topDown.append(line.picture ? line.picture() : QImage());
    }
    // The JSON keeps the bottom-up order of the picks, which is the order that
    // currentPositionMessage counts in.
    for (int index : pick.taken)
        taken.append(QJsonObject::fromVariantMap(lineRecord(records.at(index))));
    double y = 0;
    textScreenshot = jpeg(stackExcerpt(topDown, reportedTopDown, &y));
    if (reportedTopDown >= 0)
        currentYPositionMessage = y;
    messagesDataJson = QString::fromUtf8(QJsonDocument(taken).toJson(QJsonDocument::Compact));
}

QImage UserModeration::nickCard(const User& user, const QImage& avatar, const QString& label)
{
    QImage card(CARD_WIDTH, CARD_HEIGHT, QImage::Format_RGB32);
    card.fill(Qt::white);
    QPainter p(&card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF3, 0xF4, 0xF7));
    p.drawRoundedRect(QRectF(1, 1, CARD_WIDTH - 2, CARD_HEIGHT - 2), 8, 8);
    const QRectF ava(12, 12, 50, 50);
    QPainterPath round;
    round.addEllipse(ava);
    if (!avatar.isNull()) {
        // The clip to the circle must be undone before the heart and the texts are drawn, as they
        // lie outside it; drawImage() stretches the avatar to the square box.
        p.save();
        p.setClipPath(round);
        p.drawImage(ava, avatar);
        p.restore();
    } else {
        p.fillPath(round, QColor(0xB0, 0xB6, 0xC2));
    }
    drawHeart(p, QRectF(74, 12, 18, 17));
    QFont nick = p.font();
    nick.setPixelSize(17);
    nick.setBold(true);
    p.setFont(nick);
    p.setPen(QColor(0x22, 0x22, 0x22));
    // Both text boxes stop 12 pixels short of the right edge: 98 + (CARD_WIDTH - 110) and 74 +
    // (CARD_WIDTH - 86) each come to CARD_WIDTH - 12. Longer texts are cut with an ellipsis to
    // fit.
    const QRectF nickBox(98, 8, CARD_WIDTH - 110, 26);
    p.drawText(nickBox, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(user.name(), Qt::ElideRight, int(nickBox.width())));
    QFont small = p.font();
    small.setPixelSize(13);
    small.setBold(false);
    p.setFont(small);
    p.setPen(QColor(0x70, 0x75, 0x80));
    const QRectF labelBox(74, 38, CARD_WIDTH - 86, 24);
    p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(label, Qt::ElideRight, int(labelBox.width())));
    return card;
}

void UserModeration::takeNickName(const UserPtr& user)
{
    if (!user)
        return;
    State& s = st();
    fromId = user->iid();
    // The name takes the place of chat records as a one-element array of a string: a user called
    // Ann gives ["Ann"].
    messagesDataJson =
        QString::fromUtf8(QJsonDocument(QJsonArray{user->name()}).toJson(QJsonDocument::Compact));
    currentPositionMessage = 0;
    currentYPositionMessage = 0;
    messageId = QString();
    // The last card's picture is not this user's.
    textScreenshot.clear();
    // The callbacks below carry this number, and any later capture or reset raises the counter,
    // which makes them outdated.
    const quint64 card = ++s.card;
    s.cardPending = true;
    s.waitingCode.reset();
    // The avatar's first report only; a later one finds the card gone.
    BitmapLoaderManager::load(
        user->avatar(),
        [card, user](const QImage& avatar, const QString&) {
            // Tested here and again in cardDrawn(), because another capture can come during the
            // delay between them.
            if (card != st().card)
                return;
            FunctionUtils::callLater(
                FunctionUtils::Key::named(QStringLiteral("nickCard")),
                [card, user, avatar] { cardDrawn(card, user, avatar); }, CARD_DELAY_MS);
        },
        true);
}

bool UserModeration::nickCardPending()
{
    return st().cardPending;
}

zb::amf::Value UserModeration::videoRecord(const QString& fineType, const QString& me)
{
    return zb::amf::Value::object(
        {{QStringLiteral("userFineType"), fineType}, {QStringLiteral("aboutMeIid"), me}});
}

zb::amf::Value UserModeration::avatarRecord(const User& user, const QString& fineType,
                                            bool isPrivate, const QString& me)
{
    // The photo is preferred; the avatar is used only when there is no photo.
    const QString url = user.photo().isEmpty() ? user.avatar() : user.photo();
    return zb::amf::Value::object({{QStringLiteral("avatar"), cutQuery(url)},
                                   {QStringLiteral("userFineType"), fineType},
                                   {QStringLiteral("private"), isPrivate},
                                   {QStringLiteral("aboutMeIid"), me}});
}

zb::amf::Value UserModeration::textRecord(const QString& fineType, const QString& me,
                                          const QString& language)
{
    // The position is sent as a double because AMF numbers are doubles. A null messageId, as a
    // nickname capture leaves it, is sent as AMF null, while an empty but non-null one would go
    // out as a string.
    return zb::amf::Value::object(
        {{QStringLiteral("userFineType"), fineType},
         {QStringLiteral("textCurrentPositionLine"), double(currentPositionMessage)},
         {QStringLiteral("textCurrentPositionLineY"), currentYPositionMessage},
         {QStringLiteral("messagesData"), messagesDataJson},
         {QStringLiteral("aboutMeIid"), me},
         {QStringLiteral("language"), language},
         {QStringLiteral("messageId"),
          messageId.isNull() ? zb::amf::Value::null() : zb::amf::Value(messageId)}});
}

std::optional<UserModeration::Line> UserModeration::replyLine(const zb::amf::Value& reply,
                                                              const QString& uid, bool video)
{
    // A string reply is a refusal: three known words have a line of their own, and other strings
    // show nothing.
    if (reply.isString()) {
        const QString s = reply.toString();
        if (s == u"claimed")
            return Line{QStringLiteral("claims_already_send_claim"), {}};
        if (s == u"banned")
            return Line{QStringLiteral("claims_already_banned"), {}};
        if (s == u"invalid_uid")
            return Line{QStringLiteral("claims_invalid_uid"), {}};
        return std::nullopt;
    }
    if (!reply.isObject())
        return std::nullopt;
    const zb::amf::Value rating = reply[u"claimRating"];
    const zb::amf::Value delta = reply[u"delta"];
    // Infinity and NaN have no integer value, so they are rejected before the conversions below.
    if (!rating.isNumber() || !delta.isNumber() || !std::isfinite(rating.toDouble()) ||
        !std::isfinite(delta.toDouble()))
        return std::nullopt;
    const qint64 r = rating.toInteger();
    // Besides building the line, this stores the new rating in the signed-in user's own record.
    if (const UserPtr& info = My::info())
        info->setClaimRating(int(r));
    Line line;
    line.key =
        video ? QStringLiteral("claims_claim_on_video") : QStringLiteral("claims_claim_on_avatar");
    // The two texts name their place for the user differently: "to" for a video claim, "user" for
    // an avatar claim.
    line.values.insert(video ? QStringLiteral("to") : QStringLiteral("user"),
                       lineValue::nameLink(uid));
    // A rating of 120 with a delta of 5 is shown as "120(-5)".
    const QString shown =
        QString::number(r) + QStringLiteral("(-") + QString::number(delta.toInteger()) + u')';
    line.values.insert(QStringLiteral("rating"), shown);
    return line;
}

void UserModeration::claimOnVideo(const UserPtr& user, const QString& fineType)
{
    if (!user)
        return;
    const QString uid = user->iid();
    PostersScreen::broadcastFinished(uid, PostersScreen::OFF_VIDEO);
    // Marked before the server answers, so checkClaims() reports the claim whatever the reply
    // turns out to be.
    claimsOnVideo.insert(uid, MY);
    call(QStringLiteral("claimOnVideo"), {uid, fineType},
         [uid](const zb::amf::Value& reply) { replyHandler(uid, true, reply); });
    // Uses the frame left by the last takeVideoScreenshot(); if that call got no frame, the
    // picture sent is empty.
    sendPreview(uid, videoScreenshoot, AMSClaimer::streamUrl(uid), videoRecord(fineType, me()));
    IPopUp* shown = PopUper::currentScreen();
    if (auto* call = qobject_cast<BattleCall*>(shown ? shown->popupItem() : nullptr))
        call->upBtn();
}

void UserModeration::claimOnAvatar(const UserPtr& user, const QString& fineType)
{
    if (!user)
        return;
    // An avatar equal to the name is refused with a chat line, and nothing is sent.
    if (user->avatar() == user->name()) {
        ChatInputState::addSystemMessage(Str::getBase(QStringLiteral("claims_invalid_avatar")));
        return;
    }
    const QString uid = user->iid();
    // The record reads the user's photo address, so it is made before deletePhoto() is run on that
    // user. No picture goes along, only the address.
    sendPreview(uid, {}, AMSClaimer::streamUrl(uid),
                avatarRecord(*user, fineType, RoomScreen::isPrivate(RoomScreen::roomId()), me()));
    Photo::deletePhoto(user.get());
    call(QStringLiteral("claimOnAvatar"), {uid},
         [uid](const zb::amf::Value& reply) { replyHandler(uid, false, reply); });
}

void UserModeration::claimOnText(const QString& fineType)
{
    State& s = st();
    // The card is the evidence: the claim waits for it.
    if (s.cardPending) {
        // Picking another reason while waiting replaces the earlier one; cardDrawn() sends the
        // last.
        s.waitingCode = fineType;
        return;
    }
    const QString uid = fromId;
    if (uid.isEmpty())
        return;
    // Picture and record are copied before the load, since a new capture may change the static
    // fields before the callback runs.
    const QByteArray picture = textScreenshot;
    const zb::amf::Value record = textRecord(fineType, me(), LumoPreloader::DFLT_LANG());
    UserLoader::load(uid, [uid, picture, record](const UserPtr&) {
        sendPreview(uid, picture, QString(), record);
        // The extra server call is made for guests only, and only while connected; it has no reply
        // handler, so no chat line follows it.
        if (User::isGuest(uid) && connected())
            call(QStringLiteral("claimOnMessage"), {uid}, {});
    });
}

bool UserModeration::checkClaims(const QString& uid)
{
    // value() adds no entry for a uid that has not been claimed.
    return claimsOnVideo.value(uid) == MY;
}

void UserModeration::cleanClaims()
{
    // Drops only the local marks that checkClaims() reads; captured evidence stays as it is.
    claimsOnVideo.clear();
}

} // namespace lumo
