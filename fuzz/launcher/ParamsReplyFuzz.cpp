// The platform's "getAppParamsLocate" reply decides which module bytes are fetched.
#include "launcher/ParamsReply.h"

#include <cstdint>
#include <cstdlib>

#include <QJsonDocument>

using namespace zb::launcher;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<AppParams> p = parseParamsReply(body);
    if (!p)
        return 0;
    // Accepted means all three members are there and typed as the launcher uses them.
    if (!p->result.contains(QStringLiteral("swfUrl")) ||
        !p->result.contains(QStringLiteral("instid")) ||
        !(p->swfRevision.isString() || p->swfRevision.isDouble()))
        std::abort();
    if (!sameRevision(p->swfRevision, p->swfRevision))
        std::abort();
    // The address is either refused or an https address.
    const QString address = moduleAddress(p->swfUrl);
    if (!address.isEmpty() && !address.startsWith(u"https://"))
        std::abort();
    // Written back, the accepted result reads the same.
    const QByteArray again =
        QJsonDocument(QJsonObject{{QStringLiteral("result"), p->result}}).toJson();
    const std::optional<AppParams> q = parseParamsReply(again);
    if (!q || q->swfUrl != p->swfUrl || q->instid != p->instid || q->signature != p->signature ||
        !sameRevision(q->swfRevision, p->swfRevision))
        std::abort();
    // An offline start with this revision stored names the same revision.
    const std::optional<AppParams> offline = parseParamsReply(builtInReply(p->swfRevision));
    if (!offline || offline->instid != u"nolt" ||
        !sameRevision(offline->swfRevision, p->swfRevision))
        std::abort();
    return 0;
}
