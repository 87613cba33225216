#pragma once

#include "module/ui/PopUp.h"

#include <functional>
#include <memory>
#include <optional>

#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class User;
using UserPtr = std::shared_ptr<User>;

// One user's activity log, newest first, a page at a time, with a more button until a page
// comes back empty. A moderator also sees the account's e-mail and full name.
class PopUpLogs : public PopUpSkinnable {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)
    Q_PROPERTY(bool moreShown READ moreShown NOTIFY linesChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    Q_PROPERTY(QString fio READ fio NOTIFY accountChanged)
    Q_PROPERTY(QString userName READ userName CONSTANT)
public:
    static inline const QString LOADING = QStringLiteral("loading");
    static inline const QString NORMAL = QStringLiteral("normal");
    static inline const QString ADMIN = QStringLiteral("admin");
    static inline const QString NO_LOGS = QStringLiteral("no_logs");
    static constexpr int WIDTH = 520;
    static constexpr int HEIGHT = 600;

    using Page = std::optional<QStringList>;
    // The log service, the side API and the profile loader; unset ones are the real ones.
    struct Services {
        std::function<void(std::function<void(Page)> done, const QString& uid, int page)> getLogs;
        std::function<void(const QString& uid, const QString& session,
                           std::function<void(const QVariant& reply)> done)>
            accountData;
        std::function<void(const QStringList& ids, std::function<void()> done)> loadUsers;
        std::function<void(int card)> openCard;
        std::function<void(const QString& gift)> openGift;
        std::function<QString(qint64 n)> count; // the shared number format
    };
    static void installServices(Services services);

    explicit PopUpLogs(QQuickItem* parent = nullptr);
    ~PopUpLogs() override;

    const UserPtr& user() const { return m_user; }
    void setUser(UserPtr user) { m_user = std::move(user); }
    // Asks for the account data (moderators) and page 0; the skin's arrival does it once.
    void start();

    const QStringList& lines() const { return m_lines; }
    bool moreShown() const { return m_more; }
    QString email() const { return m_email; }
    QString fio() const { return m_fio; }
    QString userName() const;
    int lastPage() const { return m_lastPage; }

    Q_INVOKABLE void moreClicked();
    Q_INVOKABLE static QString str(const QString& key);
    Q_INVOKABLE void linkActivated(const QString& link);

signals:
    void linesChanged();
    void accountChanged();

protected:
    void skinReady() override;

private:
    void askPage(int page);
    void render(const QStringList& page);

    UserPtr m_user;
    QStringList m_lines;
    bool m_more = false;
    bool m_started = false;
    int m_lastPage = -1;
    QString m_email, m_fio;
    QQuickItem* m_content = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace lumo
