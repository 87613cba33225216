#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace lumo {

// Fetches the string files of a locale chain from the locale host, last locale first, and
// merges each into the string store; the country file of each locale rides along unawaited.
class JSONSimpleResourceLoader : public QObject {
    Q_OBJECT
public:
    static inline const QString STARTED = QStringLiteral("resourceLoadStarted");
    static inline const QString COMPLETED = QStringLiteral("resourceLoadCompleted");

    // A string request still open after this long is abandoned and counts as failed.
    static constexpr qint64 DefaultRequestTimeoutMs = 20000;
    // Larger files are refused rather than held in memory.
    static constexpr qint64 MaxFileBytes = 8 * 1024 * 1024;

    explicit JSONSimpleResourceLoader(const QString& bundleSetId, QObject* parent = nullptr);
    ~JSONSimpleResourceLoader() override;

    QString bundleSetId() const { return m_bundleSetId; }
    // "host" or "host:port" of the locale host.
    void setHost(const QString& host) { m_host = host; }
    QString host() const { return m_host; }
    void setRequestTimeout(qint64 ms) { m_timeoutMs = ms; }

    // Starts loading `chain` (preferred locale first). A load started while another is still
    // fetching replaces it: the earlier string replies are dropped.
    void load(const QStringList& chain);
    bool isLoading() const { return m_loading; }

    // The manager every request goes through (not owned); nullptr restores the thread's client.
    static void setNetworkAccessManager(QNetworkAccessManager* manager);

    // A string or country file as a bundle: a JSON object, or nothing.
    static std::optional<QJsonObject> parseBundle(const QByteArray& bytes);

signals:
    void resourceLoadStarted();
    void resourceLoadCompleted();

private:
    QUrl baseUrl() const;
    QNetworkReply* get(const QUrl& url);
    void fetchNext();
    void stringFileDone(QNetworkReply* reply, const QString& locale);
    void finish();

    QString m_bundleSetId;
    QString m_host;
    qint64 m_timeoutMs = DefaultRequestTimeoutMs;

    QStringList m_chain;
    QStringList m_pending;
    QString m_current;
    QPointer<QNetworkReply> m_stringReply;
    QList<QPointer<QNetworkReply>> m_inFlight; // every request not yet finished
    bool m_loading = false;
};

} // namespace lumo
