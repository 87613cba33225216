#pragma once

#include "module/screens/interim/Placeholders.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

namespace lumo {

// The pictures a profile save sends, as the photo builder leaves them: the picture fitted into
// 1000 x 1000, a 100 x 100 face crop and the 400 and 200 fits, each with its JPEG bytes. The
// profile part brings the face finder; until then the caller names the face.
class CreatePhoto {
public:
    static constexpr int PHOTO_SIDE = 1000;
    static constexpr int AVATAR_SIDE = 100;
    static constexpr int BIG_SIDE = 400;
    static constexpr int PREVIEW_SIDE = 200;
    static constexpr int JPEG_QUALITY = 80;

    static inline QImage photo;
    static inline QByteArray photoBA;
    static inline QImage avatarBD;
    static inline QByteArray avatar;
    static inline QImage avatarBigBD;
    static inline QByteArray avatarBig;
    static inline QImage avatarPreviewBD;
    static inline QByteArray avatarPreview;
    static inline bool newAva = false;
    static inline bool loadPhotoSocNet = false;
    static inline QString prevAvatar;
    static inline QString prevPhoto;

    // Makes the four pictures of `picture` with `face` (in the picture's pixels) as the
    // avatar's centre, remembers the current avatar and photo, and encodes them. False for a
    // null picture, which leaves everything as it was.
    static bool prepare(const QImage& picture, const QRect& face, const QString& currentAvatar,
                        const QString& currentPhoto);
    // Scaled down to fit side x side; a picture already inside is returned as it is.
    static QImage fitted(const QImage& picture, int side);
    // A side x side crop centred on the face, scaled; it stays inside the picture.
    static QImage faceCrop(const QImage& picture, const QRect& face, int side);
    static QByteArray jpeg(const QImage& picture);
    // Drops the bitmaps and their bytes.
    static void destroy();
};

// The change-avatar sheet in one of its states.
class SwipeChangeAvatar : public InterimSheet {
    Q_OBJECT
    Q_PROPERTY(QString currentState READ currentState NOTIFY currentStateChanged)
public:
    static const QStringList& states()
    {
        static const QStringList s{QStringLiteral("default"), QStringLiteral("failAvatar"),
                                   QStringLiteral("failAvatarNoPhoto"),
                                   QStringLiteral("failServerLoad")};
        return s;
    }
    explicit SwipeChangeAvatar(QQuickItem* parent = nullptr)
        : InterimSheet(QStringLiteral("changeAvatar"), parent)
    {
    }
    QString currentState() const { return m_state; }
    void setCurrentState(const QString& state)
    {
        if (m_state == state || !states().contains(state))
            return;
        m_state = state;
        emit currentStateChanged();
    }

signals:
    void currentStateChanged();

private:
    QString m_state = states().first();
};

} // namespace lumo
