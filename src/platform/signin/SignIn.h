#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

// The social sign-in clients the launcher asks for tokens, one interface per network. Each
// reports through its signals, later on the event loop, as the phone SDKs do.
namespace zb::signin {

// Google identity: a silent or interactive sign-in, then a token request.
struct GoogleConfig {
    QString clientId;
    QString secret;
    bool requestServerAuthCode = true;
    QStringList scopes;
};

class GoogleSignIn : public QObject {
    Q_OBJECT
public:
    // Error codes of the identity service that mean "nobody has signed in here yet".
    static constexpr int SIGN_IN_REQUIRED = 4;

    // Sets the client up; setupComplete follows. False (with `error`) when it cannot start.
    virtual bool setup(const GoogleConfig& config, QString* error) = 0;
    virtual void signInSilently() = 0;
    virtual void signIn() = 0;
    // Asks for the signed-in user's access token: tokenUpdated or tokenFailed follows.
    virtual void requestToken() = 0;
    virtual void signOut() = 0;

signals:
    void setupComplete();
    void signedIn();
    void signedOut();
    void tokenUpdated(const QString& accessToken);
    void tokenFailed();
    void error(int code);
};

// Facebook login: a cached token at start, an interactive login with read permissions.
struct FacebookConfig {
    QString appId;
    bool autoLogAppEvents = false;
    QString urlSchemeSuffix;
    bool logs = false;
};

class FacebookSignIn : public QObject {
    Q_OBJECT
public:
    // Starts the client; cachedTokenLoaded or cachedTokenNotLoaded follows.
    virtual bool init(const FacebookConfig& config, QString* error) = 0;
    virtual bool isStarted() const = 0;
    virtual bool isLoggedIn() const = 0;
    virtual QString accessToken() const = 0;
    virtual void logIn(const QStringList& readPermissions) = 0;
    virtual void logOut() = 0;

signals:
    void cachedTokenLoaded();
    void cachedTokenNotLoaded();
    void loginSucceeded();
    void loginCancelled();
    void loginFailed(const QString& reason);
};

// VK: every change of the held token is reported, at start too.
class VkSignIn : public QObject {
    Q_OBJECT
public:
    virtual bool init(const QString& appId, bool logs, QString* error) = 0;
    virtual bool isLoggedIn() const = 0;
    virtual QString token() const = 0;
    virtual QString email() const = 0;
    // The result arrives as tokenUpdated, or authorizeFailed.
    virtual void authorize(const QStringList& scope) = 0;
    virtual void logOut() = 0;

signals:
    void tokenUpdated();
    void authorizeFailed(const QString& reason);
};

// The phone and e-mail login kit.
struct KitLogin {
    QString loginType; // "phone" or "email"
    QString state;     // echoed back by the kit; a different one means a forged result
    bool facebookNotifications = true;
    QString titleType = QStringLiteral("appName");
    bool readPhoneState = true;
    bool receiveSms = true;
    QString defaultCountryCode;
};

struct KitResult {
    bool cancelled = false;
    QString error;
    QString state;
    QString accessToken;
};

class AccountKit : public QObject {
    Q_OBJECT
public:
    // Starts the kit with the given response type; started follows.
    virtual bool init(const QString& responseType, bool logs, QString* error) = 0;
    virtual QString accessToken() const = 0; // empty when none is held
    virtual void login(const KitLogin& request) = 0;
    virtual void logOut() = 0;

signals:
    void started();
    void loginFinished(const zb::signin::KitResult& result);
};

// The four clients of this platform.
struct Networks {
    std::unique_ptr<GoogleSignIn> google;
    std::unique_ptr<FacebookSignIn> facebook;
    std::unique_ptr<VkSignIn> vk;
    std::unique_ptr<AccountKit> kit;
};

// The desktop clients: no SDK keeps a token here, so the silent sign-in always finds none
// and an interactive login fails; a network without "signin.<network>.clientId" says so.
Networks desktopNetworks();

// The id of this installation: random, made on first use and kept in the store "device".
QString deviceId();

} // namespace zb::signin
