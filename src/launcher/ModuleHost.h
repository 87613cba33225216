#pragma once

#include <QByteArray>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>

namespace zb::launcher {

// Loads module bytes into the process and starts them under the container item.
class ModuleHost {
public:
    virtual ~ModuleHost() = default;
    // Starts the module; its root object on success, nullptr with `error` set otherwise.
    virtual QQuickItem* load(const QByteArray& bytes, const QVariantMap& launchParameters,
                             QQuickItem* container, QString& error) = 0;
    // Destroys everything the module built under the container.
    virtual void unload() = 0;
};

// The real host: the bytes go into an anonymous memory file and are dlopen()ed from there,
// then started through `zembrio_module_start`. The code stays mapped for the life of the
// process: an update restarts the process instead of unmapping code that Qt may still
// reference (meta-types, QML registrations).
class MemoryModuleHost final : public ModuleHost {
public:
    QQuickItem* load(const QByteArray& bytes, const QVariantMap& launchParameters,
                     QQuickItem* container, QString& error) override;
    void unload() override;

private:
    QPointer<QQuickItem> m_root;
};

// Signature of the module's one entry.
using ModuleStart = QQuickItem* (*)(const QVariantMap* launchParameters, QQuickItem* container);
inline constexpr char kModuleEntry[] = "zembrio_module_start";

} // namespace zb::launcher
