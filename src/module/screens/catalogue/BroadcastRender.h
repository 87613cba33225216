#pragma once

#include "module/ui/SkinnableComponent.h"
#include "module/ui/pictures/PictureItem.h"
#include "module/video/stream/BroadcastData.h"

#include <memory>

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

using BroadcastPtr = std::shared_ptr<BroadcastData>;

// The tile's picture: a preview or photo covering the tile.
class PosterPicture : public PictureItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PosterPicture(QQuickItem* parent = nullptr);
    void setPicture(const QImage& picture) { showPicture(picture); }
};

// One catalogue tile: the live preview or the broadcaster's photo, the language flag, a
// status line of glyphs and the viewer count; a tap enters the broadcaster's room. Tiles are
// made by `factory` and reused: the list sets another record on one that scrolls back in.
class BroadcastRender : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(lumo::BroadcastData* info READ infoObject NOTIFY infoChanged)
    Q_PROPERTY(lumo::User* user READ userObject NOTIFY infoChanged)
    Q_PROPERTY(QString flagUrl READ flagUrl NOTIFY infoChanged)
    Q_PROPERTY(QString ledText READ ledText NOTIFY ledChanged)
    Q_PROPERTY(int viewers READ viewers NOTIFY ledChanged)
    QML_ELEMENT
public:
    explicit BroadcastRender(QQuickItem* parent = nullptr);
    ~BroadcastRender() override;

    static BroadcastRender* factory(QQuickItem* parent);

    const BroadcastPtr& data() const { return m_info; }
    void setData(BroadcastPtr record);
    BroadcastData* infoObject() const { return m_info.get(); }
    User* userObject() const { return m_user.get(); }

    static QString getLangFlagURL(const QString& code);
    static QString getLedString(bool first, const QString& uid, bool third);

    QString flagUrl() const;
    QString ledText() const;
    int viewers() const { return m_info ? m_info->numUsers() : 0; }
    // The picture the tile's look shows now (null while none arrived, or without a look).
    QImage picture() const;
    // Data changes since creation (each set, also to none).
    int dataChanges() const { return m_dataChanges; }

signals:
    void infoChanged();
    void ledChanged();
    void clicked();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/BroadcastRenderSkin.qml"));
    }
    void skinReady() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showLoaded(const QImage& picture, const QString& uid);
    PosterPicture* loader() const;

    BroadcastPtr m_info;
    UserPtr m_user;
    QString m_uid;
    QImage m_pending; // a picture that came before the skin
    QMetaObject::Connection m_watch;
    int m_dataChanges = 0;
};

} // namespace lumo
