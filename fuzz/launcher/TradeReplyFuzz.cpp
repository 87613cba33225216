// The sign-in endpoint's reply carries the session or a page to open.
#include "launcher/accounts/Trade.h"

#include <cstdint>
#include <cstdlib>

#include <QJsonDocument>
#include <QJsonObject>

using namespace zb::launcher::accounts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const TradeReply r = parseTradeReply(body);
    QJsonObject result;
    switch (r.kind) {
    case TradeReply::Kind::Unparsable:
        // Qt's own parser must agree that the body is not JSON; otherwise a readable reply was
        // rejected.
        if (!QJsonDocument::fromJson(body).isNull())
            std::abort();
        return 0;
    case TradeReply::Kind::Neither:
        return 0;
    case TradeReply::Kind::Session:
        // The two outcomes exclude each other: a session carries no redirect, and the case below
        // demands the reverse.
        if (r.sessionId.isEmpty() || !r.redirectUri.isEmpty())
            std::abort();
        result.insert(QStringLiteral("session_id"), r.sessionId);
        result.insert(QStringLiteral("userid"), r.userId);
        break;
    case TradeReply::Kind::Redirect:
        if (r.redirectUri.isEmpty() || !r.sessionId.isEmpty())
            std::abort();
        // No user id is written back for a redirect, so the comparison below also requires
        // `r.userId` to be what parsing gives when that member is absent.
        result.insert(QStringLiteral("redirect_uri"), r.redirectUri);
        break;
    }
    // Written back, the reply reads the same.
    const TradeReply again =
        parseTradeReply(QJsonDocument(QJsonObject{{QStringLiteral("result"), result}}).toJson());
    // Compares all four fields, so a value lost or moved to another field shows up.
    if (again.kind != r.kind || again.sessionId != r.sessionId || again.userId != r.userId ||
        again.redirectUri != r.redirectUri)
        std::abort();
    return 0;
}
