#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QVariantMap>

namespace zb::launcher::services {

// Routes push notifications: held back until the module's first "authApp", then handed to
// it in arrival order; a notification naming one of the maker's other apps opens that app's
// store page instead.
class PushRouter {
public:
    struct Hooks {
        std::function<bool()> moduleLoaded;
        std::function<void(const QVariantMap& record)> deliver; // "notification" on the module
        std::function<void(const QString& url)> openExternal;
        std::function<void(const QString& referrer)> setReferrer; // of the sign-in manager
        // The analytics click of every push that reaches the launcher, with its record's type.
        std::function<void(const QString& type)> trackClick;
    };

    // Query text of the push campaign, as the sign-in's referrer and the store pages carry it.
    static inline const QString kReferrer = QStringLiteral("utm_source=lumo&utm_medium=push");
    static inline const QString kStoreReferrer =
        QStringLiteral("&referrer=utm_source%3Dlumo%26utm_medium%3Dpush");

    explicit PushRouter(Hooks hooks) : m_hooks(std::move(hooks)) {}

    void onNotificationReceived(const QVariantMap& record);
    void onAuthApp();

    bool appAuthed() const { return m_appAuthed; }
    qsizetype queued() const { return qsizetype(m_queue.size()); }

    // A push text as one plain line: no markup, no line breaks or control characters.
    static QString plainLine(const QString& text);

    // The Android store page of one of the maker's apps; empty for a code not in the table.
    static QString storePage(const QString& appCode);

private:
    void deliver(const QVariantMap& record);

    Hooks m_hooks;
    bool m_appAuthed = false;
    std::vector<QVariantMap> m_queue;
};

} // namespace zb::launcher::services
