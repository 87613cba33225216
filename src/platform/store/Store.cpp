/*
 * Keeps named maps of values on disk, one file per store, and shares one Store object per path
 * within the process. Each access takes the store's mutex and compares the file's stamp with the
 * last one seen, reloading through the codec if they differ. A change is made on a copy, which is
 * written to a new file that replaces the old one, and only then becomes the state in memory. A
 * file that cannot be used is renamed aside if possible, and the store goes on empty.
 */
#include "platform/store/Store.h"

#include <cerrno>
#include <map>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStore, "zb.store")

namespace zb::store {
namespace {

// Longer encodings are replaced by a digest, keeping every file name under NAME_MAX.
constexpr int MAX_ENCODED = 200;

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

// Holds weak pointers, so a store lives only as long as somebody uses it. An expired entry stays
// and is filled again by the next open(). Access needs registryMutex().
std::map<QString, std::weak_ptr<Store>>& registry()
{
    static std::map<QString, std::weak_ptr<Store>> r;
    return r;
}

QString storesDir()
{
    return dataDir() + QStringLiteral("/stores");
}

// Folders the client makes in its data folder are owner-only; the folders above that
// exist already are left as they are.
bool makeOwnFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (QFileInfo::exists(clean))
        return true;
    const QString parent = QFileInfo(clean).path();
    // Climbs to the nearest folder that exists, then creates downwards as the calls return: with
    // only /a present, /a/b/c makes /a/b first. At the root the parent equals the path, which ends
    // the climb.
    if (parent != clean && !makeOwnFolders(parent))
        return false;
    // EEXIST counts as success, since another process may have made the folder after the check
    // above.
    return ::mkdir(QFile::encodeName(clean).constData(), 0700) == 0 || errno == EEXIST;
}

// Why the stores folder must not be used (a link, something else, another user's), or
// nothing when it is ours or missing. A link would take the stores, and a change of mode,
// to wherever it points.
QString refusedFolder(const QString& dir)
{
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link and describe its target.
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    return {};
}

// Creates the folder if needed, refuses one that is not ours, and closes it to other users. Runs
// before each write, so a folder removed or changed in the meantime is dealt with.
bool ensureDir(const QString& dir)
{
    if (!makeOwnFolders(dir))
        return false;
    if (const QString why = refusedFolder(dir); !why.isEmpty()) {
        qCWarning(lcStore).noquote()
            << "refused to write into the store folder" << dir << "-" << why;
        return false;
    }
    // O_NOFOLLOW makes the open fail if a link has taken the folder's place since the check. The
    // mode is then read and changed through this descriptor, so both concern the same folder.
    const int fd =
        ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // 077 selects the rights of group and others: 0755 leaves 055 and is reset to 0700, while 0700
    // leaves 0 and is not touched.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, 0700);
    ::close(fd);
    return true;
}

// A rename is sure to survive a power loss only once the folder itself is synced. Failure is
// ignored, as the new file is already in place by then.
void syncDir(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString dataDir()
{
    const QString fromEnv = qEnvironmentVariable("ZEMBRIO_DATA_DIR");
    // A variable that is set but empty counts as unset.
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Letters, digits, "_" and "-" stay, other units below 0x100 become "%" and two hex digits, the
// rest "~" and four: "a/b" gives "s-a%2Fb.store". As "%" and "~" are escaped themselves, different
// names cannot give the same text.
QString fileNameFor(const QString& name)
{
    // Per UTF-16 unit, so that even names with broken surrogates stay distinct.
    QString encoded;
    encoded.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == '_' || u == '-') {
            encoded.append(c);
        } else if (u < 0x100) {
            encoded.append(QStringLiteral("%%1").arg(uint(u), 2, 16, QLatin1Char('0')).toUpper());
        } else {
            encoded.append(QStringLiteral("~%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper());
        }
        // The digest below is taken from the name and not from this text, so the rest need not be
        // encoded.
        if (encoded.size() > MAX_ENCODED)
            break;
    }
    if (encoded.size() > MAX_ENCODED) {
        // Two bytes per UTF-16 unit, over the whole name. The result has a fixed length: "h-", 64
        // hex digits and ".store" make 72 characters.
        const QByteArray units(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
        return QStringLiteral("h-") +
               QString::fromLatin1(
                   QCryptographicHash::hash(units, QCryptographicHash::Sha256).toHex()) +
               QStringLiteral(".store");
    }
    return QStringLiteral("s-") + encoded + QStringLiteral(".store");
}

std::shared_ptr<Store> Store::open(const QString& name)
{
    const QString path = storesDir() + QLatin1Char('/') + fileNameFor(name);
    // Held over both lookup and insertion, so two threads opening the same name get the same
    // object. Its mutex could not order their writes if each had its own.
    std::lock_guard lock(registryMutex());
    auto& slot = registry()[path];
    if (auto existing = slot.lock())
        return existing;
    auto store = std::make_shared<Store>(Key{}, name, path);
    slot = store;
    return store;
}

Store::Store(Key, QString name, QString path) : m_name(std::move(name)), m_path(std::move(path)) {}

// Gives a default stamp when the file is missing. Device and inode reveal a replaced file, size
// and times one edited in place.
Store::FileStamp Store::stampNow() const
{
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return {};
    return FileStamp{true,
                     quint64(st.st_dev),
                     quint64(st.st_ino),
                     qint64(st.st_size),
                     qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// Like the other methods ending in Locked, expects the caller to hold m_mutex.
void Store::refreshLocked() const
{
    if (!m_loaded || stampNow() != m_stamp)
        loadLocked();
}

void Store::loadLocked() const
{
    // Set before anything can fail: an unusable file then gives an empty store that is not loaded
    // again until the stamp changes.
    m_loaded = true;
    m_values.clear();
    if (const QString why = refusedFolder(QFileInfo(m_path).path()); !why.isEmpty()) {
        qCWarning(lcStore).noquote()
            << "not reading store" << m_name << "from" << QFileInfo(m_path).path() << "-" << why
            << "; the store starts empty";
        m_stamp = stampNow();
        return;
    }
    // A link or a special file is moved aside unread: it is never followed, read or written.
    struct stat link {};
    // Checked before opening, since open would follow a link and could block on a pipe.
    if (::lstat(QFile::encodeName(m_path).constData(), &link) == 0 && !S_ISREG(link.st_mode)) {
        setAsideLocked(S_ISLNK(link.st_mode) ? QStringLiteral("is a link")
                                             : QStringLiteral("is not a regular file"));
        m_stamp = stampNow();
        return;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Left in place, the next write would replace what we could not read.
        if (QFileInfo::exists(m_path))
            setAsideLocked(QStringLiteral("cannot be read: ") + file.errorString());
        m_stamp = stampNow();
        return;
    }
    // Stamp what we actually read, so a file replaced meanwhile is read again next time.
    struct stat st {};
    FileStamp stamp;
    if (::fstat(file.handle(), &st) == 0)
        stamp = FileStamp{true,
                          quint64(st.st_dev),
                          quint64(st.st_ino),
                          qint64(st.st_size),
                          qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                          qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    // One byte more than allowed, so that decode() sees an oversized file as too large and not as
    // JSON cut short.
    const QByteArray bytes = file.read(codec::MAX_FILE_BYTES + 1);
    file.close();

    QString error;
    auto decoded = codec::decode(bytes, &error);
    // A file copied over from another store decodes well, but its values must not be served under
    // this name.
    if (decoded && decoded->name != m_name) {
        decoded.reset();
        error = QStringLiteral("file belongs to another store");
    }
    if (decoded) {
        m_values = std::move(decoded->values);
        m_stamp = stamp;
        return;
    }
    setAsideLocked(QStringLiteral("does not decode: ") + error);
    m_stamp = stampNow();
}

// Keeps a file we cannot use for inspection; the store goes on empty.
void Store::setAsideLocked(const QString& why) const
{
    const QString base =
        m_path + QStringLiteral(".bad-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = base;
    // Adds -1, -2 and so on until the name is free, so files set aside earlier are kept.
    for (int n = 1; QFile::exists(aside); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(m_path, aside))
        qCWarning(lcStore).noquote() << "store file" << m_path << why << "- kept it as" << aside
                                     << "and the store starts empty";
    else
        qCWarning(lcStore).noquote() << "store file" << m_path << why
                                     << "- and it cannot be moved aside; the store starts empty";
}

// Memory and stamp change only after the commit, so a failed write leaves the values as they were.
bool Store::writeLocked(const QVariantMap& next)
{
    const QString dir = QFileInfo(m_path).path();
    if (!ensureDir(dir)) {
        qCWarning(lcStore) << "cannot create the store folder" << dir;
        return false;
    }
    const QByteArray bytes = codec::encode(m_name, next);
    // A file past the bound would be set aside on the next read, taking every key with it.
    if (bytes.size() > codec::MAX_FILE_BYTES) {
        qCWarning(lcStore) << "not writing store" << m_name << "- it would grow past"
                           << codec::MAX_FILE_BYTES << "bytes";
        return false;
    }
    struct stat st {};
    // QSaveFile resolves a link and would replace the file it points to.
    if (::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        qCWarning(lcStore) << "refused to write store file" << m_path << "- it is a link";
        return false;
    }
    // Writes to a temporary file that commit() renames over the old one, so readers find either
    // the old content or the new.
    QSaveFile file(m_path);
    bool ok = file.open(QIODevice::WriteOnly);
    // The mode is set before the content is written, so the values do not lie in a file that
    // others may read.
    ok = ok && ::fchmod(file.handle(), 0600) == 0;
    ok = ok && file.write(bytes) == bytes.size();
    // Without the sync before the rename, a crash could leave the store's name on a file whose
    // data never reached the disk.
    ok = ok && file.flush() && ::fsync(file.handle()) == 0;
    if (!ok) {
        qCWarning(lcStore) << "cannot write store file" << m_path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcStore) << "cannot replace store file" << m_path << file.errorString();
        return false;
    }
    syncDir(dir);
    m_values = next;
    // Takes over the stamp of our own write, so the next access does not read the file back.
    m_stamp = stampNow();
    return true;
}

QVariant Store::value(const QString& key, const QVariant& fallback) const
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    return m_values.value(key, fallback);
}

bool Store::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    return m_values.contains(key);
}

QStringList Store::keys() const
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    return m_values.keys();
}

QVariantMap Store::values() const
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    return m_values;
}

bool Store::setValue(const QString& key, const QVariant& value)
{
    QString why;
    // Checked before locking and before any change, so a refused value leaves both file and memory
    // alone.
    if (!codec::isStorable(value, &why)) {
        qCWarning(lcStore).noquote() << "not storing key" << key << "in" << m_name << ":" << why;
        return false;
    }
    std::lock_guard lock(m_mutex);
    // Picks up what another process has written, so the change is added to the current values and
    // does not bring back old ones.
    refreshLocked();
    QVariantMap next = m_values;
    next.insert(key, value);
    return writeLocked(next);
}

bool Store::remove(const QString& key)
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    // An absent key is already the wanted result, so it counts as success without a write.
    if (!m_values.contains(key))
        return true;
    QVariantMap next = m_values;
    next.remove(key);
    return writeLocked(next);
}

bool Store::clear()
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    // Only an empty store without a file needs no write. If a file exists, it is rewritten with no
    // values, not deleted.
    if (m_values.isEmpty() && !m_stamp.exists)
        return true;
    return writeLocked({});
}

} // namespace zb::store
