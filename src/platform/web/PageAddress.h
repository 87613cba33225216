#pragma once

#include <QString>
#include <QUrl>

namespace zb::web {

// Addresses that come from a peer's reply open only when they are https on a host of the
// deployment configuration ("hosts"); the reason is empty when the address may open.
QString refusal(const QUrl& url);

// The address fit for a log line: no query, fragment or user info, which may carry ids.
QString logged(const QUrl& url);

} // namespace zb::web
