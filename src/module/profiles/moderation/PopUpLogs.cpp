/*
 * Fetches a user's activity log page by page and turns it into rich text lines for the skin. Once
 * the skin is ready and a user is set, start asks for page 0 and, for an admin, the account data
 * as well. Each page goes through askPage, which has the named users loaded first, and then
 * render, which appends the lines and signals the change. The services hooks are shared by all
 * popups and stand in for the real calls where they are set. Replies can arrive after the popup is
 * gone, so the callbacks check a weak pointer before touching it.
 */
#include "module/profiles/moderation/PopUpLogs.h"

#include "module/core/ModuleState.h"
#include "module/lang/Str.h"
#include "module/profiles/moderation/ActivityLog.h"
#include "module/session/FMSRequest.h"
#include "module/session/ServerMessages.h"
#include "module/session/side/LoggerClient.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/Hooks.h"
#include "module/utils/JSONAPI.h"

#include <QDateTime>
#include <QLocale>

namespace lumo {

namespace {

// The static inside the function is built on first use, so it does not depend on the order in
// which globals are set up.
PopUpLogs::Services& services()
{
    static PopUpLogs::Services s;
    return s;
}

const ModuleReset resetLogs(ResetOrder::Moderation, [] { services() = {}; });

ActivityLog::Texts texts()
{
    ActivityLog::Texts t;
    t.text = [](const QString& key) -> std::optional<QString> {
        const QString s = Str::getBase(key);
        // An empty text counts as missing, which makes ActivityLog show the key instead.
        return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
    };
    t.count = [](qint64 n) {
        // A hook that yields no value falls back to the plain digits; without a hook the locale
        // groups them.
        if (services().count)
            return runHook(services().count, n).value_or(QString::number(n));
        return QLocale().toString(n);
    };
    t.time = [](qint64 seconds) {
        return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(
            QStringLiteral("dd.MM.yy HH:mm"));
    };
    return t;
}

} // namespace

void PopUpLogs::installServices(Services s)
{
    services() = std::move(s);
}

PopUpLogs::PopUpLogs(QQuickItem* parent) : PopUpSkinnable(parent)
{
    setScreenNameP(QStringLiteral("logs"));
    setImplicitWidth(WIDTH);
    setImplicitHeight(HEIGHT);
    setCurrentState(LOADING);
}

// The callbacks hold only weak pointers to m_alive, so they expire when this member is destroyed
// with the popup.
PopUpLogs::~PopUpLogs()
{
    *m_alive = false;
}

QString PopUpLogs::userName() const
{
    return m_user ? m_user->name() : QString();
}

void PopUpLogs::skinReady()
{
    PopUpSkinnable::skinReady();
    // Keeps a repeated call from building the content twice; start has its own guard.
    if (!m_content)
        m_content = makeContent(QUrl(QStringLiteral("qrc:/Lumo/Profiles/skins/PopUpLogsSkin.qml")));
    start();
}

void PopUpLogs::start()
{
    // Without a user this returns before m_started is set, so a call after setUser can still begin
    // the loading.
    if (m_started || !m_user)
        return;
    m_started = true;
    if (My::admin()) {
        const std::weak_ptr<bool> alive = m_alive;
        const auto done = [this, alive](const QVariant& reply) {
            if (alive.expired())
                return;
            const QVariantMap data = reply.toMap();
            m_email = data.value(QStringLiteral("email")).toString();
            m_fio = data.value(QStringLiteral("fio")).toString();
            emit accountChanged();
        };
        if (services().accountData)
            runHook(services().accountData, m_user->iid(), FMSRequest::session(), done);
        else
            JSONAPI::GET(QStringLiteral("get_user_account_data"), done,
                         QVariantMap{{QStringLiteral("user_id"), m_user->iid()},
                                     {QStringLiteral("sid"), FMSRequest::session()}});
    }
    // Does not wait for the account data; the two replies may come in either order.
    askPage(0);
}

void PopUpLogs::askPage(int page)
{
    const std::weak_ptr<bool> alive = m_alive;
    auto done = [this, alive, page](Page lines) {
        if (alive.expired())
            return;
        // Only a missing page ends the log. On page 0 the popup switches to its no-logs state; on
        // a later one the lines stay and just the more button goes.
        if (!lines) {
            if (page == 0) {
                setCurrentState(NO_LOGS);
            } else {
                m_more = false;
                emit linesChanged();
            }
            return;
        }
        // Moves on only when a page has arrived, so after a missing page it still names the last
        // good one.
        m_lastPage = page;
        const QStringList got = *lines;
        // Rendering waits for the users because toHtml writes their names into the finished
        // string, which is not updated later. The lines are captured by value to outlive this
        // callback, and the popup is checked again since loading may take time.
        auto rendered = [this, alive, got] {
            if (!alive.expired())
                render(got);
        };
        const QStringList ids = ActivityLog::userIds(got);
        if (services().loadUsers) {
            runHook(services().loadUsers, ids, rendered);
        } else if (ids.isEmpty()) {
            rendered();
        } else {
            UserLoader::loadUsers(ids, [rendered](const auto&) { rendered(); });
        }
    };
    if (services().getLogs)
        runHook(services().getLogs, std::move(done), m_user->iid(), page);
    else
        LoggerClient::getLogs(std::move(done), m_user->iid(), page);
}

void PopUpLogs::render(const QStringList& page)
{
    m_more = false;
    const ActivityLog::Texts t = texts();
    const auto name = [](const QString& uid) {
        const UserPtr u = PoolUsers::pooled(uid);
        return u ? u->name() : QString();
    };
    // Each page is added from its last line to its first: pages [a, b] and [c, d] give b, a, d, c.
    for (qsizetype i = page.size() - 1; i >= 0; --i) {
        if (page.at(i).isEmpty())
            continue;
        const ActivityLine line = ActivityLog::parse(page.at(i), t);
        // Lines that do not start with ten digits are dropped silently.
        if (!line.valid)
            continue;
        m_lines.append(ActivityLog::toHtml(line, name, &ServerMessages::giftPicture));
    }
    setCurrentState(My::admin() ? ADMIN : NORMAL);
    m_more = true;
    emit linesChanged();
}

QString PopUpLogs::str(const QString& key)
{
    return Str::getBase(key);
}

void PopUpLogs::moreClicked()
{
    if (m_more)
        askPage(m_lastPage + 1);
}

void PopUpLogs::linkActivated(const QString& link)
{
    if (link.startsWith(u"card:")) {
        bool ok = false;
        // Skips the five characters of the prefix: "card:12" opens card 12. A card type that is
        // not a whole number is ignored, while a gift id is passed on as text.
        const int card = link.mid(5).toInt(&ok);
        if (ok)
            runHook(services().openCard, card);
    } else if (link.startsWith(u"gift:")) {
        runHook(services().openGift, link.mid(5));
    }
}

} // namespace lumo
