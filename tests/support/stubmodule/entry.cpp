// Stand-in for the application module until the application object exists: enough to
// prove the boundary. It reads `lang` and `mode`, says "showApp", reports the launcher's
// events it receives, and raises the module->launcher events named in LUMO_STUB_RAISE
// (comma separated, "type" or "type:argument"), e.g. "initApp,logIn:gg,updateApp".
// LUMO_STUB_RAISE_ONCE names a marker file: when it exists nothing is raised, else it is
// created first, so an update that restarts the launcher raises the list only once.

#include "events/AccountsEvent.h"
#include "events/AuthEvent.h"
#include "events/EventOpenProfile.h"
#include "events/EventTypes.h"
#include "events/NotificationEvent.h"

#include <cstdio>

#include <QFile>
#include <QPainter>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QVariantMap>

namespace {
using namespace zb::events;

void say(const QString& line)
{
    std::printf("lumo: %s\n", qPrintable(line));
    std::fflush(stdout);
}

// `forLog` hides the session: it never reaches a log, only the in-memory record tests read.
QString describe(Event& e, bool forLog = false)
{
    QString text =
        e.type() + QStringLiteral(" class=") + QString::fromLatin1(e.metaObject()->className());
    if (auto* a = qobject_cast<AccountsEvent*>(&e))
        text +=
            QStringLiteral(" session_id=") +
            (forLog ? QStringLiteral("<%1 chars>").arg(a->session_id().size()) : a->session_id()) +
            QStringLiteral(" timestamp=") + QString::number(a->timestamp(), 'f', 0) +
            QStringLiteral(" social=") + a->social();
    if (auto* p = qobject_cast<EventOpenProfile*>(&e))
        text += QStringLiteral(" url=") + p->url();
    if (auto* n = qobject_cast<NotificationEvent*>(&e))
        text += QStringLiteral(" message=") +
                n->notification().value(QStringLiteral("message")).toString();
    return text;
}

// Builds the event a test asked for; types outside the table are refused.
Event* makeEvent(const QString& type, const QString& argument)
{
    for (const EventKind& kind : kEventTable) {
        if (kind.route != Route::ModuleToLauncher || type != kind.type)
            continue;
        switch (kind.eventClass) {
        case EventClass::Auth:
            return new AuthEvent(type, argument);
        case EventClass::OpenProfile:
            return new EventOpenProfile(type, argument, 0, 0, true);
        case EventClass::Plain:
            return new Event(type, true);
        default:
            return nullptr;
        }
    }
    return nullptr;
}

bool raiseAllowed()
{
    const QString marker = qEnvironmentVariable("LUMO_STUB_RAISE_ONCE");
    if (marker.isEmpty())
        return true;
    if (QFile::exists(marker))
        return false;
    QFile f(marker);
    return f.open(QIODevice::WriteOnly);
}

// The stub's screen: a plain backdrop with what it was started with.
class StubLook : public QQuickPaintedItem {
public:
    explicit StubLook(QQuickItem* parent) : QQuickPaintedItem(parent) {}
    void paint(QPainter* p) override
    {
        p->fillRect(boundingRect(), QColor(0x2f, 0x6f, 0x4f));
        p->setPen(Qt::white);
        QFont font = p->font();
        font.setPixelSize(28);
        p->setFont(font);
        p->drawText(boundingRect(), Qt::AlignCenter, caption);
    }
    QString caption;
};

// The stub's application object: a child of the module's root, as the real one will be.
class StubApp : public QQuickItem {
public:
    StubApp(const QVariantMap& params, QQuickItem* root) : QQuickItem(root), m_root(root)
    {
        const QString lang = params.value(QStringLiteral("lang")).toString();
        const QString mode = params.value(QStringLiteral("mode")).toString();
        for (const EventKind& kind : kEventTable) {
            if (kind.route != Route::LauncherToModule)
                continue;
            addListener(root, QString(kind.type), this, [this](Event& e) { received(e); });
        }
        m_params = params;
        buildLook(lang, mode);
        QTimer::singleShot(0, this, [this, lang, mode] { start(lang, mode); });
    }
    ~StubApp() override { say(QStringLiteral("stopped")); }

private:
    void start(const QString& lang, const QString& mode)
    {
        say(QStringLiteral("showApp lang=") + lang + QStringLiteral(" mode=") + mode +
            QStringLiteral(" i=") + m_params.value(QStringLiteral("i")).toString() +
            QStringLiteral(" revision=") + m_params.value(QStringLiteral("revision")).toString() +
            QStringLiteral(" version=") + m_params.value(QStringLiteral("version")).toString());
        Event shown(QString(SHOW_APP), true);
        dispatch(this, shown);
        const QString list = qEnvironmentVariable("LUMO_STUB_RAISE");
        if (list.isEmpty() || !raiseAllowed())
            return;
        for (const QString& entry : list.split(u',', Qt::SkipEmptyParts)) {
            const qsizetype colon = entry.indexOf(u':');
            const QString type = colon < 0 ? entry : entry.left(colon);
            const QString argument = colon < 0 ? QString() : entry.mid(colon + 1);
            std::unique_ptr<Event> e(makeEvent(type, argument));
            if (!e) {
                say(QStringLiteral("cannot raise ") + type);
                continue;
            }
            say(QStringLiteral("raise ") + describe(*e));
            dispatch(this, *e);
        }
    }

    void received(Event& e)
    {
        say(QStringLiteral("received ") + describe(e, true));
        QStringList log = m_root->property("received").toStringList();
        log << describe(e);
        m_root->setProperty("received", log);
    }

    void buildLook(const QString& lang, const QString& mode)
    {
        auto* look = new StubLook(this);
        look->caption = QStringLiteral("lumo module stub\nlang %1 \u00b7 mode %2\nrevision %3")
                            .arg(lang, mode, m_params.value(QStringLiteral("revision")).toString());
        look->setSize(size());
        connect(this, &QQuickItem::widthChanged, look, [this, look] { look->setSize(size()); });
        connect(this, &QQuickItem::heightChanged, look, [this, look] { look->setSize(size()); });
    }

    QQuickItem* m_root;
    QVariantMap m_params;
};

class StubRoot : public QQuickItem {
public:
    explicit StubRoot(QQuickItem* container) : QQuickItem(container)
    {
        setSize(container->size());
        connect(container, &QQuickItem::widthChanged, this,
                [this, container] { setSize(container->size()); });
        connect(container, &QQuickItem::heightChanged, this,
                [this, container] { setSize(container->size()); });
    }
};
} // namespace

// The one entry the launcher calls after loading the module: builds the module's root
// under `container` and returns it, or nullptr when the module cannot start.
extern "C" __attribute__((visibility("default"))) QQuickItem*
zembrio_module_start(const QVariantMap* launchParameters, QQuickItem* container)
{
    if (!launchParameters || !container)
        return nullptr;
    auto* root = new StubRoot(container);
    auto* app = new StubApp(*launchParameters, root);
    app->setSize(root->size());
    QObject::connect(root, &QQuickItem::widthChanged, app,
                     [app, root] { app->setSize(root->size()); });
    QObject::connect(root, &QQuickItem::heightChanged, app,
                     [app, root] { app->setSize(root->size()); });
    return root;
}
