#pragma once

#include "platform/web/WebView.h"

#include <QPointer>
#include <QStringList>

namespace zb::test {

// A scriptable page: records what the host asked of it, and the test plays the page's side.
class FakeWebView final : public web::WebView {
    Q_OBJECT
public:
    void load(const QUrl& url) override
    {
        loads << url.toString();
        history << url;
    }
    bool canGoBack() const override { return history.size() > 1; }
    void goBack() override
    {
        ++backs;
        history.removeLast();
    }
    void setGeometry(const QRectF& area) override { geometry = area; }

    // The page moved on (a link or a redirect).
    void navigate(const QUrl& url)
    {
        history << url;
        emit locationChanging(url);
    }
    void finish() { emit loadFinished(history.value(history.size() - 1)); }
    void fail() { emit loadFailed(history.value(history.size() - 1), QStringLiteral("refused")); }

    QStringList loads;
    QList<QUrl> history;
    QRectF geometry;
    int backs = 0;
};

class FakeWebViews final : public web::WebViewFactory {
public:
    bool available() const override { return present; }
    std::unique_ptr<web::WebView> create(QQuickItem*) override
    {
        ++created;
        auto view = std::make_unique<FakeWebView>();
        last = view.get();
        return view;
    }

    bool present = true;
    int created = 0;
    QPointer<FakeWebView> last;
};

} // namespace zb::test
