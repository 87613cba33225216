#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QVariantMap>

namespace lumo {

// A multipart/form-data POST: text fields first, then file parts, each in the order added.
// Names and file names with CR, LF, NUL or a quote, and types with CR, LF or NUL, would break
// out of their header line and are refused; the boundary is long, random, and never occurs in
// the content.
class Multipart {
public:
    explicit Multipart(const QString& url = {});

    QString url() const { return m_url; }
    void setUrl(const QString& url) { m_url = url; }

    bool addField(const QString& name, const QString& value);
    // Every key of the record, in key order; false when any name was refused.
    bool addFields(const QVariantMap& record);
    bool addFile(const QString& name, const QByteArray& content, const QString& mimeType,
                 const QString& fileName);
    void clear();

    // Writes the body and returns the POST for url(); body() holds what to send with it.
    QNetworkRequest request();
    const QByteArray& body() const { return m_body; }
    const QByteArray& boundary() const { return m_boundary; }

    static constexpr int BOUNDARY_RANDOM_BYTES = 24;

private:
    struct Field {
        QByteArray name, value;
    };
    struct File {
        QByteArray name, content, mimeType, fileName;
    };
    bool occursInContent(const QByteArray& boundary) const;
    // The exact length of the body request() writes with that boundary.
    qsizetype bodySize(const QByteArray& boundary) const;

    QString m_url;
    QList<Field> m_fields;
    QList<File> m_files;
    QByteArray m_body;
    QByteArray m_boundary;
};

} // namespace lumo
