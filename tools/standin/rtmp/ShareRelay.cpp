/*
 * Checks that a share comes from a signed-in user and names a well-formed id, then calls each
 * matching session it was given and returns a refusal text when none matched.
 */
#include "ShareRelay.h"

namespace zb::standin {

bool ShareRelay::isUserId(const QString& id)
{
    if (id.size() != 32)
        return false;
    for (QChar c : id)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

QString ShareRelay::relay(const QString& from, const QString& broadcaster,
                          const std::vector<rtmp::ServerClient*>& sessions,
                          const QHash<quint64, QString>& uids)
{
    if (from.isEmpty() || from == u"n")
        return QStringLiteral("nobody is signed in");
    if (!isUserId(broadcaster))
        return QStringLiteral("not a user id");
    // Two sessions of the broadcaster make this 2 and the result empty; at 0 the share counts as
    // refused.
    int told = 0;
    for (rtmp::ServerClient* c : sessions)
        if (uids.value(c->id()) == broadcaster) {
            c->call(QStringLiteral("addShare"), {}, {});
            ++told;
        }
    return told ? QString() : QStringLiteral("the broadcaster has no session");
}

} // namespace zb::standin
