#pragma once

#include "module/users/User.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The user menu's big photo block: any user's photo at the menu's width, and for the own menu
// the add-photo and change links and the new photo while it uploads. The menu's skin draws it
// from these properties.
class PhotoElement : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::User* user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QString state READ viewState NOTIFY viewStateChanged)
    Q_PROPERTY(QString bestURL READ bestURL NOTIFY userChanged)
    Q_PROPERTY(double widthPhoto READ widthPhoto NOTIFY photoSizeChanged)
    Q_PROPERTY(double heightPhoto READ heightPhoto NOTIFY photoSizeChanged)
    Q_PROPERTY(int _paddingTop READ paddingTop WRITE setPaddingTop NOTIFY paddingTopChanged)
    Q_PROPERTY(bool mine READ mine NOTIFY userChanged)
    Q_PROPERTY(bool shadeVisible READ shadeVisible NOTIFY shadeVisibleChanged)
    Q_PROPERTY(double imageHeight READ imageHeight NOTIFY imageHeightChanged)
public:
    static inline const QString PHOTO = QStringLiteral("photo");
    static inline const QString NO_PHOTO = QStringLiteral("no_photo");
    static inline const QString BUFFER = QStringLiteral("buffer");
    static inline const QString MY_NO_PHOTO = QStringLiteral("my_no_photo");

    // The state for a user: a photo shows; else the own block offers to add one.
    static QString stateFor(const User* user, bool mine);

    explicit PhotoElement(QQuickItem* parent = nullptr);

    User* user() const { return m_user; }
    void setUser(User* user);
    void setUser(const UserPtr& user);
    QString viewState() const { return m_state; }
    // The photo pipeline and the profile save move the own block directly.
    void setViewState(const QString& state);
    QString bestURL() const { return m_bestURL; }
    double widthPhoto() const { return m_widthPhoto; }
    double heightPhoto() const { return m_heightPhoto; }
    void setPhotoSize(double w, double h);
    int paddingTop() const { return m_paddingTop; }
    void setPaddingTop(int padding);
    bool mine() const;
    bool shadeVisible() const { return m_shade; }
    double imageHeight() const { return m_imageHeight; }

    // The photo image showed its picture of that many pixels.
    Q_INVOKABLE void photoReady(double pictureWidth, double pictureHeight);
    // The photo image's picture failed to load.
    Q_INVOKABLE void errorLoadBigPhoto();
    Q_INVOKABLE void addPhotoClicked();
    Q_INVOKABLE void photoClicked();

signals:
    void userChanged();
    void viewStateChanged();
    void photoSizeChanged();
    void paddingTopChanged();
    void shadeVisibleChanged();
    void imageHeightChanged();

private:
    QPointer<User> m_user;
    UserPtr m_keep; // the record shown, kept while it is shown
    QString m_state = PHOTO;
    QString m_bestURL;
    double m_widthPhoto = 0;
    double m_heightPhoto = 0;
    int m_paddingTop = 16;
    bool m_shade = false;
    double m_imageHeight = 0;
};

} // namespace lumo
