/*
 * Drives a reusable catalogue tile from the broadcast record set on it. `setData` clears the old
 * picture, announces the new record and asks for either a photo or a live preview; the answer
 * comes through a callback to `showLoaded`, which checks that it still belongs to the tile's user.
 * A picture that arrives before the look waits in `m_pending` until `skinReady` hands it over.
 */
#include "module/screens/catalogue/BroadcastRender.h"

#include "module/core/Settings.h"
#include "module/screens/room/RoomsManager.h"
#include "module/ui/UiMetrics.h"
#include "module/ui/pictures/AvatarGenerator.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/ui/pictures/PictureServices.h"
#include "module/users/My.h"
#include "module/video/side/PoolPreviews.h"
#include "module/video/side/PreviewLoader.h"

#include <algorithm>

#include <QCursor>
#include <QMouseEvent>
#include <QPointer>

namespace lumo {

PosterPicture::PosterPicture(QQuickItem* parent) : PictureItem(parent)
{
    setFit(Fit::Zoom);
    setPlaceholderFill(QColor(0xE0, 0xE0, 0xE0));
}

BroadcastRender::BroadcastRender(QQuickItem* parent) : SkinnableComponent(parent)
{
    UiMetrics::ensureFonts();
    setSizeFromSkin(false);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
    // The tap goes through the signal, so other listeners can hear it too; a tile without a user
    // enters no room.
    connect(this, &BroadcastRender::clicked, this, [this] {
        if (m_user)
            RoomsManager::goToUserTranslation(m_user->iid());
    });
}

BroadcastRender::~BroadcastRender() = default;

BroadcastRender* BroadcastRender::factory(QQuickItem* parent)
{
    // Owned by the group it is drawn in (not only drawn there), so the tiles go with the look.
    auto* tile = new BroadcastRender(parent);
    // Made from code, the tile gets its look from the list's engine at once.
    if (QQmlEngine* engine = engineFor(parent))
        tile->prepareSkin(engine);
    return tile;
}

QString BroadcastRender::getLangFlagURL(const QString& code)
{
    // Only the first two letters count: "en-GB" becomes "en" and then "us", "uk" becomes "ua", and
    // "FR" simply "fr". An empty code also gets the "us" flag.
    QString c = code.left(2).toLower();
    if (c.isEmpty() || c == QLatin1String("en"))
        c = QStringLiteral("us");
    else if (c == QLatin1String("uk"))
        c = QStringLiteral("ua");
    return Settings::IMG_URL.get() + QStringLiteral("/flags_1/") + Settings::RESOLUTION.get() +
           QLatin1Char('/') + c + QStringLiteral(".png");
}

QString BroadcastRender::getLedString(bool first, const QString& uid, bool third)
{
    // Glyphs come in a fixed order whatever the argument order: friend, then `third`, then
    // `first`, each followed by a space. None set gives an empty string.
    QString out;
    if (!uid.isEmpty() && My::friends().contains(uid))
        out += QChar(0xE868) + QLatin1Char(' ');
    if (third)
        out += QChar(0xE88B) + QLatin1Char(' ');
    if (first)
        out += QChar(0xE821) + QLatin1Char(' ');
    return out;
}

QString BroadcastRender::flagUrl() const
{
    return m_user ? getLangFlagURL(m_user->lang()) : QString();
}

// The call glyph for a broadcaster in someone else's room (a call), the diamond for VIPs.
QString BroadcastRender::ledText() const
{
    if (!m_info || !m_user)
        return {};
    // An empty room id counts as being at home, so it shows no call glyph.
    const bool elsewhere = !m_info->roomId().isEmpty() && m_info->roomId() != m_user->iid();
    return getLedString(elsewhere, m_user->iid(), m_user->vip() > 0);
}

PosterPicture* BroadcastRender::loader() const
{
    return qobject_cast<PosterPicture*>(part(QStringLiteral("loader")));
}

QImage BroadcastRender::picture() const
{
    const PosterPicture* l = loader();
    return l ? l->shownPicture() : QImage();
}

void BroadcastRender::setData(BroadcastPtr record)
{
    ++m_dataChanges;
    // A reused tile would otherwise go on showing the previous user's picture until the new one
    // arrives.
    m_pending = QImage();
    if (PosterPicture* l = loader())
        l->setPicture(QImage());
    // The old record may live on elsewhere, and its changes must no longer reach this tile.
    disconnect(m_watch);
    m_info = std::move(record);
    // User and id are set before the signals, because bindings read them again as soon as those
    // are emitted.
    m_user = m_info ? m_info->user() : nullptr;
    m_uid = m_user ? m_user->iid() : QString();
    emit infoChanged();
    emit ledChanged();
    if (!m_info)
        return;
    m_watch = connect(m_info.get(), &BroadcastData::changed, this, &BroadcastRender::ledChanged);
    const QString uid = m_uid;
    // The callbacks may run after the tile is gone; the QPointer is then null and they do nothing.
    QPointer<BroadcastRender> self(this);
    if (!m_info->state().isEmpty()) {
        // A tile not yet laid out has width 0 and asks for 200; one 320.5 wide asks for 320.
        const int size = int(std::max(200.0, width()));
        const QString url = pictureServices().bestSizeUrl
                                ? pictureServices().bestSizeUrl(m_user.get(), size)
                                : bestSizeUrlOf(m_user.get(), size);
        // Without a sized photo the tile keeps an empty picture, or the fallbacks below.
        if (!m_user || m_user->photo().isEmpty() || url.isEmpty()) {
            // Even an empty picture goes through `showLoaded`, since that is where the "noCam"
            // fallbacks are tried.
            showLoaded(QImage(), uid);
            return;
        }
        BitmapLoaderManager::load(
            url,
            [self, uid](const QImage& picture, const QString&) {
                if (self)
                    self->showLoaded(picture, uid);
            },
            false, {}, this);
        return;
    }
    PreviewLoader::load(uid, [self, uid](const QImage& picture) {
        if (self)
            self->showLoaded(picture, uid);
    });
}

// The `m_info` test matters for an emptied tile: its `m_uid` is empty and would match a late
// answer requested with an empty id.
void BroadcastRender::showLoaded(const QImage& loaded, const QString& uid)
{
    // A tile that moved on to another user drops a late picture.
    if (uid != m_uid || !m_info)
        return;
    QImage picture = loaded;
    // Only "noCam" has fallbacks, tried in turn: a pooled preview, then an avatar made from the
    // name. In other states a null picture is shown as it is.
    if (picture.isNull() && m_info->state() == QLatin1String("noCam")) {
        picture = PoolPreviews::getPreview(uid);
        if (picture.isNull() && m_user)
            picture = AvatarGenerator::generate(m_user->name(), 100, 100);
    }
    if (PosterPicture* l = loader())
        l->setPicture(picture);
    else
        m_pending = picture;
}

void BroadcastRender::skinReady()
{
    if (PosterPicture* l = loader()) {
        // With nothing waiting this sets a null picture, the same as an empty tile.
        l->setPicture(m_pending);
        m_pending = QImage();
    }
}

void BroadcastRender::mousePressEvent(QMouseEvent* event)
{
    // Qt sends the release only to an item that accepted the press.
    event->accept();
}

void BroadcastRender::mouseReleaseEvent(QMouseEvent* event)
{
    // Sliding off the tile before letting go cancels the tap.
    if (contains(event->position()))
        emit clicked();
}

} // namespace lumo
