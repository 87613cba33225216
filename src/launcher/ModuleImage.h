#pragma once

#include <memory>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zb::launcher {

// A module's bytes, held once, in a sealed anonymous memory file: the bytes that pass the
// signature check are the very bytes the loader maps, and nothing can change them between.
// Copies share the one file.
class ModuleImage {
public:
    ModuleImage() = default;

    // An image of `bytes`; empty (with `error`) when the memory file cannot be made.
    static ModuleImage fromBytes(QByteArrayView bytes, QString* error = nullptr);
    // An image of the regular file open on `fd`, read from its start; a file larger than
    // `maxBytes`, or one that changes size while read, gives an empty image.
    static ModuleImage fromFile(int fd, qint64 maxBytes, QString* error = nullptr);

    // Fills an image as a download arrives, so the bytes are never held twice.
    class Builder {
    public:
        explicit Builder(qint64 maxBytes);
        ~Builder();
        Builder(const Builder&) = delete;
        Builder& operator=(const Builder&) = delete;

        // False once past maxBytes or when the memory file cannot take the chunk.
        bool append(QByteArrayView chunk);
        qint64 size() const { return m_size; }
        ModuleImage finish(QString* error = nullptr);

    private:
        int m_fd = -1;
        qint64 m_size = 0;
        qint64 m_max;
        QString m_error;
    };

    bool isEmpty() const { return size() == 0; }
    qint64 size() const;
    // The memory file's descriptor, open while any copy of the image lives; -1 when empty.
    int fd() const;

    // Ed25519 check of `signature` over the revision's signed message, read in place.
    bool verify(const QByteArray& publicKey, const QString& revision,
                const QByteArray& signature) const;
    // Writes every byte to `fd` at its current offset.
    bool writeTo(int fd) const;
    // A copy of the bytes (tests and small callers).
    QByteArray readAll() const;

private:
    struct File;
    static ModuleImage seal(int fd, qint64 size, QString* error);
    std::shared_ptr<const File> m_file;
};

} // namespace zb::launcher
