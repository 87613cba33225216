#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace lumo {

// The overlay stack's statics for QML: `Overlays.show(dialog)`, `Overlays.close()`, and the
// shown dialog as a bindable property.
class Overlays : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickItem* currentScreen READ currentScreen NOTIFY currentScreenChanged)
    Q_PROPERTY(int count READ count NOTIFY popupsChanged)
public:
    static Overlays* instance();
    static Overlays* create(QQmlEngine*, QJSEngine*);

    QQuickItem* currentScreen() const;
    int count() const;

    Q_INVOKABLE void show(QObject* overlay);
    Q_INVOKABLE void close();
    Q_INVOKABLE void closeAll();
    // The shown dialog's screen name after asking it to close; null when none was shown.
    Q_INVOKABLE QVariant removieWindows();
    Q_INVOKABLE void showCoinsShop(const QString& reason = {}, int amount = 0);
    Q_INVOKABLE void showVipShop(const QString& reason = {});
    Q_INVOKABLE void showUserMenu(const QString& uid);

signals:
    void currentScreenChanged();
    void popupsChanged();

private:
    Overlays() = default;
};

} // namespace lumo
