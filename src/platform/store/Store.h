#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace zb::store {

// The folder that holds the stores: ZEMBRIO_DATA_DIR, else the application data location.
QString dataDir();

// The file (inside dataDir()) that holds the store `name`. Any name maps to one plain file
// name with no separators, so names that carry server ids cannot leave the folder.
QString fileNameFor(const QString& name);

// A named local key-value store. Values are typed: bool, integers, doubles (NaN and the
// infinities included), texts, byte arrays, date-times, and maps and lists of these, nested.
// Every change is written through to disk at once, atomically and owner-only; a change that
// cannot be written is undone and reported by returning false.
//
// Reads notice a file rewritten by anyone else in the process (the launcher and the module
// each link their own copy of this library and share the store "app"), so no copy ever
// answers from a stale picture of the file.
class Store {
public:
    // The shared handle of the store `name` in the current data folder.
    static std::shared_ptr<Store> open(const QString& name);

    const QString& name() const { return m_name; }
    // Full path of the backing file.
    const QString& filePath() const { return m_path; }

    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    bool contains(const QString& key) const;
    QStringList keys() const;
    QVariantMap values() const;

    bool setValue(const QString& key, const QVariant& value);
    bool remove(const QString& key);
    bool clear();

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

private:
    struct FileStamp {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, mtimeNs = 0, ctimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct Key {};

public:
    Store(Key, QString name, QString path);

private:
    void refreshLocked() const;
    void loadLocked() const;
    void setAsideLocked(const QString& why) const;
    bool writeLocked(const QVariantMap& next);
    FileStamp stampNow() const;

    const QString m_name;
    const QString m_path;
    mutable std::mutex m_mutex;
    mutable QVariantMap m_values;
    mutable FileStamp m_stamp;
    mutable bool m_loaded = false;
};

// The file format, exposed for tests and fuzzing.
namespace codec {

constexpr qint64 MAX_FILE_BYTES = 16 * 1024 * 1024;
constexpr int MAX_DEPTH = 32;

// Whether a value (with everything nested in it) can be stored.
bool isStorable(const QVariant& value, QString* why = nullptr);

QByteArray encode(const QString& name, const QVariantMap& values);

struct Decoded {
    QString name;
    QVariantMap values;
};
// nullopt with `error` set for anything that is not a well-formed store file.
std::optional<Decoded> decode(const QByteArray& bytes, QString* error = nullptr);

} // namespace codec

} // namespace zb::store
