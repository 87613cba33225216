#include "platform/web/WebView.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtWebView/QtWebView>

#include <unistd.h>

namespace zb::web {

namespace {
Q_LOGGING_CATEGORY(lcWeb, "zb.web")

// Plain signals over the view's load requests, whose type is private to Qt.
const char kViewQml[] = R"(
import QtQuick
import QtWebView
WebView {
    signal started(string url)
    signal succeeded(string url)
    signal failed(string url, string error)
    onLoadingChanged: (request) => {
        if (request.status === WebView.LoadStartedStatus)
            started(request.url)
        else if (request.status === WebView.LoadSucceededStatus)
            succeeded(request.url)
        else if (request.status === WebView.LoadFailedStatus)
            failed(request.url, request.errorString)
    }
}
)";

class QtView final : public WebView {
    Q_OBJECT
public:
    explicit QtView(QQuickItem* item) : m_item(item)
    {
        connect(item, SIGNAL(started(QString)), this, SLOT(onStarted(QString)));
        connect(item, SIGNAL(succeeded(QString)), this, SLOT(onSucceeded(QString)));
        connect(item, SIGNAL(failed(QString, QString)), this, SLOT(onFailed(QString, QString)));
        connect(item, SIGNAL(urlChanged()), this, SLOT(onUrlChanged()));
    }
    ~QtView() override
    {
        if (m_item) {
            m_item->setVisible(false);
            m_item->setParentItem(nullptr);
            m_item->deleteLater();
        }
    }

    void load(const QUrl& url) override { m_item->setProperty("url", url); }
    bool canGoBack() const override { return m_item && m_item->property("canGoBack").toBool(); }
    void goBack() override { QMetaObject::invokeMethod(m_item, "goBack"); }
    void setGeometry(const QRectF& area) override
    {
        m_item->setPosition(area.topLeft());
        m_item->setSize(area.size());
    }

private slots:
    void onStarted(const QString& url)
    {
        m_last = QUrl(url);
        emit locationChanging(m_last);
    }
    // A redirect inside one load changes the address without a new start.
    void onUrlChanged()
    {
        const QUrl now = m_item->property("url").toUrl();
        if (now.isValid() && !now.isEmpty() && now != m_last) {
            m_last = now;
            emit locationChanging(now);
        }
    }
    void onSucceeded(const QString& url) { emit loadFinished(QUrl(url)); }
    void onFailed(const QString& url, const QString& error) { emit loadFailed(QUrl(url), error); }

private:
    QPointer<QQuickItem> m_item;
    QUrl m_last;
};

class QtViews final : public WebViewFactory {
public:
    bool available() const override { return true; }
    std::unique_ptr<WebView> create(QQuickItem* stage) override
    {
        // The host item is made in C++; the engine is the one of the window's root.
        QQmlEngine* engine = nullptr;
        for (QQuickItem* at = stage; at && !engine; at = at->parentItem())
            engine = qmlEngine(at);
        if (!engine) {
            qCWarning(lcWeb, "the stage has no QML engine");
            return nullptr;
        }
        QQmlComponent component(engine);
        component.setData(kViewQml, QUrl(QStringLiteral("qrc:/zb/web/View.qml")));
        auto* item = qobject_cast<QQuickItem*>(component.create());
        if (!item) {
            qCWarning(lcWeb, "no web view: %s", qPrintable(component.errorString()));
            return nullptr;
        }
        item->setParentItem(stage);
        item->setZ(1000);
        return std::make_unique<QtView>(item);
    }
};
} // namespace

void initialize()
{
    // WebEngine's sandbox refuses to run as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebView::initialize();
}

std::unique_ptr<WebViewFactory> qtWebViews()
{
    return std::make_unique<QtViews>();
}

} // namespace zb::web

#include "QtWebView.moc"
