#include "launcher/ModuleHost.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zb::launcher {

namespace {
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace

QQuickItem* MemoryModuleHost::load(const QByteArray& bytes, const QVariantMap& launchParameters,
                                   QQuickItem* container, QString& error)
{
    if (bytes.isEmpty()) {
        error = QStringLiteral("no module bytes");
        return nullptr;
    }
    const int fd = ::memfd_create("lumo", MFD_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("memfd_create: ") + QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    if (!writeAll(fd, bytes)) {
        error = QStringLiteral("writing the module into memory failed");
        ::close(fd);
        return nullptr;
    }
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
    void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd); // the mapping outlives the descriptor
    if (!handle) {
        const char* why = ::dlerror();
        error = QStringLiteral("dlopen: ") + QString::fromLocal8Bit(why ? why : "unknown");
        return nullptr;
    }
    auto start = reinterpret_cast<ModuleStart>(::dlsym(handle, kModuleEntry));
    if (!start) {
        ::dlclose(handle); // nothing of it has run, so it can go again
        error = QStringLiteral("the module has no entry");
        return nullptr;
    }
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
