#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QString>

namespace zb::device {

// The device's picture library and its picker.
class PictureLibrary {
public:
    using Picked = std::function<void(const std::optional<QString>& path)>;
    virtual ~PictureLibrary() = default;
    // False where the device has no picker the app can open.
    virtual bool canBrowse() const = 0;
    // Opens the picker; `picked` runs once, with the chosen file or none when the user cancels.
    virtual void browse(Picked picked) = 0;
};

// A file dialog over the pictures folder. It needs a widget application; under a plain GUI
// application the desktop cannot browse.
class DesktopPictureLibrary final : public PictureLibrary {
public:
    bool canBrowse() const override;
    void browse(Picked picked) override;
};

// The library in force; the desktop one unless the start-up or a test installed another.
PictureLibrary& pictureLibrary();
// Installs a library (not owned); nullptr restores the desktop one.
void setPictureLibrary(PictureLibrary* library);

// A picked file read as a picture, or why it could not be.
struct PictureRead {
    QImage image;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Pictures are checked against these before a pixel is decoded: a picked file can be anything.
constexpr int kMaxPictureSide = 8192;
constexpr qint64 kMaxPicturePixels = 40'000'000;

// Decodes the file at `path`; a file that is not a picture, is larger than the limits or is cut
// short gives an error and no picture.
PictureRead readPicture(const QString& path, int maxSide = kMaxPictureSide);

} // namespace zb::device
