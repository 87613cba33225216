#pragma once

#include "module/ui/PopUp.h"

#include <functional>

#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The content rules, three full-screen pages, shown before the first own broadcast or call.
// Confirming the last page records the acceptance for the signed-in user on this device and
// runs `callBack`; closing abandons the start.
class Terms : public PopUp {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY pageChanged)
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY pageChanged)
    Q_PROPERTY(QString pageText READ pageText NOTIFY pageChanged)
    Q_PROPERTY(QString linkText READ linkText NOTIFY pageChanged)
public:
    static constexpr unsigned MARK_COLOUR = 0xF8A30A;

    // The flag in memory (Lumo's); unset, the pictures and texts are the image host's stuff
    // pictures and the bundle's.
    struct Services {
        std::function<void(bool confirmed)> setConfirmed;
        std::function<QString(const QString& name)> stuffUrl;
        std::function<QString(const QString& key)> text;
    };
    static void installServices(Services services);

    static const QStringList& states();
    // The stuff pictures of the pages, in page order.
    static const QStringList& pictures();

    explicit Terms(QQuickItem* parent = nullptr);
    ~Terms() override;

    std::function<void()> callBack;

    QString page() const { return m_page; }
    int pageIndex() const;
    // A page that is not one of states() is ignored.
    void setPage(const QString& page);
    QString pictureUrl() const;
    QString pageText() const;
    QString linkText() const;

    // The confirm control: the next page, or on the last one the acceptance.
    Q_INVOKABLE void infoClicked();
    // The cross: nothing is stored and the start does not go on.
    Q_INVOKABLE void closeClicked();

signals:
    void pageChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void ensureLook();

    QString m_page;
    QPointer<QQuickItem> m_look;
    bool m_lookTried = false;
};

} // namespace lumo
