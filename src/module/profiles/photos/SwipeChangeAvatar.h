#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"

#include <functional>

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The own photo's actions (camera, gallery, delete) as a bottom sheet; in its failure states
// it also says why the last photo was refused.
class SwipeChangeAvatar : public SwipeSkinContainer {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message NOTIFY currentStateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY currentStateChanged)
    Q_PROPERTY(bool deleteVisible READ deleteVisible NOTIFY currentStateChanged)
    Q_PROPERTY(QColor messageColor READ messageColor NOTIFY currentStateChanged)
public:
    static inline const QString NEW_AVATAR = QStringLiteral("newAvatar");
    static inline const QString CHANGE_AVATAR = QStringLiteral("changeAvatar");
    static inline const QString FAIL_AVATAR = QStringLiteral("failAvatar");
    static inline const QString FAIL_AVATAR_NO_PHOTO = QStringLiteral("failAvatarNoPhoto");
    static inline const QString FAIL_SERVER_LOAD = QStringLiteral("failServerLoad");
    static inline const QString FAIL_GROUP = QStringLiteral("failPhoto");
    static constexpr unsigned FAIL_COLOUR = 0xF44336;
    // Lets the sheet's slide-out end before the next overlay; the stack shows nothing new
    // while a sheet moves.
    static constexpr int AFTER_HIDE_MS = 500;

    // What the sheet reaches above its layer: the camera photo and the gallery pick.
    struct Services {
        std::function<void()> realCam;
        std::function<void(std::function<void(const QImage&)>)> galery;
    };
    static void installServices(Services services);

    static const QStringList& states();
    // The message's bundle key in each state.
    static QString messageKey(const QString& state);

    explicit SwipeChangeAvatar(QQuickItem* parent = nullptr);

    // A name outside states() is ignored.
    void setState(const QString& state);
    // The sheet in `state`, shown.
    static SwipeChangeAvatar* open(const QString& state);

    QString message() const;
    bool failed() const;
    bool deleteVisible() const;
    QColor messageColor() const;

    Q_INVOKABLE void cameraClicked();
    Q_INVOKABLE void galleryClicked();
    Q_INVOKABLE void deleteClicked();
    Q_INVOKABLE QString str(const QString& key) const;

protected:
    QUrl defaultSkinUrl() const override;
};

} // namespace lumo
