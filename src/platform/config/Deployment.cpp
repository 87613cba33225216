/*
 * Keeps one JSON configuration object for the process and answers dotted-path lookups from it. The
 * typed readers go through value() to deployment(), which loads the file at the first request.
 * Calling setDeployment() before that means the file is not read at all. An unusable file leaves
 * an empty object, so lookups give their fallbacks and the load is not tried again.
 */
#include "Deployment.h"

#include <optional>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

namespace zb::config {

namespace {
// Far more than any deployment file needs; a larger file is not a configuration.
constexpr qint64 kMaxConfigBytes = 1 << 20;

struct State {
    // No value means not loaded yet; an empty object means loaded with nothing in it. deployment()
    // relies on the difference.
    std::optional<QJsonObject> config;
    QString source;
};

State& state()
{
    static State s;
    return s;
}

// The first match on the command line wins over the environment. "--config=a.json" gives "a.json",
// as the prefix is 9 characters long; a trailing "--config" with no file after it is skipped. The
// application object must exist by now, since Qt has no arguments to give before that.
QString configFileFromEnvironment()
{
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--config" && i + 1 < args.size())
            return args.at(i + 1);
        if (a.startsWith(u"--config="))
            return a.mid(9);
    }
    return qEnvironmentVariable("ZEMBRIO_CONFIG");
}

void load(State& s)
{
    // Set before anything can fail, because deployment() dereferences it after every load.
    s.config = QJsonObject{};
    const QString file = configFileFromEnvironment();
    if (file.isEmpty()) {
        s.source = QStringLiteral("built-in defaults");
        return;
    }
    QJsonObject parsed;
    QString error;
    if (readFile(file, parsed, error)) {
        s.config = parsed;
        s.source = file;
    } else {
        s.source = error;
        qWarning("deployment configuration: %s", qPrintable(error));
    }
}
} // namespace

bool readFile(const QString& fileName, QJsonObject& out, QString& error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        error = fileName + QStringLiteral(": ") + f.errorString();
        return false;
    }
    // Checked before readAll(), so an oversized file is not pulled into memory. Exactly 1,048,576
    // bytes still passes.
    if (f.size() > kMaxConfigBytes) {
        error = fileName + QStringLiteral(": file too large");
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // An array such as [1] parses without error but is refused too. `out` is left untouched on
    // each failure.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        error = fileName + QStringLiteral(": not a JSON object (") + pe.errorString() + u')';
        return false;
    }
    out = doc.object();
    return true;
}

const QJsonObject& deployment()
{
    State& s = state();
    if (!s.config)
        load(s);
    return *s.config;
}

void setDeployment(const QJsonObject& config)
{
    state().config = config;
    state().source = QStringLiteral("set by the program");
}

QString deploymentSource()
{
    // Forces the load, which fills in the source.
    deployment();
    return state().source;
}

QJsonValue value(const QString& path)
{
    QJsonValue v = deployment();
    // Descends one object per part: "hosts.media" looks up "hosts", then "media" inside it. If
    // "hosts" is missing or is a plain string, the second step finds no object and returns
    // Undefined, which the typed readers turn into their fallback.
    for (const auto& part : path.split(u'.')) {
        if (!v.isObject())
            return QJsonValue(QJsonValue::Undefined);
        v = v.toObject().value(part);
    }
    return v;
}

QString text(const QString& path, const QString& fallback)
{
    const QJsonValue v = value(path);
    return v.isString() ? v.toString() : fallback;
}

qint64 number(const QString& path, qint64 fallback)
{
    const QJsonValue v = value(path);
    // The fraction is dropped, so 2.9 gives 2; a quoted "80" is a string and gives the fallback.
    return v.isDouble() ? qint64(v.toDouble()) : fallback;
}

bool flag(const QString& path, bool fallback)
{
    const QJsonValue v = value(path);
    return v.isBool() ? v.toBool() : fallback;
}

} // namespace zb::config
