// A module whose entry leaves its mark, on the container and on stdout, and refuses to
// start. A host that ran it once must never run it again in place of another module.
#include <cstdio>

#include <QQuickItem>
#include <QStringList>
#include <QVariantMap>

extern "C" __attribute__((visibility("default"))) QQuickItem*
zembrio_module_start(const QVariantMap*, QQuickItem* container)
{
    std::printf("mark: %s refused\n", ZB_MARK);
    std::fflush(stdout);
    if (container)
        container->setProperty("marks", container->property("marks").toStringList()
                                            << QStringLiteral(ZB_MARK));
    return nullptr;
}
