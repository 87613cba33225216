/*
 * Shows a user's picture by URL over a pale placeholder colour. setUrl() clears the old picture,
 * cancels its request and starts a new one, whose answer goes through arrive() to the item, the
 * callback and the signal.
 */
#include "module/ui/pictures/Avatar.h"

#include "module/ui/pictures/BitmapLoaderManager.h"

#include <QPointer>

namespace lumo {

namespace {
QColor placeholderOf(uint rgb)
{
    // The mask leaves plain RGB; the opacity is set apart, at 20 %.
    QColor c = QColor::fromRgb(QRgb(rgb & 0xFFFFFF));
    c.setAlphaF(0.2f);
    return c;
}
} // namespace

Avatar::Avatar(QQuickItem* parent) : PictureItem(parent)
{
    setShape(Shape::Ellipse);
    setFit(Fit::Stretch);
    setImplicitSize(112, 112);
    setPlaceholderFill(placeholderOf(m_color));
}

Avatar::~Avatar()
{
    BitmapLoaderManager::unload(m_url, this);
}

void Avatar::setSource(const QImage& picture)
{
    showPicture(picture);
}

void Avatar::setColor(uint color)
{
    if (color == m_color)
        return;
    m_color = color;
    setPlaceholderFill(placeholderOf(color));
    emit colorChanged();
}

void Avatar::setAllowBig(bool allow)
{
    if (allow == m_allowBig)
        return;
    // Read only when setUrl() starts a load, like croppedTo, so a change counts from the next URL.
    m_allowBig = allow;
    emit allowBigChanged();
}

void Avatar::setCroppedTo(int side)
{
    if (side == m_croppedTo)
        return;
    m_croppedTo = side;
    emit croppedToChanged();
}

void Avatar::setOnline(bool online)
{
    if (online == this->online())
        return;
    setGrey(!online);
    emit onlineChanged();
}

void Avatar::setUrl(const QString& url)
{
    if (url == m_url)
        return;
    const QString previous = std::exchange(m_url, url);
    setSource({});
    // A late picture for the previous URL must not show.
    BitmapLoaderManager::unload(previous, this);
    emit urlChanged();
    if (url.isEmpty())
        return;
    // The answer may come after the avatar is gone; the QPointer is then null and the picture is
    // dropped.
    QPointer<Avatar> self(this);
    const auto answer = [self](const QImage& picture, const QString&) {
        if (self)
            self->arrive(picture);
    };
    if (m_allowBig)
        BitmapLoaderManager::loadBigAva(url, answer, m_croppedTo, this);
    else
        BitmapLoaderManager::load(url, answer, true, {}, this);
}

void Avatar::arrive(const QImage& picture)
{
    // A picture set in the meantime through setSource() is kept, yet the callback and signal still
    // run.
    if (!hasPicture())
        setSource(picture);
    if (m_callBack)
        m_callBack(picture);
    emit arrived();
}

} // namespace lumo
