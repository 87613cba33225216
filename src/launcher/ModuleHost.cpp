#include "launcher/ModuleHost.h"

#include <mutex>
#include <set>
#include <vector>

#include <dlfcn.h>
#include <link.h>

namespace zb::launcher {

namespace {
// What the dynamic loader holds for the life of the process. Images still mapped keep
// their descriptors open, so no later image reuses their path.
struct Mapped {
    std::mutex mutex;
    std::vector<ModuleImage> images;
    std::set<void*> handles;
};

Mapped& mapped()
{
    static Mapped m;
    return m;
}

QString dlError()
{
    const char* why = ::dlerror();
    return QString::fromLocal8Bit(why ? why : "unknown");
}

// Whether `handle` is the library just mapped from `path`, not one the loader already had.
bool isFreshLoad(void* handle, const QByteArray& path)
{
    link_map* map = nullptr;
    return !mapped().handles.contains(handle) && ::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 &&
           map && map->l_name && std::strcmp(map->l_name, path.constData()) == 0;
}

void keepMapped(const ModuleImage& image, void* handle)
{
    mapped().images.push_back(image);
    mapped().handles.insert(handle);
}
} // namespace

bool MemoryModuleHost::canLoad() const
{
    std::lock_guard lock(mapped().mutex);
    return mapped().images.empty();
}

QQuickItem* MemoryModuleHost::load(const ModuleImage& image, const QVariantMap& launchParameters,
                                   QQuickItem* container, QString& error)
{
    std::unique_lock lock(mapped().mutex);
    if (!mapped().images.empty()) {
        error = QStringLiteral(
            "a module has already run in this process; another needs a fresh process");
        return nullptr;
    }
    if (image.isEmpty()) {
        error = QStringLiteral("no module bytes");
        return nullptr;
    }
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(image.fd());
    void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = QStringLiteral("dlopen: ") + dlError();
        return nullptr;
    }
    if (!isFreshLoad(handle, path)) {
        ::dlclose(handle);
        error = QStringLiteral("the dynamic loader gave back a library it had already loaded");
        return nullptr;
    }
    auto start = reinterpret_cast<ModuleStart>(::dlsym(handle, kModuleEntry));
    if (!start) {
        // Nothing of it was called, so it can go again, unless the loader keeps it.
        ::dlclose(handle);
        if (void* kept = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
            ::dlclose(kept);
            keepMapped(image, kept);
        }
        error = QStringLiteral("the module has no entry");
        return nullptr;
    }
    keepMapped(image, handle);
    lock.unlock(); // the module's start may take its time
    QQuickItem* root = start(&launchParameters, container);
    if (!root) {
        error = QStringLiteral("the module refused to start");
        return nullptr;
    }
    m_root = root;
    return root;
}

void MemoryModuleHost::unload()
{
    delete m_root.data();
    m_root.clear();
}

} // namespace zb::launcher
