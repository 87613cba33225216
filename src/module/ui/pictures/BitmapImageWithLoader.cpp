/*
 * Loads a picture for a URL, plain or as an avatar, and reports the result by callback and signal.
 * take() drops the previous request and picture before it starts the new load, and answer()
 * handles both outcomes.
 */
#include "module/ui/pictures/BitmapImageWithLoader.h"

#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/ui/pictures/Filters.h"

#include <QPointer>

namespace lumo {

namespace {
constexpr int BLUR_BOX = 128;
}

BitmapImageWithLoader::BitmapImageWithLoader(QQuickItem* parent) : PictureItem(parent)
{
    setPlaceholderFill(Qt::transparent);
}

BitmapImageWithLoader::~BitmapImageWithLoader()
{
    BitmapLoaderManager::unload(m_url, this);
}

void BitmapImageWithLoader::setBlur(bool blur)
{
    if (blur == m_blur)
        return;
    // Read in answer(), so a change does not touch the picture already shown.
    m_blur = blur;
    emit blurChanged();
}

void BitmapImageWithLoader::take(const QString& url, bool avatar)
{
    if (url == m_url)
        return;
    BitmapLoaderManager::unload(m_url, this);
    showPicture({});
    m_url = url;
    emit urlChanged();
    if (url.isEmpty())
        return;
    // Guards against an answer that comes after the item was destroyed.
    QPointer<BitmapImageWithLoader> self(this);
    BitmapLoaderManager::load(
        url,
        [self](const QImage& picture, const QString&) {
            if (self)
                self->answer(picture);
        },
        avatar, {}, this);
}

void BitmapImageWithLoader::answer(const QImage& picture)
{
    // A null picture means the load failed; the implicit size then stays as it was.
    if (picture.isNull()) {
        showPicture({});
        if (m_error)
            m_error();
        emit failed();
        return;
    }
    // The cached picture is shared: only a copy is blurred.
    showPicture(m_blur ? boxBlur(picture, BLUR_BOX, BLUR_BOX) : picture);
    setImplicitSize(picture.width(), picture.height());
    if (m_success)
        m_success();
    emit loaded();
}

} // namespace lumo
