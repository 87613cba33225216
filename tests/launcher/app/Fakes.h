#pragma once

#include "events/AccountsEvent.h"
#include "events/Event.h"
#include "events/EventTypes.h"
#include "launcher/App.h"
#include "launcher/HttpClient.h"
#include "launcher/ModuleHost.h"

#include <deque>
#include <memory>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

#include <openssl/evp.h>

namespace zb::test {

// Runs what the host handed to the thread pool (cache reads, signature checks) and what
// came back from it, as the running event loop would.
inline void drain()
{
    for (int round = 0; round < 8; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

// Holds every request until the test answers it; each answer is followed by whatever work
// it started off the UI thread.
class FakeHttp final : public launcher::HttpClient {
public:
    struct Call {
        QUrl url;
        QByteArray body;
        std::function<void(const launcher::HttpResult&)> done;
    };

    void postJson(const QUrl& url, const QByteArray& body,
                  std::function<void(const launcher::HttpResult&)> done) override
    {
        posts.push_back({url, body, std::move(done)});
        ++postCount;
    }
    void download(const QUrl& url, std::function<void(launcher::ModuleDownload&)> done) override
    {
        gets.push_back({url, std::move(done)});
        ++getCount;
    }

    // Answers the oldest pending call of that kind; false when none is pending.
    bool answer(std::deque<Call>& calls, const launcher::HttpResult& result)
    {
        if (calls.empty())
            return false;
        Call c = std::move(calls.front());
        calls.pop_front();
        c.done(result);
        drain();
        return true;
    }
    bool answerModule(launcher::ModuleDownload result)
    {
        if (gets.empty())
            return false;
        Download d = std::move(gets.front());
        gets.pop_front();
        d.done(result);
        drain();
        return true;
    }
    bool replyApi(const QByteArray& body) { return answer(posts, {true, body, {}}); }
    bool failApi() { return answer(posts, {false, {}, QStringLiteral("refused")}); }
    bool replyModule(const QByteArray& bytes)
    {
        return answerModule({true, launcher::ModuleImage::fromBytes(bytes), {}});
    }
    bool failModule() { return answerModule({false, {}, QStringLiteral("truncated")}); }

    struct Download {
        QUrl url;
        std::function<void(launcher::ModuleDownload&)> done;
    };
    std::deque<Call> posts;
    std::deque<Download> gets;
    int postCount = 0;
    int getCount = 0;
};

// Starts a plain item as the module's root; records what it was given and what it heard.
class FakeModules final : public launcher::ModuleHost {
public:
    QQuickItem* load(const launcher::ModuleImage& image, const QVariantMap& params,
                     QQuickItem* container, QString& error) override
    {
        ++loads;
        if (refuse) {
            error = QStringLiteral("refused");
            return nullptr;
        }
        loadedBytes = image.readAll();
        launchParameters = params;
        auto* root = new QQuickItem(container);
        for (const events::EventKind& k : events::kEventTable)
            if (k.route == events::Route::LauncherToModule)
                events::addListener(root, QString(k.type), root, [this](events::Event& e) {
                    journal << QStringLiteral("received ") + e.type();
                    lastReceived = &e;
                    lastReceivedClass = e.metaObject();
                    if (auto* a = qobject_cast<events::AccountsEvent*>(&e))
                        lastSession = a->session_id() + u'/' +
                                      QString::number(a->timestamp(), 'f', 0) + u'/' + a->social();
                });
        QObject::connect(root, &QObject::destroyed,
                         [this] { journal << QStringLiteral("unloaded"); });
        m_root = root;
        return root;
    }
    void unload() override { delete m_root.data(); }

    QQuickItem* root() const { return m_root; }

    bool refuse = false;
    int loads = 0;
    QByteArray loadedBytes;
    QVariantMap launchParameters;
    QStringList journal;
    const void* lastReceived = nullptr;
    const QMetaObject* lastReceivedClass = nullptr;
    QString lastSession;

private:
    QPointer<QQuickItem> m_root;
};

// An Ed25519 key pair made for the test, signing the way the platform does.
class TestKey {
public:
    TestKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    QByteArray publicKey() const
    {
        QByteArray out(32, '\0');
        size_t n = 32;
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(out.data()), &n);
        return out;
    }
    QByteArray sign(const QString& revision, const QByteArray& bytes) const
    {
        const QByteArray msg =
            QByteArrayLiteral("lumo-module\n") + revision.toUtf8() + '\n' + bytes;
        QByteArray out(64, '\0');
        size_t n = 64;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                       reinterpret_cast<const unsigned char*>(msg.constData()), size_t(msg.size()));
        EVP_MD_CTX_free(ctx);
        return out;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// The host's set-up the fixtures share: the given folders, key and fakes, a platform that is
// never dialled and the locale "de-DE".
inline launcher::AppSetup appSetup(const QString& versionLabel, const QString& storageDir,
                                   const QString& installDir, const TestKey& key, FakeHttp& http,
                                   FakeModules& modules)
{
    launcher::AppSetup s;
    s.versionLabel = versionLabel;
    s.storageDir = storageDir;
    s.installDir = installDir;
    s.publicKey = key.publicKey();
    s.platformApi = QUrl(QStringLiteral("https://127.0.0.1:1/api"));
    s.locale = QStringLiteral("de-DE");
    s.http = &http;
    s.modules = &modules;
    return s;
}

} // namespace zb::test
