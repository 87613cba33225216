#pragma once

#include "module/ui/PopUp.h"

#include <functional>

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// A chat line's translation: an outside translation page in a web view that fills the
// dialog's content area. It sends nothing to our servers and reads nothing from the page.
class PopUpTranslator : public PopUpSkinnable {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
public:
    static constexpr int WIDTH = 600;
    static constexpr int HEIGHT = 600;

    // Makes the page's view as a child of `area`, which it fills; null when no view can be
    // made. The default one is Qt WebView; tests install their own.
    using ViewMaker = std::function<QQuickItem*(QQuickItem* area)>;
    static void setViewMaker(ViewMaker maker);

    explicit PopUpTranslator(QQuickItem* parent = nullptr);
    ~PopUpTranslator() override;

    // The page for `text` (as stored: a typed line keeps its leading blank) translated into
    // `lang`, the source language detected by the page.
    static QString translationUrl(const QString& text, const QString& lang);
    // Opens the dialog for one line, in the interface language.
    static PopUpTranslator* open(const QString& text);

    QString url() const { return m_url; }
    void setUrl(const QString& url);
    QQuickItem* webView() const { return m_view; }

signals:
    void urlChanged();

protected:
    void skinReady() override;

private:
    QString m_url;
    QPointer<QQuickItem> m_view;
};

} // namespace lumo
