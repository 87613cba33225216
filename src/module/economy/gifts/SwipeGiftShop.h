#pragma once

#include "module/economy/gifts/GiftSets.h"
#include "module/ui/SkinnableComponent.h"
#include "module/ui/menu/SwipeSkinContainer.h"
#include "module/ui/pictures/PictureItem.h"
#include "module/users/User.h"

#include <optional>

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// What the set registry did, for the sheets that show it.
class GiftShopNotifier : public QObject {
    Q_OBJECT
signals:
    void bannerSettled(const QString& setId);
    void coverSettled(const QString& setId);
    void catalogueChanged();
};

// A picture given from C++ (a set's banner or cover from the registry).
class GiftPicture : public PictureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int pixelHeight READ pixelHeight NOTIFY pictureChanged)
public:
    explicit GiftPicture(QQuickItem* parent = nullptr) : PictureItem(parent) {}
    void setImage(const QImage& image) { showPicture(image); }
    int pixelHeight() const { return shownPicture().height(); }
};

// A set's cover in the shop, with a countdown to the set's end; a tap opens the set.
class SetPreview : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString setId READ setId CONSTANT)
    Q_PROPERTY(bool hasEnd READ hasEnd CONSTANT)
    Q_PROPERTY(QString timeLeft READ timeLeft NOTIFY tick)
    Q_PROPERTY(double timerX READ timerX CONSTANT)
    Q_PROPERTY(double timerY READ timerY CONSTANT)
    Q_PROPERTY(QColor timerFill READ timerFill CONSTANT)
    Q_PROPERTY(QColor timerStroke READ timerStroke CONSTANT)
    Q_PROPERTY(QColor timerTextColor READ timerTextColor CONSTANT)
    Q_PROPERTY(double coverHeight READ coverHeight CONSTANT)
    QML_ELEMENT
    QML_UNCREATABLE("made by the gift shop")
public:
    SetPreview(const QString& setId, const UserPtr& recipient, QQuickItem* parent = nullptr);

    QString setId() const { return m_setId; }
    bool hasEnd() const { return m_set && m_set->endDate.has_value(); }
    QString timeLeft() const;
    double timerX() const { return m_style.timerX; }
    double timerY() const { return m_style.timerY; }
    QColor timerFill() const;
    QColor timerStroke() const;
    QColor timerTextColor() const;
    double coverHeight() const;
    // Hides the tile once its set has ended.
    void frame();
    Q_INVOKABLE void clicked();

signals:
    void tick();

protected:
    QUrl defaultSkinUrl() const override;
    void skinReady() override;

private:
    QString m_setId;
    UserPtr m_recipient;
    std::optional<SetData> m_set;
    SetTopStyle m_style;
};

// The gift shop: one tile per set on sale, highest priority first, for one recipient. Its
// statics are the gift catalogue and the set registry.
class SwipeGiftShop : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QString currentState READ currentState NOTIFY currentStateChanged)
    Q_PROPERTY(QString recipientName READ recipientName CONSTANT)
    QML_ELEMENT
public:
    static inline const QString IMG_NOT_LOADED = QStringLiteral("img_not_loaded");

    explicit SwipeGiftShop(QQuickItem* parent = nullptr);
    ~SwipeGiftShop() override;

    // ---- the catalogue ----
    static const QVariantMap& presentsObj();
    static QVariantMap presentsData() { return presentsObj(); }
    // Stamps each entry's own key into its id.
    static void setPresentsData(const QVariantMap& presents);
    static std::optional<int> giftCost(const QString& giftId);

    // ---- the sets ----
    // Rebuilds setInfo from the sets (fetched from the side API when none) and loads the
    // pictures not yet settled.
    static void loadSets(const std::optional<QVariantMap>& sets);
    static const std::optional<QMap<QString, SetData>>& setInfo();
    static const std::optional<QVariantMap>& loadedSets();
    // A null picture stands for "img_not_loaded".
    static const QHash<QString, QImage>& setImages();
    static const QHash<QString, QImage>& setPreview();
    static std::optional<SetData> set(const QString& setId);
    // The two-letter language changed: every picture is loaded again in the new one.
    static void languageChanged(const QString& oldLang, const QString& newLang);
    // The set's structured resources along the locale chain.
    static SetTopStyle setTop(const QString& setId);
    static QList<SetButtonEntry> setButtons(const QString& setId);
    // The string bundles are loaded again when a later load brings a new set.
    static int bundleReloads();
    static GiftShopNotifier* notifier();
    static void reset();

    // ---- the sheet ----
    const UserPtr& user() const { return m_user; }
    void setUser(const UserPtr& user) { m_user = user; }
    QString recipientName() const { return m_user ? m_user->name() : QString(); }
    QString currentState() const { return m_state; }
    Q_INVOKABLE QString str(const QString& key) const;
    void updateState();
    QList<SetPreview*> tiles() const;
    bool compare(IPopUp*) override { return true; }

signals:
    void currentStateChanged();

protected:
    void skinReady() override;

private:
    void placeTiles();

    UserPtr m_user;
    QString m_state = QStringLiteral("loading");
    QList<QPointer<SetPreview>> m_tiles;
    QPointer<QQuickItem> m_content;
};

} // namespace lumo
