// A host that owns the event types loads the module library and starts it: "showApp" reaches
// the host as the host's own Event class, also when the string bundles cannot be fetched.
#include "events/Event.h"
#include "events/EventTypes.h"
#include "platform/config/Deployment.h"

#include <QJsonObject>
#include <QLibrary>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Entry = QQuickItem* (*)(const QVariantMap*, QQuickItem*);

TEST(ModuleEntry, StartsFromTheLoadedLibraryAndSaysShowApp)
{
    // A locale host that refuses at once: the start goes on without bundles.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    zb::config::setDeployment(
        QJsonObject{{u"hosts"_s, QJsonObject{{u"locale"_s, u"127.0.0.1:%1"_s.arg(port)}}}});

    QLibrary library(QStringLiteral(ZB_ENTRY_MODULE));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    auto entry = reinterpret_cast<Entry>(library.resolve("zembrio_module_start"));
    ASSERT_NE(entry, nullptr);

    QQuickWindow window;
    window.resize(800, 600);
    QQuickItem* container = window.contentItem();
    QStringList seen;
    zb::events::addListener(
        container, QString(zb::events::SHOW_APP), container, [&seen](zb::events::Event& e) {
            seen << e.type() + (e.metaObject() == &zb::events::Event::staticMetaObject
                                    ? u" host"_s
                                    : u" copy"_s);
        });
    const QVariantMap params{{u"lang"_s, u"en"_s}, {u"mode"_s, u"gp"_s}};
    QQuickItem* root = entry(&params, container);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parentItem(), container);
    EXPECT_TRUE(QTest::qWaitFor([&seen] { return !seen.isEmpty(); }, 30000));
    EXPECT_EQ(seen, QStringList{u"showApp host"_s});
    delete root;
}

} // namespace
