/*
 * Shows web pages through Qt WebView and reports their navigation as WebView signals. The factory
 * builds a small QML item on the stage and wraps it in a QtView, which relays the item's load
 * signals. Once a load has created the engine's inner view, QtView also listens for its
 * certificate errors. A refused chain gets a second verification against the configured authority
 * file, and the result decides whether the load goes on.
 */
#include "platform/config/Deployment.h"
#include "platform/web/WebView.h"

#include <memory>

#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QtWebView/QtWebView>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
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

// Converts through DER; the caller owns the result, which is null when parsing fails. d2i_X509
// advances the pointer it is given, hence the separate p.
X509* toX509(const QSslCertificate& c)
{
    const QByteArray der = c.toDer();
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    return d2i_X509(nullptr, &p, long(der.size()));
}

// The browser engine trusts the system's authorities only; a chain it refused still opens when
// it verifies for `host` against the deployment's own authority ("tls.caFile"), which the
// app's network requests trust too.
bool deploymentTrusts(const QList<QSslCertificate>& chain, const QString& host)
{
    const QString caFile = config::text(QStringLiteral("tls.caFile"));
    if (caFile.isEmpty() || chain.isEmpty())
        return false;
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (authorities.isEmpty())
        return false;
    // This store holds only the authorities from caFile, so a chain must end at one of them to
    // verify here.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  &X509_STORE_free);
    for (const QSslCertificate& ca : authorities) {
        X509* x = toX509(ca);
        if (x)
            X509_STORE_add_cert(store.get(), x);
        // The store takes its own reference to an added certificate, so ours is released either
        // way; X509_free accepts null.
        X509_free(x);
    }
    std::unique_ptr<X509, decltype(&X509_free)> leaf(toX509(chain.first()), &X509_free);
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> rest(
        sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); });
    // The peer's certificates after the leaf only help to build a path; they are not added to the
    // store and so cannot serve as its anchors.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        if (X509* x = toX509(chain[i]))
            sk_X509_push(rest.get(), x);
    }
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                        &X509_STORE_CTX_free);
    if (!leaf || !ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), rest.get()) != 1)
        return false;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    const QByteArray name = host.toUtf8();
    const bool named = QHostAddress(host).isNull()
                           ? X509_VERIFY_PARAM_set1_host(param, name.constData(), 0) == 1
                           : X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) == 1;
    return named && X509_verify_cert(ctx.get()) == 1;
}

class QtView final : public WebView {
    Q_OBJECT
public:
    explicit QtView(QQuickItem* item) : m_item(item)
    {
        // The signals are declared in QML and have no C++ member to point at, so the connections
        // are made by signature string at run time.
        connect(item, SIGNAL(started(QString)), this, SLOT(onStarted(QString)));
        connect(item, SIGNAL(succeeded(QString)), this, SLOT(onSucceeded(QString)));
        connect(item, SIGNAL(failed(QString, QString)), this, SLOT(onFailed(QString, QString)));
        connect(item, SIGNAL(urlChanged()), this, SLOT(onUrlChanged()));
    }
    ~QtView() override
    {
        // The item may already be gone, which the QPointer shows as null. Otherwise it leaves the
        // stage at once and is deleted later from the event loop.
        if (m_item) {
            m_item->setVisible(false);
            m_item->setParentItem(nullptr);
            m_item->deleteLater();
        }
    }

    void load(const QUrl& url) override
    {
        m_item->setProperty("url", url);
        watchEngine();
    }
    bool canGoBack() const override { return m_item && m_item->property("canGoBack").toBool(); }
    void goBack() override { QMetaObject::invokeMethod(m_item, "goBack"); }
    void setGeometry(const QRectF& area) override
    {
        m_item->setPosition(area.topLeft());
        m_item->setSize(area.size());
    }

private slots:
    void onCertificateError(const QWebEngineCertificateError& refused)
    {
        // Accepting and rejecting need a non-const object; the copy refers to the same pending
        // error, so the decision reaches the engine.
        QWebEngineCertificateError error(refused);
        if (deploymentTrusts(error.certificateChain(), error.url().host())) {
            error.acceptCertificate();
            return;
        }
        qCWarning(lcWeb, "certificate refused for %s: %s", qPrintable(error.url().host()),
                  qPrintable(error.description()));
        error.rejectCertificate();
    }
    void onStarted(const QString& url)
    {
        watchEngine();
        // Recorded before the signal so that onUrlChanged(), which compares with m_last, does not
        // announce the same address again.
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
    // The engine's own view is made by the first load, inside the item.
    void watchEngine()
    {
        // Called from load() and again at each start, because the engine's view may not exist yet
        // on the earlier call. Once it is found, later calls return here, so the error signal is
        // connected once.
        if (m_engine || !m_item)
            return;
        // Placed as a child item of ours, without being a child object.
        QList<QQuickItem*> items = m_item->childItems();
        // Walks the item tree breadth first: children of a non-matching item join the end of the
        // list. The match is by class name, which needs no access to the engine's C++ type.
        while (!items.isEmpty()) {
            QQuickItem* child = items.takeFirst();
            if (qstrcmp(child->metaObject()->className(), "QQuickWebEngineView") != 0) {
                items += child->childItems();
                continue;
            }
            m_engine = child;
            if (!connect(child, SIGNAL(certificateError(QWebEngineCertificateError)), this,
                         SLOT(onCertificateError(QWebEngineCertificateError))))
                qCWarning(lcWeb, "the engine's certificate errors cannot be watched");
            return;
        }
    }

    QPointer<QQuickItem> m_item;
    // Becomes null if the engine's view is destroyed, and the next watchEngine() then searches
    // again.
    QPointer<QObject> m_engine;
    // The address last announced through locationChanging.
    QUrl m_last;
};

class QtViews final : public WebViewFactory {
public:
    bool available() const override { return true; }
    std::unique_ptr<WebView> create(QQuickItem* stage) override
    {
        // The host item is made in C++; the engine is the one of the window's root.
        QQmlEngine* engine = nullptr;
        // Climbs from the stage through its visual parents until one belongs to a QML engine,
        // because items made in C++ may have none of their own.
        for (QQuickItem* at = stage; at && !engine; at = at->parentItem())
            engine = qmlEngine(at);
        if (!engine) {
            qCWarning(lcWeb, "the stage has no QML engine");
            return nullptr;
        }
        QQmlComponent component(engine);
        // The QML comes from the string above; the URL gives it a base address and a name for
        // error messages.
        component.setData(kViewQml, QUrl(QStringLiteral("qrc:/zb/web/View.qml")));
        auto* item = qobject_cast<QQuickItem*>(component.create());
        if (!item) {
            qCWarning(lcWeb, "no web view: %s", qPrintable(component.errorString()));
            return nullptr;
        }
        item->setParentItem(stage);
        // Draws the page above siblings on the stage that have a lower z.
        item->setZ(1000);
        return std::make_unique<QtView>(item);
    }
};
} // namespace

// The environment variable is set ahead of QtWebView::initialize(), so it is already in place when
// the engine starts.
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
