/*
 * Reads, replaces and deletes a module and its signature, two files in a folder named after the
 * version label. Inside a root the work goes through open directory descriptors, so the folder
 * that was checked is the one used even if its path changes meanwhile. read() tries the storage
 * directory and then the installation directory, while write() and remove() work in the storage
 * one alone. The signature is only decoded here, so the caller has to check it against the image
 * and the expected revision.
 */
#include "launcher/ModuleCache.h"

#include "launcher/Log.h"

#include <cerrno>
#include <cstring>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::launcher {

namespace {
constexpr char kModuleFile[] = "app.so";
constexpr char kSignatureFile[] = "app.so.sig";

// Owns one descriptor and closes it on every return path; -1 means none. It cannot be copied,
// since two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Must be called before another system call can overwrite errno.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

enum class Kind { Missing, File, Folder, Link, Other, Unknown };

// Reports a link as a link, not as its target. Only ENOENT counts as missing; other failures give
// Unknown, so a name that cannot be examined is not taken for an absent one.
Kind kindAt(int dir, const char* name)
{
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Kind::Missing : Kind::Unknown;
    if (S_ISLNK(st.st_mode))
        return Kind::Link;
    if (S_ISREG(st.st_mode))
        return Kind::File;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    return Kind::Other;
}

// The folder `name` inside `dir`, never through a link.
int openFolderAt(int dir, const QByteArray& name)
{
    return ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens a regular file that is no link, without blocking on a pipe or a device.
int openFileAt(int dir, const char* name, QString* why)
{
    const Kind kind = kindAt(dir, name);
    if (kind != Kind::File) {
        *why = kind == Kind::Link ? QStringLiteral("is a link")
                                  : QStringLiteral("is not a regular file");
        return -1;
    }
    // The name may have been swapped since the check above, so the open refuses links again and
    // fstat() checks the type of what was really opened.
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = fd < 0 ? errnoText() : QStringLiteral("is not a regular file");
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Asks for one byte more than allowed to tell a full file from an oversized one: with a limit of
// 4096, a file of 4096 bytes ends with done at 4096 and passes, while a longer one reaches 4097
// and fails.
bool readSmall(int fd, qint64 maxBytes, QByteArray& out)
{
    out.resize(maxBytes + 1);
    qint64 done = 0;
    while (done <= maxBytes) {
        const ssize_t n = ::read(fd, out.data() + done, size_t(maxBytes + 1 - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    out.truncate(done);
    return done <= maxBytes;
}

// Makes the folder (and what is missing above it) owner-only; the folders that already
// exist above are left as they are.
bool makeOwnFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (QFileInfo::exists(clean))
        return true;
    const QString parent = QFileInfo(clean).path();
    // The recursion ends at the first folder that exists, or at a path that is its own parent.
    if (parent != clean && !makeOwnFolders(parent))
        return false;
    // EEXIST is success, as another process may have made the folder since the check.
    return ::mkdir(QFile::encodeName(clean).constData(), 0700) == 0 || errno == EEXIST;
}

// A folder we write into must be ours and owner-only; we change the mode only of our own.
bool ownFolder(int fd, const QString& path)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_uid != ::geteuid()) {
        qCWarning(lcLauncher).noquote()
            << "refused to write into" << path << "- it belongs to another user";
        return false;
    }
    // Tests the group and other bits: 0755 & 077 gives 055, so the mode is changed, while 0700
    // gives 0 and is left.
    if ((st.st_mode & 077) != 0)
        ::fchmod(fd, 0700);
    return true;
}

// Writes a new file beside `name` and renames it over it, so a link at `name` is never
// written through; a link there is refused.
bool replaceFile(int dir, const QString& folder, const char* name,
                 const std::function<bool(int)>& fill)
{
    if (kindAt(dir, name) == Kind::Link) {
        qCWarning(lcLauncher).noquote()
            << "refused to write" << folder + u'/' + QLatin1StringView(name) << "- it is a link";
        return false;
    }
    // The random name and O_EXCL keep two writers off each other's file. It lies in the same
    // folder because a rename replaces the target in one step only within one file system.
    const QByteArray temp = QByteArray(".") + name + ".new-" +
                            QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const int fd =
        ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The data is flushed before the rename, so that after a crash the final name does not point
    // to contents that never reached the disk.
    const bool ok = fill(fd) && ::fsync(fd) == 0;
    ::close(fd);
    // On failure the temporary file is removed and whatever was at the final name stays as it was.
    if (!ok || ::renameat(dir, temp.constData(), dir, name) != 0) {
        ::unlinkat(dir, temp.constData(), 0);
        return false;
    }
    return true;
}
} // namespace

ModuleCache::ModuleCache(QString storageDir, QString installDir, QString versionLabel)
    : m_storageDir(std::move(storageDir)), m_installDir(std::move(installDir)),
      m_label(std::move(versionLabel))
{
}

QString ModuleCache::filePath(const QString& root) const
{
    return QDir(root).filePath(m_label + u'/' + QLatin1StringView(kModuleFile));
}

// The first root that holds a copy decides. A root with no label folder or no module file is
// passed over, but a copy that is there and cannot be read ends the search with an error instead
// of falling back to the next root.
ModuleCache::Entry ModuleCache::read() const
{
    Entry entry;
    const QByteArray label = QFile::encodeName(m_label);
    for (const QString& root : {m_storageDir, m_installDir}) {
        if (root.isEmpty())
            continue;
        const QString source =
            root == m_storageDir ? QStringLiteral("cache") : QStringLiteral("installation");
        const QString folderPath = QDir(root).filePath(m_label);
        // The root is the system's (or the installer's) and may itself be a link.
        Fd top(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!top.ok())
            continue;
        const Kind folderKind = kindAt(top.get(), label.constData());
        if (folderKind == Kind::Missing)
            continue;
        // Set before the checks, so that an error also tells which copy it concerns.
        entry.source = source;
        if (folderKind != Kind::Folder) {
            entry.error =
                folderPath + (folderKind == Kind::Link ? QStringLiteral(" is a link")
                                                       : QStringLiteral(" is not a folder"));
            return entry;
        }
        Fd folder(openFolderAt(top.get(), label));
        if (!folder.ok()) {
            entry.error = folderPath + QStringLiteral(": ") + errnoText();
            return entry;
        }
        if (kindAt(folder.get(), kModuleFile) == Kind::Missing) {
            // A folder without a module counts as no copy, so the source is emptied again; after
            // the last root the entry then comes back blank.
            entry.source.clear();
            continue;
        }
        QString why;
        Fd module(openFileAt(folder.get(), kModuleFile, &why));
        if (!module.ok()) {
            entry.error = filePath(root) + u' ' + why;
            return entry;
        }
        entry.image = ModuleImage::fromFile(module.get(), kMaxModuleBytes, &why);
        if (entry.image.isEmpty()) {
            entry.error = filePath(root) + QStringLiteral(": ") +
                          (why.isEmpty() ? QStringLiteral("empty") : why);
            return entry;
        }
        // A missing, unreadable or oversized signature is no error here: the image is returned
        // with an empty signature. Otherwise the last line is decoded, so "rev\nBASE64\n" is
        // trimmed and yields "BASE64".
        Fd signature(openFileAt(folder.get(), kSignatureFile, &why));
        QByteArray text;
        // The revision line above the signature is only a note: the bytes are checked
        // against the revision the caller expects.
        if (signature.ok() && readSmall(signature.get(), kMaxSignatureBytes, text))
            entry.signature = QByteArray::fromBase64(text.trimmed().split('\n').last().trimmed());
        return entry;
    }
    return entry;
}

// Each failure puts its reason into *error, which must not be null.
bool ModuleCache::write(const ModuleImage& image, const QString& revision,
                        const QByteArray& signature, QString* error) const
{
    const QString folderPath = QDir(m_storageDir).filePath(m_label);
    const QByteArray label = QFile::encodeName(m_label);
    if (!makeOwnFolders(m_storageDir)) {
        *error = QStringLiteral("cannot make ") + m_storageDir + QStringLiteral(": ") + errnoText();
        return false;
    }
    Fd top(::open(QFile::encodeName(m_storageDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.ok()) {
        *error = m_storageDir + QStringLiteral(": ") + errnoText();
        return false;
    }
    // EEXIST also comes back when the name is a file or a link, which is why the kind is checked
    // next.
    if (::mkdirat(top.get(), label.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot make ") + folderPath + QStringLiteral(": ") + errnoText();
        return false;
    }
    const Kind kind = kindAt(top.get(), label.constData());
    if (kind != Kind::Folder) {
        *error = folderPath + (kind == Kind::Link ? QStringLiteral(" is a link")
                                                  : QStringLiteral(" is not a folder"));
        qCWarning(lcLauncher).noquote() << "refused to write the module cache:" << *error;
        return false;
    }
    Fd folder(openFolderAt(top.get(), label));
    if (!folder.ok() || !ownFolder(folder.get(), folderPath)) {
        *error = folderPath + QStringLiteral(" cannot be used");
        return false;
    }
    // read() depends on the signature being the last line of this text.
    const QByteArray sigText = revision.toUtf8() + '\n' + signature.toBase64() + '\n';
    // The signature is put in place first, and the module is not touched if that fails.
    const bool ok = replaceFile(folder.get(), folderPath, kSignatureFile,
                                [&](int fd) {
                                    // A short write counts as a failure, which makes replaceFile()
                                    // drop the temporary file.
                                    return ::write(fd, sigText.constData(),
                                                   size_t(sigText.size())) == sigText.size();
                                }) &&
                    replaceFile(folder.get(), folderPath, kModuleFile,
                                [&](int fd) { return image.writeTo(fd); });
    if (!ok) {
        *error = QStringLiteral("cannot write into ") + folderPath;
        return false;
    }
    ::fsync(folder.get());
    return true;
}

// Having nothing to delete is not an error, so an empty or absent storage directory or label
// folder ends the call quietly. The label folder itself stays; without its module file, read()
// moves on to the installation directory.
void ModuleCache::remove() const
{
    if (m_storageDir.isEmpty())
        return;
    Fd top(::open(QFile::encodeName(m_storageDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.ok())
        return;
    const QByteArray label = QFile::encodeName(m_label);
    const Kind kind = kindAt(top.get(), label.constData());
    if (kind == Kind::Missing)
        return;
    if (kind != Kind::Folder) {
        qCWarning(lcLauncher).noquote()
            << "left" << QDir(m_storageDir).filePath(m_label) << "alone: it"
            << (kind == Kind::Link ? "is a link" : "is not a folder");
        return;
    }
    Fd folder(openFolderAt(top.get(), label));
    if (!folder.ok())
        return;
    // A link is removed itself, never what it points to.
    ::unlinkat(folder.get(), kModuleFile, 0);
    ::unlinkat(folder.get(), kSignatureFile, 0);
}

} // namespace zb::launcher
