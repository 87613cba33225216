#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace zb::config {

// The deployment configuration: hosts, ports, keys and client ids. Read once from the file
// named by `--config FILE` on the command line, else by ZEMBRIO_CONFIG; empty when neither
// is given, so every reader falls back to its built-in default.
const QJsonObject& deployment();

// Replaces the configuration (start-up of a program that found it elsewhere, and tests).
void setDeployment(const QJsonObject& config);

// Where the configuration came from, or an error text when the named file was unusable.
QString deploymentSource();

// A value by dotted path ("hosts.media"); `fallback` when missing or of another type.
QString text(const QString& path, const QString& fallback = {});
qint64 number(const QString& path, qint64 fallback);
bool flag(const QString& path, bool fallback);
QJsonValue value(const QString& path);

// Parses a configuration file; on failure returns false and sets `error`.
bool readFile(const QString& fileName, QJsonObject& out, QString& error);

} // namespace zb::config
