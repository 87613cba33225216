/*
 * Lets a user report another one's video, photo or nickname, through swipe sheets or complaint
 * popups. showClaimMenu captures the evidence, then opens either the choice of what to report or,
 * when there is only a nickname, the reasons directly. The chosen kind becomes the state of
 * SwipeMenueClaimChoose, which decides its title, its reason codes and which UserModeration call
 * sends the claim. The popups take the other path: their FineButton carries a reason code and
 * finds the reported user through the popup on screen. Both paths end by closing everything
 * PopUper shows.
 */
#include "module/profiles/moderation/ReportSheets.h"

#include "module/lang/Str.h"
#include "module/profiles/moderation/FineType.h"
#include "module/profiles/moderation/UserModeration.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/User.h"
#include "module/video/stream/CroppedVideo.h"
#include "module/video/stream/NetStreamsManager.h"

namespace lumo {

namespace {

// The popup is as high as its reasons and its paddings.
void fitHeight(PopUpSkinnable* popup, QQuickItem* content)
{
    if (!content)
        return;
    const auto fit = [popup, content] {
        // A padding property that was never set reads as 0: content 200 high with a top padding of
        // 35 alone gives 235.
        popup->setImplicitHeight(content->implicitHeight() +
                                 popup->property("paddingTop").toDouble() +
                                 popup->property("paddingBottom").toDouble());
    };
    // The popup is the connection's context, so the lambda is no longer called once the popup is
    // destroyed. The direct call after it is needed because the signal reports only later changes.
    QObject::connect(content, &QQuickItem::implicitHeightChanged, popup, fit);
    fit();
}

} // namespace

SwipeMenuClaim::SwipeMenuClaim(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    setScreenNameP(QStringLiteral("claimMenu"));
}

QUrl SwipeMenuClaim::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Profiles/skins/SwipeMenuClaimSkin.qml"));
}

bool SwipeMenuClaim::videoPlaying(const CroppedVideo* video)
{
    return video && !video->noCam() && video->lumoNetStream() && video->lumoNetStream()->playing();
}

bool SwipeMenuClaim::hasPicture() const
{
    // An avatar equal to the name counts as no picture; showClaimMenu applies the same test, so
    // keep the two alike.
    return m_user && (!m_user->photo().isEmpty() || m_user->avatar() != m_user->name());
}

void SwipeMenuClaim::showClaimMenu(const UserPtr& user, CroppedVideo* video)
{
    if (!user)
        return;
    // Must come before any sheet: claimOnText later gets only a reason code, with no user or
    // nickname.
    UserModeration::takeNickName(user);
    const bool playing = videoPlaying(video);
    // With no photo, video or avatar there is nothing to choose between, so the first sheet is
    // skipped.
    if (user->photo().isEmpty() && !playing && user->avatar() == user->name()) {
        showDetailChoose(NICK, user);
        return;
    }
    auto* sheet = new SwipeMenuClaim;
    sheet->m_user = user;
    if (playing) {
        sheet->m_withVideo = true;
        UserModeration::takeVideoScreenshot(video);
    }
    PopUper::show(sheet);
}

SwipeMenueClaimChoose* SwipeMenuClaim::showDetailChoose(const QString& kind, const UserPtr& user)
{
    auto* sheet = new SwipeMenueClaimChoose;
    sheet->setUser(user);
    // Any kind other than photo or nick becomes video.
    sheet->setCurrentState(kind == PHOTO || kind == NICK ? kind : VIDEO);
    PopUper::show(sheet);
    return sheet;
}

void SwipeMenuClaim::entryClicked(const QString& kind)
{
    showDetailChoose(kind, m_user);
}

QString SwipeMenuClaim::str(const QString& key)
{
    return Str::getBase(key);
}

SwipeMenueClaimChoose::SwipeMenueClaimChoose(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    setScreenNameP(QStringLiteral("claimChoose"));
    setCurrentState(SwipeMenuClaim::VIDEO);
}

QUrl SwipeMenueClaimChoose::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Profiles/skins/SwipeMenueClaimChooseSkin.qml"));
}

// The order here is the order on screen. entries and entryClicked both rely on it, so a moved code
// moves its label with it.
QStringList SwipeMenueClaimChoose::codesFor(const QString& state)
{
    if (state == SwipeMenuClaim::NICK)
        return {FineType::PORN, FineType::SPAM, FineType::STRONG, FineType::EXTREMISM,
                FineType::THREAT};
    return {FineType::PORN, FineType::CHILDREN, FineType::DRUGS, FineType::EXTREMISM,
            FineType::SUICIDE};
}

QStringList SwipeMenueClaimChoose::entries() const
{
    QStringList out;
    // Each label's key ends in the code, for example "claims_reason_spam", so a new code needs a
    // text under such a key.
    for (const QString& code : codesFor(currentState()))
        out << Str::getBase(QStringLiteral("claims_reason_") + code);
    return out;
}

QString SwipeMenueClaimChoose::title() const
{
    return Str::getBase(QStringLiteral("claims_choose_") + currentState());
}

void SwipeMenueClaimChoose::entryClicked(int entry)
{
    const QStringList codes = codesFor(currentState());
    // Entries count from 1: in the nick state entry 2 is codes.at(1), spam. Numbers outside the
    // list do nothing and leave the sheet open.
    if (entry < 1 || entry > codes.size())
        return;
    const QString code = codes.at(entry - 1);
    const QString state = currentState();
    if (state == SwipeMenuClaim::NICK)
        UserModeration::claimOnText(code);
    else if (state == SwipeMenuClaim::PHOTO)
        UserModeration::claimOnAvatar(m_user, code);
    else
        UserModeration::claimOnVideo(m_user, code);
    PopUper::closeAll();
}

// A text claim needs only the code. For the other two the user is read from the PopupComplaint on
// screen, so this has to happen before closeAll. When no such popup or user is found, nothing is
// sent, but everything still closes.
void FineButton::click()
{
    if (m_isText) {
        UserModeration::claimOnText(m_fineType);
    } else {
        IPopUp* shown = PopUper::currentScreen();
        auto* popup = qobject_cast<PopupComplaint*>(shown ? shown->popupItem() : nullptr);
        if (popup && popup->user()) {
            if (m_isAvatar)
                UserModeration::claimOnAvatar(popup->user(), m_fineType);
            else
                UserModeration::claimOnVideo(popup->user(), m_fineType);
        }
    }
    PopUper::closeAll();
}

PopupComplaint::PopupComplaint(QQuickItem* parent) : PopUpSkinnable(parent)
{
    setScreenNameP(QStringLiteral("complaint"));
    setImplicitWidth(WIDTH);
    setProperty("paddingLeft", 24);
    setProperty("paddingRight", 24);
    // fitHeight reads this by name, so it must be set before the content is made.
    setProperty("paddingTop", 35);
}

QString PopupComplaint::str(const QString& key)
{
    return Str::getBase(key);
}

void PopupComplaint::skinReady()
{
    PopUpSkinnable::skinReady();
    // A second call would otherwise build another content item and connect its height as well.
    if (m_content)
        return;
    m_content =
        makeContent(QUrl(QStringLiteral("qrc:/Lumo/Profiles/skins/PopupComplaintSkin.qml")));
    fitHeight(this, m_content);
}

PopupComplaintText::PopupComplaintText(QQuickItem* parent) : PopUpSkinnable(parent)
{
    setScreenNameP(QStringLiteral("complaintText"));
    setImplicitWidth(WIDTH);
    setProperty("paddingLeft", 24);
    setProperty("paddingRight", 24);
    setProperty("paddingTop", 35);
}

QString PopupComplaintText::str(const QString& key)
{
    return Str::getBase(key);
}

void PopupComplaintText::skinReady()
{
    PopUpSkinnable::skinReady();
    // As in PopupComplaint, the content is made and fitted once only.
    if (m_content)
        return;
    m_content =
        makeContent(QUrl(QStringLiteral("qrc:/Lumo/Profiles/skins/PopupComplaintTextSkin.qml")));
    fitHeight(this, m_content);
}

} // namespace lumo
