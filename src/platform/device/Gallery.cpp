/*
 * Lets the user pick a picture file and, as a separate step, decodes a file into an image within
 * size limits. browse() hands back only a path through its callback; reading that file is left to
 * the caller, through readPicture().
 */
#include "platform/device/Gallery.h"

#include <memory>

#include <QApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

namespace zb::device {

namespace {
PictureLibrary* g_library = nullptr;
}

bool DesktopPictureLibrary::canBrowse() const
{
    // QFileDialog is a widget and needs a QApplication; with a plain QGuiApplication, or no
    // application, the cast gives null.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void DesktopPictureLibrary::browse(Picked picked)
{
    // Here the callback runs before browse() returns; with a dialog it runs later, from the event
    // loop.
    if (!canBrowse()) {
        qWarning("gallery: no picker without a widget application");
        if (picked)
            picked(std::nullopt);
        return;
    }
    auto* dialog = new QFileDialog(
        nullptr, QString(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
        QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
    // The dialog has no parent to own it, so it deletes itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Either signal may come; only the first answers.
    auto once = std::make_shared<Picked>(std::move(picked));
    // Both connections share one callback through the pointer. It is emptied before being called,
    // so a second signal finds nothing to run, and an empty `picked` is skipped by the same test.
    auto answer = [once](const std::optional<QString>& path) {
        if (Picked p = std::exchange(*once, {}))
            p(path);
    };
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [answer](const QString& path) { answer(path); });
    QObject::connect(dialog, &QDialog::rejected, dialog, [answer] { answer(std::nullopt); });
    dialog->open();
}

PictureLibrary& pictureLibrary()
{
    static DesktopPictureLibrary desktop;
    return g_library ? *g_library : desktop;
}

void setPictureLibrary(PictureLibrary* library)
{
    g_library = library;
}

PictureRead readPicture(const QString& path, int maxSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {{}, QStringLiteral("not a picture")};
    // Read without decoding the pixels; a format that does not report its size is refused.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {{}, QStringLiteral("picture without a size")};
    // Both limits count: 8000x6000 fits the default side limit of 8192 but has 48,000,000 pixels,
    // over 40,000,000. The product is taken in 64 bits because a caller may pass a larger maxSide.
    if (size.width() > maxSide || size.height() > maxSide ||
        qint64(size.width()) * size.height() > kMaxPicturePixels)
        return {{},
                QStringLiteral("picture too large: %1x%2").arg(size.width()).arg(size.height())};
    QImage image = reader.read();
    // A readable header does not promise readable pixels; damaged data shows up only here.
    if (image.isNull())
        return {{}, QStringLiteral("picture unreadable: ") + reader.errorString()};
    return {std::move(image), {}};
}

} // namespace zb::device
