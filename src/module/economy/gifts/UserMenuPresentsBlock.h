#pragma once

#include "module/ui/SkinnableComponent.h"
#include "module/users/User.h"

#include <optional>

#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// One gift thumbnail: a record of the all-gifts list, or {id, toId} of a showcase.
class RenderPresentView : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString pictureUrl READ pictureUrl CONSTANT)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    QML_ELEMENT
    QML_UNCREATABLE("made by the gift lists")
public:
    explicit RenderPresentView(const QVariantMap& data, QQuickItem* parent = nullptr);

    const QVariantMap& data() const { return m_data; }
    QString pictureUrl() const;
    bool hovered() const { return m_hovered; }
    void setHovered(bool on);
    // The own showcase opens the own gifts; anything else the gift's details.
    Q_INVOKABLE void clicked();

signals:
    void hoveredChanged();

protected:
    QUrl defaultSkinUrl() const override;

private:
    QVariantMap m_data;
    bool m_hovered = false;
};

// The showcase of a user's newest gifts in his menu, with the count and the ways to send him
// a gift or see all of his.
class UserMenuPresentsBlock : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString currentState READ currentState NOTIFY presentsChanged)
    Q_PROPERTY(int presentsNum READ presentsNum WRITE setPresentsNum NOTIFY presentsChanged)
    Q_PROPERTY(QString moreGiftsText READ moreGiftsText NOTIFY presentsChanged)
    Q_PROPERTY(double paddingLeft MEMBER m_paddingLeft NOTIFY paddingChanged)
    Q_PROPERTY(double paddingRight MEMBER m_paddingRight NOTIFY paddingChanged)
    QML_ELEMENT
public:
    explicit UserMenuPresentsBlock(QQuickItem* parent = nullptr);
    ~UserMenuPresentsBlock() override;

    const UserPtr& user() const { return m_user; }
    void setUser(const UserPtr& user) { m_user = user; }
    // The showcase's gift ids, or none; the thumbnails are rebuilt only for a different list.
    void setPresentsAr(const std::optional<QVariantList>& ids);
    const std::optional<QVariantList>& presentsAr() const { return m_ids; }
    int presentsNum() const { return m_num; }
    void setPresentsNum(int n);
    static QString getMoreGiftsText(int n);
    QString moreGiftsText() const { return getMoreGiftsText(m_num); }
    // "no_presents" without gifts, else "presents".
    QString currentState() const;
    QList<RenderPresentView*> thumbnails() const;

    Q_INVOKABLE void sendClicked();
    Q_INVOKABLE void headClicked();
    Q_INVOKABLE void allGiftsClicked();
    Q_INVOKABLE QString str(const QString& key) const;

signals:
    void presentsChanged();
    void paddingChanged();

protected:
    QUrl defaultSkinUrl() const override;
    void skinReady() override;

private:
    void clearThumbnails();
    void attachThumbnails();

    UserPtr m_user;
    std::optional<QVariantList> m_ids;
    int m_num = 0;
    double m_paddingLeft = 0;
    double m_paddingRight = 0;
    QList<QPointer<RenderPresentView>> m_thumbs;
};

} // namespace lumo
