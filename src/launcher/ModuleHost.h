#pragma once

#include "launcher/ModuleImage.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>

namespace zb::launcher {

// Loads a verified module image into the process and starts it under the container item.
class ModuleHost {
public:
    virtual ~ModuleHost() = default;
    // Starts the module; its root object on success, nullptr with `error` set otherwise.
    virtual QQuickItem* load(const ModuleImage& image, const QVariantMap& launchParameters,
                             QQuickItem* container, QString& error) = 0;
    // Destroys everything the module built under the container.
    virtual void unload() = 0;
    // False once a module's code has run here and stays mapped: only a fresh process can
    // run another one.
    virtual bool canLoad() const { return true; }
};

// The real host: the image's memory file is dlopen()ed through /proc/self/fd and started
// through `zembrio_module_start`. Code that has run stays mapped for the life of the
// process (Qt may still reference its meta-types and QML registrations), so a process runs
// at most one module: a second one must not meet the first one's types, resources or,
// worse, the dynamic loader's record of the first one under a reused descriptor number.
// That holds for the process, whichever host object loaded the first one.
class MemoryModuleHost final : public ModuleHost {
public:
    QQuickItem* load(const ModuleImage& image, const QVariantMap& launchParameters,
                     QQuickItem* container, QString& error) override;
    void unload() override;
    bool canLoad() const override;

private:
    QPointer<QQuickItem> m_root;
};

// Signature of the module's one entry.
using ModuleStart = QQuickItem* (*)(const QVariantMap* launchParameters, QQuickItem* container);
inline constexpr char kModuleEntry[] = "zembrio_module_start";

} // namespace zb::launcher
