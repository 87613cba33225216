/*
 * Lets tests drive sign-in and push code without an SDK or a network. Each sign-in fake joins a
 * client interface with Answers: an override logs the call, wraps its signal in a closure and
 * passes that to answer(), which runs it at once or queues it. The closures look at `mode` when
 * they run, so a test may change the outcome between a held call and its release. A start-up call
 * told to fail returns false with an error text and emits nothing. The push fake has no answers
 * and just records.
 */
#pragma once

#include "platform/push/Push.h"
#include "platform/signin/SignIn.h"

#include <functional>
#include <utility>

#include <QStringList>

// Scriptable sign-in clients. Each records what it was asked in `calls` and answers the
// way its `mode` says: Token (a user with a token), None, Error or Cancel. Answers come
// at once unless a test holds them with `deferred` and lets them go with `release`.
namespace zb::test {

enum class Mode { Token, None, Error, Cancel };

class Answers {
public:
    // Decides for new answers only. Clearing it does not run what is already held; that still
    // takes release().
    bool deferred = false;
    QList<std::function<void()>> pending;
    void answer(std::function<void()> fn)
    {
        if (deferred)
            pending << std::move(fn);
        else
            fn();
    }
    // Until nothing is held, answers that the released ones led to included.
    void release()
    {
        // The queue is swapped out before it is run, because a handler may call the client again
        // and append to `pending` during the loop. Such answers run in the next round. With
        // `deferred` still set, a handler that asks again each time would keep this going for
        // ever.
        while (!pending.isEmpty()) {
            const auto due = std::exchange(pending, {});
            for (const auto& fn : due)
                fn();
        }
    }
};

class FakeGoogle final : public signin::GoogleSignIn, public Answers {
public:
    Mode mode = Mode::None;
    int errorCode = 8; // reported in Mode::Error
    QString token = QStringLiteral("gg-token");
    bool failSetup = false;
    QStringList calls;
    signin::GoogleConfig config;

    bool setup(const signin::GoogleConfig& c, QString* error) override
    {
        calls << QStringLiteral("setup");
        // Stored before the failure check, so a test can look at the configuration of a failed
        // setup as well.
        config = c;
        if (failSetup) {
            *error = QStringLiteral("scripted");
            return false;
        }
        // Unless held, the signal fires before setup() returns, so a listener has to be connected
        // before the call.
        answer([this] { emit setupComplete(); });
        return true;
    }
    void signInSilently() override
    {
        calls << QStringLiteral("signInSilently");
        result();
    }
    void signIn() override
    {
        calls << QStringLiteral("signIn");
        result();
    }
    void requestToken() override
    {
        calls << QStringLiteral("requestToken");
        // Here the mode gives just two outcomes: None, Error and Cancel all end in tokenFailed.
        answer([this] {
            if (mode == Mode::Token)
                emit tokenUpdated(token);
            else
                emit tokenFailed();
        });
    }
    // Only logged: `mode` stays as it was, so a later sign-in gets the same answer until the test
    // changes it.
    void signOut() override { calls << QStringLiteral("signOut"); }

private:
    // Shared by the silent and the interactive call, so both give the same report for a mode.
    // Cancel has a fixed code and ignores errorCode.
    void result()
    {
        answer([this] {
            switch (mode) {
            case Mode::Token:
                emit signedIn();
                break;
            case Mode::None:
                emit error(SIGN_IN_REQUIRED);
                break;
            case Mode::Error:
                emit error(errorCode);
                break;
            case Mode::Cancel:
                emit error(12501);
                break;
            }
        });
    }
};

class FakeFacebook final : public signin::FacebookSignIn, public Answers {
public:
    Mode mode = Mode::None;
    QString token = QStringLiteral("fb-token");
    bool failInit = false;
    bool started = false;
    QStringList calls;

    bool init(const signin::FacebookConfig&, QString* error) override
    {
        calls << QStringLiteral("init");
        if (failInit) {
            *error = QStringLiteral("scripted");
            return false;
        }
        // Set before the answer, so a listener that asks isStarted() from within the signal gets
        // true, and so does a caller whose answer is still held.
        started = true;
        answer([this] {
            if (mode == Mode::Token)
                emit cachedTokenLoaded();
            else
                emit cachedTokenNotLoaded();
        });
        return true;
    }
    bool isStarted() const override { return started; }
    // Follows `mode` directly and not the signals: with Token set, the user counts as logged in
    // even while the answer is held.
    bool isLoggedIn() const override { return mode == Mode::Token; }
    QString accessToken() const override { return mode == Mode::Token ? token : QString(); }
    void logIn(const QStringList& permissions) override
    {
        calls << QStringLiteral("logIn:") + permissions.join(u',');
        answer([this] {
            switch (mode) {
            case Mode::Token:
                emit loginSucceeded();
                break;
            case Mode::Cancel:
                emit loginCancelled();
                break;
            // None and Error both count as a failed login here.
            default:
                emit loginFailed(QStringLiteral("scripted"));
                break;
            }
        });
    }
    void logOut() override { calls << QStringLiteral("logOut"); }
};

class FakeVk final : public signin::VkSignIn, public Answers {
public:
    Mode mode = Mode::None;
    QString tokenText = QStringLiteral("vk-token");
    QString emailText = QStringLiteral("user+1@example.test");
    bool failInit = false;
    QStringList calls;

    bool init(const QString&, bool, QString* error) override
    {
        calls << QStringLiteral("init");
        if (failInit) {
            *error = QStringLiteral("scripted");
            return false;
        }
        // Sent in all modes, with or without a user; the listener has to ask isLoggedIn() or
        // token() to tell which.
        answer([this] { emit tokenUpdated(); });
        return true;
    }
    bool isLoggedIn() const override { return mode == Mode::Token; }
    QString token() const override { return mode == Mode::Token ? tokenText : QString(); }
    QString email() const override { return mode == Mode::Token ? emailText : QString(); }
    void authorize(const QStringList& scope) override
    {
        calls << QStringLiteral("authorize:") + scope.join(u',');
        // This interface has no signal for a cancelled login, so Cancel, None and Error look the
        // same to the listener.
        answer([this] {
            if (mode == Mode::Token)
                emit tokenUpdated();
            else
                emit authorizeFailed(QStringLiteral("scripted"));
        });
    }
    void logOut() override { calls << QStringLiteral("logOut"); }
};

class FakeKit final : public signin::AccountKit, public Answers {
public:
    Mode mode = Mode::None;
    QString token = QStringLiteral("ak-token");
    bool failInit = false;
    bool echoState = true; // false: the result carries a state other than the one given
    QStringList calls;
    signin::KitLogin lastLogin;

    bool init(const QString& responseType, bool, QString* error) override
    {
        calls << QStringLiteral("init:") + responseType;
        if (failInit) {
            *error = QStringLiteral("scripted");
            return false;
        }
        answer([this] { emit started(); });
        return true;
    }
    QString accessToken() const override { return mode == Mode::Token ? token : QString(); }
    void login(const signin::KitLogin& request) override
    {
        calls << QStringLiteral("login:") + request.loginType;
        lastLogin = request;
        // Reads lastLogin when it runs, so if two logins are held, both results carry the state of
        // the second. In Mode::None the result has no token, no error and no cancelled flag.
        answer([this] {
            signin::KitResult r;
            r.state = echoState ? lastLogin.state : lastLogin.state + u'x';
            r.cancelled = mode == Mode::Cancel;
            if (mode == Mode::Error)
                r.error = QStringLiteral("scripted");
            if (mode == Mode::Token)
                r.accessToken = token;
            emit loginFinished(r);
        });
    }
    void logOut() override { calls << QStringLiteral("logOut"); }
};

// Registering raises a counter and leaves `enabled` and `id` alone; the test sets those itself.
// Tags are kept in the order sent, as "key=value".
class FakePush final : public push::PushClient {
public:
    bool enabled = false;
    QString id;
    QStringList tags;
    int registrations = 0;
    bool notificationsEnabled() const override { return enabled; }
    void registerForNotifications() override { ++registrations; }
    QString pushId() const override { return id; }
    void sendTag(const QString& key, const QString& value) override { tags << key + u'=' + value; }
};

} // namespace zb::test
