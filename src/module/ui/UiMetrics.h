#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace lumo {

// What skins bind to for sizes and fonts: points times SCALE_N, the layout size, the icon and
// text font families. `Ui.sp(24)` is 24 points in pixels.
class UiMetrics : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Ui)
    QML_SINGLETON
    Q_PROPERTY(double scale READ scale NOTIFY metricsChanged)
    Q_PROPERTY(int w READ w NOTIFY metricsChanged)
    Q_PROPERTY(int h READ h NOTIFY metricsChanged)
    Q_PROPERTY(bool landscape READ landscape NOTIFY metricsChanged)
    Q_PROPERTY(QString iconFont READ iconFont CONSTANT)
    Q_PROPERTY(QString textFont READ textFont CONSTANT)
public:
    static UiMetrics* instance();
    static UiMetrics* create(QQmlEngine*, QJSEngine*);

    double scale() const;
    int w() const;
    int h() const;
    bool landscape() const;
    QString iconFont() const { return QStringLiteral("fontello"); }
    QString textFont() const;
    // The bundled face the text face falls back to for Arabic script.
    static QString arabicFont();
    Q_INVOKABLE double sp(double points) const { return points * scale(); }

    // Registers the embedded fonts once (needs the GUI application).
    static void ensureFonts();
    // Tells bindings that SCALE_N or the layout size changed.
    static void notifyChanged();

signals:
    void metricsChanged();

private:
    UiMetrics();
};

} // namespace lumo
