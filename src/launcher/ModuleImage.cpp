/*
 * Builds sealed in-memory files of module bytes and reads them back through a shared descriptor.
 * Bytes come from a buffer, an open file or chunk by chunk through Builder; each path fills a
 * fresh memory file and hands it to seal(), which freezes it and wraps it in a reference-counted
 * File. Readers map the file or pass explicit offsets, so copies of an image do not disturb each
 * other's position. A failure while building gives a default image, with the reason in the
 * optional error string.
 */
#include "launcher/ModuleImage.h"

#include "launcher/ModuleSignature.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::launcher {

// Owns the descriptor: it closes when the last image sharing it goes, so a number taken from fd()
// must not outlive that image.
struct ModuleImage::File {
    int fd = -1;
    qint64 size = 0;
    ~File()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {
// Reads errno at the moment of the call, so callers build the text before close(), which may
// overwrite it.
QString systemError(const char* what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Without MFD_ALLOW_SEALING the later F_ADD_SEALS would be refused; MFD_CLOEXEC keeps the
// descriptor from leaking through an exec, such as a process restart.
int newMemoryFile()
{
    return ::memfd_create("lumo", MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

// write() may take less than asked, so the loop resumes at `done`. On failure part of the data may
// already be in the file, so callers close it rather than go on.
bool writeAll(int fd, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace

// Takes over `fd`: closed here on failure, by File afterwards, so a caller must not close it
// again. All writing must be finished first.
ModuleImage ModuleImage::seal(int fd, qint64 size, QString* error)
{
    // Nothing, not even this process, can change the bytes once they are sealed.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        setError(error, systemError("sealing the module"));
        ::close(fd);
        return {};
    }
    auto file = std::make_shared<File>();
    file->fd = fd;
    file->size = size;
    ModuleImage image;
    image.m_file = std::move(file);
    return image;
}

ModuleImage ModuleImage::fromBytes(QByteArrayView bytes, QString* error)
{
    const int fd = newMemoryFile();
    if (fd < 0) {
        setError(error, systemError("memfd_create"));
        return {};
    }
    if (!writeAll(fd, bytes.data(), bytes.size())) {
        setError(error, systemError("writing the module into memory"));
        ::close(fd);
        return {};
    }
    return seal(fd, bytes.size(), error);
}

// `source` stays the caller's to close; only the new memory file is closed on the error paths.
ModuleImage ModuleImage::fromFile(int source, qint64 maxBytes, QString* error)
{
    struct stat st {};
    if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, QStringLiteral("not a regular file"));
        return {};
    }
    if (st.st_size > maxBytes) {
        setError(error, QStringLiteral("larger than %1 bytes").arg(maxBytes));
        return {};
    }
    const int fd = newMemoryFile();
    if (fd < 0) {
        setError(error, systemError("memfd_create"));
        return {};
    }
    // Copied inside the kernel: the bytes never pass through a buffer of ours.
    off_t offset = 0;
    // sendfile() reads at `offset` and advances it, leaving the source's own file position alone,
    // so copying starts at byte 0 wherever `source` stood.
    while (offset < st.st_size) {
        const ssize_t n = ::sendfile(fd, source, &offset, size_t(st.st_size - offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            setError(error, n < 0 ? systemError("reading the module")
                                  : QStringLiteral("the file shrank while read"));
            ::close(fd);
            return {};
        }
    }
    return seal(fd, st.st_size, error);
}

// A constructor cannot return the failure, so it is kept in m_error: append() then returns false
// and finish() hands the text out.
ModuleImage::Builder::Builder(qint64 maxBytes) : m_fd(newMemoryFile()), m_max(maxBytes)
{
    if (m_fd < 0)
        m_error = systemError("memfd_create");
}

ModuleImage::Builder::~Builder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ModuleImage::Builder::append(QByteArrayView chunk)
{
    if (m_fd < 0)
        return false;
    // Checked before writing: with a limit of 10 and 8 bytes held, a chunk of 2 fits and one of 3
    // fails. Setting m_fd to -1 makes the failure final for later calls.
    if (m_size + chunk.size() > m_max) {
        m_error = QStringLiteral("larger than %1 bytes").arg(m_max);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    if (!writeAll(m_fd, chunk.data(), chunk.size())) {
        m_error = systemError("writing the module into memory");
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_size += chunk.size();
    return true;
}

ModuleImage ModuleImage::Builder::finish(QString* error)
{
    if (m_fd < 0) {
        setError(error, m_error);
        return {};
    }
    // Ownership moves to seal(), so m_fd is cleared first; otherwise the destructor would close
    // the same number a second time.
    const int fd = m_fd;
    m_fd = -1;
    return seal(fd, m_size, error);
}

qint64 ModuleImage::size() const
{
    return m_file ? m_file->size : 0;
}

int ModuleImage::fd() const
{
    return m_file ? m_file->fd : -1;
}

bool ModuleImage::verify(const QByteArray& publicKey, const QString& revision,
                         const QByteArray& signature) const
{
    // mmap() refuses a zero length, and an image without bytes has nothing to check.
    if (isEmpty())
        return false;
    // Ed25519 reads its message whole. Rather than copy the bytes behind the prefix, the
    // prefix goes on an anonymous page that ends where the memory file is mapped.
    const QByteArray prefix = moduleMessagePrefix(revision);
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    // Rounds the prefix up to whole pages, since MAP_FIXED needs a page-aligned address. A 14-byte
    // prefix with 4096-byte pages gives head 4096, so the prefix starts at base + 4082 and ends
    // right at `start`.
    const size_t head = (size_t(prefix.size()) + page - 1) / page * page;
    const size_t total = head + size_t(size());
    void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return false;
    char* const start = static_cast<char*>(base) + head;
    // MAP_FIXED replaces whatever is mapped at `start`; the range was reserved by the first
    // mmap(), so only our own pages are replaced.
    bool ok =
        ::mmap(start, size_t(size()), PROT_READ, MAP_SHARED | MAP_FIXED, fd(), 0) != MAP_FAILED;
    if (ok) {
        std::memcpy(start - prefix.size(), prefix.constData(), size_t(prefix.size()));
        ok = verifySignedMessage(
            publicKey, QByteArrayView(start - prefix.size(), prefix.size() + size()), signature);
    }
    ::munmap(base, total);
    return ok;
}

// On failure `target` may already hold part of the bytes; the caller has to discard them.
bool ModuleImage::writeTo(int target) const
{
    off_t offset = 0;
    while (offset < size()) {
        const ssize_t n = ::sendfile(target, fd(), &offset, size_t(size() - offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
    }
    return true;
}

QByteArray ModuleImage::readAll() const
{
    QByteArray out(size(), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size()) {
        // pread() takes its own offset, because the descriptor's position is shared by all copies
        // and was left at the end by the writing.
        const ssize_t n = ::pread(fd(), out.data() + done, size_t(size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        done += n;
    }
    return out;
}

} // namespace zb::launcher
