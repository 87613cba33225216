// Loads the real module from bytes the way the launcher does. This program carries the
// event types itself and exports them, as the launcher does, so the module binds to them.

#include "launcher/ModuleHost.h"

#include "events/AccountsEvent.h"
#include "events/AuthEvent.h"
#include "events/EventOpenProfile.h"
#include "events/EventTypes.h"

#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zb::launcher {
namespace {

using namespace events;

// EXPECT is used because ASSERT needs a function returning void. A file that cannot be opened
// therefore fails the test but still yields an image, made of no bytes.
ModuleImage imageOf(const char* path)
{
    QFile f(QString::fromLocal8Bit(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return ModuleImage::fromBytes(f.readAll());
}

ModuleImage realModule()
{
    return imageOf(ZB_LUMO_PATH);
}

// What is kept of an event after its dispatch: copies of the texts, and the address of its
// meta-object, which is compared by identity.
struct Raised {
    QString type;
    const QMetaObject* metaObject;
    QString detail;
};

// Gives each test a host item with a container inside it, the place a module's root is loaded
// into. Events raised by the module bubble from its root through the container to the host, where
// listenOnHost() records them. The module host is declared after the items, so it is destroyed
// before them.
class ModuleHostTest : public ::testing::Test {
protected:
    QVariantMap params{{QStringLiteral("i"), QStringLiteral("lumo_1")},
                       {QStringLiteral("mode"), QStringLiteral("gp")},
                       {QStringLiteral("store"), QString()},
                       {QStringLiteral("revision"), QStringLiteral("8")},
                       {QStringLiteral("version"), QStringLiteral("0.1.0")},
                       {QStringLiteral("lang"), QStringLiteral("ar")}};
    QQuickItem host;
    QQuickItem* container = new QQuickItem(&host);
    MemoryModuleHost modules;
    std::vector<Raised> raised;

    void listenOnHost()
    {
        // The listeners come from the event table, so a new event routed from module to launcher
        // is heard without a change here.
        for (const EventKind& k : kEventTable) {
            if (k.route != Route::ModuleToLauncher)
                continue;
            addListener(&host, QString(k.type), &host, [this](Event& e) {
                QString detail;
                // Only these two classes carry a field worth recording; for other events the
                // detail stays empty.
                if (auto* a = qobject_cast<AuthEvent*>(&e))
                    detail = a->social();
                if (auto* p = qobject_cast<EventOpenProfile*>(&e))
                    detail = p->url();
                raised.push_back({e.type(), e.metaObject(), detail});
            });
        }
    }
};

TEST_F(ModuleHostTest, EveryModuleEventArrivesAsTheLaunchersOwnType)
{
    // The variable tells the module which events to raise, with an argument after the colon. It
    // and the listeners must be in place before the load, or events raised during the start would
    // be missed.
    qputenv("LUMO_STUB_RAISE",
            "initApp,authApp,logIn:gg,logOut,update,openProfile:https://example.org/p,"
            "closeProfile,updateApp");
    listenOnHost();
    QString error;
    QQuickItem* root = modules.load(realModule(), params, container, error);
    ASSERT_NE(root, nullptr) << qPrintable(error);
    EXPECT_EQ(root->parentItem(), container);
    // Lets work the module left to the event loop run before the record is compared.
    QCoreApplication::processEvents();

    // Nine events are expected for the eight requested, because the module raises showApp by
    // itself first.
    const std::vector<std::pair<QString, const QMetaObject*>> expected{
        {QStringLiteral("showApp"), &Event::staticMetaObject},
        {QStringLiteral("initApp"), &Event::staticMetaObject},
        {QStringLiteral("authApp"), &Event::staticMetaObject},
        {QStringLiteral("logIn"), &AuthEvent::staticMetaObject},
        {QStringLiteral("logOut"), &AuthEvent::staticMetaObject},
        {QStringLiteral("update"), &AuthEvent::staticMetaObject},
        {QStringLiteral("openProfile"), &EventOpenProfile::staticMetaObject},
        {QStringLiteral("closeProfile"), &EventOpenProfile::staticMetaObject},
        {QStringLiteral("updateApp"), &Event::staticMetaObject}};
    // Must stop the test on a mismatch, as the loop indexes both lists.
    ASSERT_EQ(raised.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(qPrintable(expected[i].first));
        EXPECT_EQ(raised[i].type, expected[i].first);
        // The addresses are compared, not the class names: a module carrying its own copy of a
        // type would have the same name but another address, and qobject_cast would fail across
        // the two.
        EXPECT_EQ(raised[i].metaObject, expected[i].second) << "one meta-object for both programs";
    }
    // Entries 3 and 6 are logIn and openProfile, whose details are the arguments given in the
    // variable.
    EXPECT_EQ(raised[3].detail, u"gg");
    EXPECT_EQ(raised[6].detail, u"https://example.org/p");
}

TEST_F(ModuleHostTest, LauncherEventsReachTheModuleWithTheirFields)
{
    // The environment belongs to the process, so a value set by another test would still be there.
    qunsetenv("LUMO_STUB_RAISE");
    QString error;
    QQuickItem* root = modules.load(realModule(), params, container, error);
    ASSERT_NE(root, nullptr) << qPrintable(error);
    AccountsEvent ok(AccountsEvent::ON_AUTH_SUCCESS, QStringLiteral("sess-9"), 1700000000,
                     QStringLiteral("fb"));
    dispatch(root, ok);
    Event deactivate(QString(ON_DEACTIVATE), true);
    dispatch(root, deactivate);
    // The module could read the fields only because its cast to AccountsEvent succeeded.
    EXPECT_EQ(root->property("received").toStringList(),
              (QStringList{
                  QStringLiteral("onAuthSuccess class=zb::events::AccountsEvent session_id=sess-9 "
                                 "timestamp=1700000000 social=fb"),
                  QStringLiteral("onDeactivate class=zb::events::Event")}));
    // Unloading must also take the module's root out of the container.
    modules.unload();
    EXPECT_TRUE(container->childItems().isEmpty());
}

TEST_F(ModuleHostTest, BytesThatAreNotAModuleAreRefused)
{
    // (A cut-off library may still map and start: only the signature check stops that.)
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("not a library"), QByteArray(4096, '\x7f')}) {
        // Declared anew for each input, so a text left from the previous one cannot satisfy the
        // check below.
        QString error;
        EXPECT_EQ(modules.load(ModuleImage::fromBytes(bytes), params, container, error), nullptr);
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(container->childItems().isEmpty());
}

TEST_F(ModuleHostTest, LibraryWithoutTheEntryIsRefused)
{
    QString error;
    // Here no module code has been entered, which is why the host may go on to load another
    // module. After an entry has run, as in the test with the refusing module, it may not.
    EXPECT_EQ(modules.load(imageOf(ZB_NO_ENTRY_PATH), params, container, error), nullptr);
    EXPECT_EQ(error, u"the module has no entry");
    EXPECT_TRUE(container->childItems().isEmpty());
    // The host is still good for a real module afterwards.
    EXPECT_NE(modules.load(realModule(), params, container, error), nullptr) << qPrintable(error);
    modules.unload();
}

// The descriptor number of a first module's file comes free again, and the dynamic loader
// knows a library by its path: a second module must not get the first one's code.
TEST_F(ModuleHostTest, AModuleThatRanNeverRunsInPlaceOfTheNext)
{
    QString error;
    EXPECT_EQ(modules.load(imageOf(ZB_REFUSES_PATH), params, container, error), nullptr);
    EXPECT_EQ(error, u"the module refused to start");
    EXPECT_FALSE(modules.canLoad())
        << "its code stays mapped, so the next module needs a fresh process";

    ModuleImage next = realModule();
    // The first error text does not contain the words looked for below, so a stale value in the
    // reused string would be noticed.
    EXPECT_EQ(modules.load(next, params, container, error), nullptr);
    EXPECT_TRUE(error.contains(u"fresh process")) << qPrintable(error);
    // The refusing entry appends its mark to this property on each run, so a second run would
    // leave two marks.
    EXPECT_EQ(container->property("marks").toStringList(), QStringList{QStringLiteral("refuser")})
        << "the first module's entry ran again";
    EXPECT_TRUE(container->childItems().isEmpty());
}

TEST_F(ModuleHostTest, TheImageIsSealedOnceMade)
{
    // The literal is split because the E of "ELF" is a hex digit and would be read as part of the
    // \x7f escape.
    const QByteArray bytes("\x7f"
                           "ELF sealed bytes");
    ModuleImage image = ModuleImage::fromBytes(bytes);
    ASSERT_EQ(image.size(), bytes.size());
    // Both ways of changing the file, writing and shortening, must fail, and the contents must
    // read back unchanged.
    EXPECT_LT(::write(image.fd(), "x", 1), 0) << "the bytes can still be changed after the check";
    EXPECT_EQ(::ftruncate(image.fd(), 0), -1);
    EXPECT_EQ(image.readAll(), bytes);
}

} // namespace
} // namespace zb::launcher
