#pragma once

#include <memory>

#include <QObject>
#include <QRectF>
#include <QString>
#include <QUrl>

class QQuickItem;

namespace zb::web {

// A full-screen browser page over the stage, as the launcher needs it: load, history, and
// what the page is doing. One object per opened view; dropping it takes it off the stage.
class WebView : public QObject {
    Q_OBJECT
public:
    virtual void load(const QUrl& url) = 0;
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
    virtual void setGeometry(const QRectF& area) = 0;

signals:
    // A navigation starts (the first load, a link, a redirect, a step back).
    void locationChanging(const QUrl& url);
    void loadFinished(const QUrl& url);
    void loadFailed(const QUrl& url, const QString& error);
};

// Makes the views; the desktop one is Qt WebView, tests install a fake.
class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    virtual bool available() const = 0;
    // A view placed on `stage`; null when none could be made.
    virtual std::unique_ptr<WebView> create(QQuickItem* stage) = 0;
};

// Qt WebView needs this before the application object exists.
void initialize();

// The Qt WebView form; unavailable when the QML module cannot be loaded.
std::unique_ptr<WebViewFactory> qtWebViews();

} // namespace zb::web
