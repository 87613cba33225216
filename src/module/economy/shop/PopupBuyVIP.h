#pragma once

#include "module/ui/PopUp.h"

#include <optional>

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The VIP shop: VIP status for `vipCost` coins, bought with one command; the server's answer
// closes it.
class PopupBuyVIP : public PopUpSkinnable {
    Q_OBJECT
    Q_PROPERTY(int bgrW READ bgrW NOTIFY layoutChanged)
    Q_PROPERTY(int bgrH READ bgrH NOTIFY layoutChanged)
    Q_PROPERTY(bool mobile READ mobile NOTIFY layoutChanged)
    Q_PROPERTY(QString priceText READ priceText NOTIFY layoutChanged)
    Q_PROPERTY(int price READ price NOTIFY layoutChanged)
    Q_PROPERTY(QString pictureUrl READ pictureUrl CONSTANT)
    QML_ELEMENT
public:
    static constexpr int BGR_W = 440;

    struct Box {
        int w = BGR_W;
        int h = 408;
        bool mobile = false;
    };
    static Box boxFor(bool reviewMode, int screenW, int screenH);
    // What the buy button does with that balance: the shortfall to buy (the coins shop opens),
    // or none when the command goes out.
    static std::optional<int> shortfall(int coins, int vipCost);

    explicit PopupBuyVIP(QQuickItem* parent = nullptr);
    ~PopupBuyVIP() override;

    int bgrW() const { return m_box.w; }
    int bgrH() const { return m_box.h; }
    bool mobile() const { return m_box.mobile; }
    QString priceText() const;
    int price() const;
    QString pictureUrl() const;
    QString reason() const { return metaData().value(QStringLiteral("reason")).toString(); }

    Q_INVOKABLE void buyClicked();
    Q_INVOKABLE QString str(const QString& key) const;
    void resize();

signals:
    void layoutChanged();

protected:
    void skinReady() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    Box m_box;
    QPointer<QQuickItem> m_content;
    QPointer<QQuickItem> m_layer;
};

} // namespace lumo
