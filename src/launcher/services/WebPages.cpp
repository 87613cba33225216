/*
 * Keeps at most one web view over the stage, made by the first open and reused until close
 * destroys it. The view's signals and the key filter are hooked up only when the view is made;
 * each accepted open then fits it and loads the address. From there the signals drive the rest:
 * location changes are checked for the payment-success address, and a failed first load queues a
 * close. The destructor closes too, so the key filter does not outlive the object.
 */
#include "launcher/services/WebPages.h"

#include "launcher/Log.h"
#include "platform/web/PageAddress.h"
#include "platform/web/WebView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace zb::launcher::services {

WebPages::WebPages(web::WebViewFactory* views, QQuickItem* stage, QString platformHost, Hooks hooks)
    : m_views(views), m_stage(stage), m_platformHost(std::move(platformHost)),
      m_hooks(std::move(hooks))
{
}

WebPages::~WebPages()
{
    close();
}

bool WebPages::isPaymentSuccess(const QUrl& url) const
{
    // Without a host there is nothing to compare with, so no address counts as success.
    if (m_platformHost.isEmpty())
        return false;
    // Parsing also splits off a port: with the host "example.com:8443" only port 8443 matches, and
    // without one the default 443 does. The path is a prefix test, so longer paths pass too.
    const QUrl success(QStringLiteral("https://") + m_platformHost + kSuccessPath);
    // Parsed, not compared as text: "host.evil" or a user part cannot pass for the host.
    return url.scheme() == QLatin1String("https") && url.userInfo().isEmpty() &&
           url.host().compare(success.host(), Qt::CaseInsensitive) == 0 &&
           url.port(443) == success.port(443) && url.path().startsWith(kSuccessPath);
}

bool WebPages::open(const QUrl& url)
{
    // A refused address changes nothing: a view that is already open keeps its page.
    if (const QString why = web::refusal(url); !why.isEmpty()) {
        qCWarning(lcLauncher, "web page refused (%s): %s", qPrintable(why),
                  qPrintable(web::logged(url)));
        return false;
    }
    // The stage pointer turns null by itself when the item is destroyed, so it is checked at each
    // open.
    if (!m_views || !m_views->available() || !m_stage) {
        qCInfo(lcLauncher, "no web view on this platform: page not opened");
        return false;
    }
    if (!m_view) {
        m_view = m_views->create(m_stage);
        if (!m_view) {
            qCWarning(lcLauncher, "the web view could not be made");
            return false;
        }
        web::WebView* view = m_view.get();
        m_location = connect(view, &web::WebView::locationChanging, this, [this](const QUrl& to) {
            if (isPaymentSuccess(to) && m_hooks.closeFine)
                m_hooks.closeFine();
        });
        // Only the first page of a view is watched.
        m_finished = connect(view, &web::WebView::loadFinished, this, [this] {
            disconnect(m_finished);
            disconnect(m_failed);
        });
        m_failed = connect(
            view, &web::WebView::loadFailed, this, [this](const QUrl& at, const QString& e) {
                // Both watches end at the first outcome, so a later failure in the same view does
                // not close it.
                disconnect(m_finished);
                disconnect(m_failed);
                qCInfo(lcLauncher, "web page failed to load (%s): %s", qPrintable(e),
                       qPrintable(web::logged(at)));
                // Inside the view's own signal: dropped once it has returned.
                QMetaObject::invokeMethod(this, &WebPages::close, Qt::QueuedConnection);
            });
        watchKeys(true);
    }
    fit();
    qCInfo(lcLauncher, "web page opened: %s", qPrintable(web::logged(url)));
    m_view->load(url);
    return true;
}

void WebPages::close()
{
    // Makes repeated calls harmless, such as a queued close that runs after the view has gone.
    if (!m_view)
        return;
    disconnect(m_location);
    disconnect(m_finished);
    disconnect(m_failed);
    watchKeys(false);
    // Moved out before it is destroyed, so isOpen() is already false and a nested close returns at
    // once.
    std::unique_ptr<web::WebView> view = std::move(m_view);
    view->disconnect(this);
    view.reset();
    qCInfo(lcLauncher, "web page closed");
}

void WebPages::fit()
{
    if (m_view && m_stage)
        m_view->setGeometry(QRectF(QPointF(0, 0), m_stage->size()));
}

void WebPages::watchKeys(bool on)
{
    // The flag keeps installs and removals paired. The application object may already be gone when
    // the destructor gets here.
    if (on == m_watchingKeys || !QCoreApplication::instance())
        return;
    m_watchingKeys = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool WebPages::eventFilter(QObject* watched, QEvent* event)
{
    // One key press reaches several objects (window, items); the window's sees it first.
    if (event->type() == QEvent::KeyPress && m_view && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The key is swallowed only when there is a page to go back to; otherwise the event goes
        // on to its receiver.
        if (key->key() == kBackKey && m_view->canGoBack()) {
            m_view->goBack();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zb::launcher::services
