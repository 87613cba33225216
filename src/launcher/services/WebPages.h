#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QUrl>

class QQuickItem;

namespace zb::web {
class WebView;
class WebViewFactory;
} // namespace zb::web

namespace zb::launcher::services {

// The full-screen web view of the pages the module or the sign-in asks for: the back key
// steps back through its history, reaching the payment-success page tells the module, and
// a first load that fails closes the view.
class WebPages : public QObject {
    Q_OBJECT
public:
    static constexpr int kBackKey = 16777238;
    static inline const QString kSuccessPath = QStringLiteral("/payments/payment_confirm/success");

    struct Hooks {
        std::function<void()> closeFine; // "closeFine" on the module, when one is loaded
    };

    // `views` may be null (no web view on the platform); `stage` is what the view covers.
    WebPages(web::WebViewFactory* views, QQuickItem* stage, QString platformHost, Hooks hooks);
    ~WebPages() override;

    // "openProfile": refused unless it passes the rule for peer addresses.
    bool open(const QUrl& url);
    // "closeProfile", a first-load error, the background exit.
    void close();
    bool isOpen() const { return m_view != nullptr; }
    web::WebView* view() const { return m_view.get(); }
    // The stage was resized.
    void fit();

    // The payment-success address on the maker's platform host.
    bool isPaymentSuccess(const QUrl& url) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchKeys(bool on);

    web::WebViewFactory* m_views;
    QPointer<QQuickItem> m_stage;
    QString m_platformHost;
    Hooks m_hooks;
    std::unique_ptr<web::WebView> m_view;
    QMetaObject::Connection m_finished, m_failed, m_location;
    bool m_watchingKeys = false;
};

} // namespace zb::launcher::services
