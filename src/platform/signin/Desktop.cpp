/*
 * Answers the four sign-in interfaces on a platform where nobody can be signed in. Setup and
 * sign-in requests end in a signal queued through later(), so a caller can finish its own work
 * before the answer arrives, and the token getters return empty strings. Interactive requests
 * first log the reason through noInteractive(). desktopNetworks() builds one client per network
 * and hands their ownership to the caller.
 */
#include "platform/config/Deployment.h"
#include "platform/signin/SignIn.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSignIn, "zb.signin")

namespace zb::signin {
namespace {

// Signals fire from the event loop, never inside the caller's own call.
template <typename Fn> void later(QObject* self, Fn fn)
{
    // The object is also the context of the call: Qt drops the queued call if the object is
    // destroyed first, so a lambda that captures this cannot run on a dead client.
    QMetaObject::invokeMethod(self, std::move(fn), Qt::QueuedConnection);
}

QString clientId(const char* network)
{
    return config::text(QStringLiteral("signin.") + QLatin1StringView(network) +
                        QStringLiteral(".clientId"));
}

void noInteractive(const char* network)
{
    if (clientId(network).isEmpty())
        qCInfo(lcSignIn, "%s: no client id configured", network);
    else
        qCInfo(lcSignIn, "%s: no interactive sign-in on this platform", network);
}

class DesktopGoogle final : public GoogleSignIn {
public:
    // Differs from SIGN_IN_REQUIRED, so a listener on error(int) can tell a failed interactive
    // sign-in from a silent one that found nobody.
    static constexpr int UNAVAILABLE = 17;
    bool setup(const GoogleConfig&, QString*) override
    {
        later(this, [this] { emit setupComplete(); });
        return true;
    }
    void signInSilently() override
    {
        later(this, [this] { emit error(SIGN_IN_REQUIRED); });
    }
    void signIn() override
    {
        noInteractive("google");
        later(this, [this] { emit error(UNAVAILABLE); });
    }
    void requestToken() override
    {
        later(this, [this] { emit tokenFailed(); });
    }
    void signOut() override
    {
        // Emitted although nobody was signed in, so a caller waiting for the sign-out can go on.
        later(this, [this] { emit signedOut(); });
    }
};

class DesktopFacebook final : public FacebookSignIn {
public:
    bool init(const FacebookConfig&, QString*) override
    {
        // Set before the signal is queued: isStarted() is already true when init() returns.
        m_started = true;
        later(this, [this] { emit cachedTokenNotLoaded(); });
        return true;
    }
    bool isStarted() const override { return m_started; }
    bool isLoggedIn() const override { return false; }
    QString accessToken() const override { return {}; }
    void logIn(const QStringList&) override
    {
        noInteractive("facebook");
        later(this, [this] { emit loginFailed(QStringLiteral("unavailable")); });
    }
    void logOut() override {}

private:
    bool m_started = false;
};

class DesktopVk final : public VkSignIn {
public:
    bool init(const QString&, bool, QString*) override
    {
        // Announces the token at start, here an empty one, so receivers must look at token() or
        // isLoggedIn() and not take the signal as a login.
        later(this, [this] { emit tokenUpdated(); });
        return true;
    }
    bool isLoggedIn() const override { return false; }
    QString token() const override { return {}; }
    QString email() const override { return {}; }
    void authorize(const QStringList&) override
    {
        noInteractive("vk");
        later(this, [this] { emit authorizeFailed(QStringLiteral("unavailable")); });
    }
    void logOut() override {}
};

class DesktopKit final : public AccountKit {
public:
    bool init(const QString&, bool, QString*) override
    {
        later(this, [this] { emit started(); });
        return true;
    }
    QString accessToken() const override { return {}; }
    void login(const KitLogin&) override
    {
        noInteractive("accountKit");
        later(this, [this] {
            KitResult r;
            r.error = QStringLiteral("unavailable");
            emit loginFinished(r);
        });
    }
    void logOut() override {}
};

} // namespace

Networks desktopNetworks()
{
    Networks n;
    n.google = std::make_unique<DesktopGoogle>();
    n.facebook = std::make_unique<DesktopFacebook>();
    n.vk = std::make_unique<DesktopVk>();
    n.kit = std::make_unique<DesktopKit>();
    return n;
}

} // namespace zb::signin
