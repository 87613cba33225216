/*
 * Answers a moderator's account look-up by testing the request in a fixed order: verb, field
 * names, form of the id, rights of the session, then the account itself. The first step that fails
 * returns through refused(), which puts one message both in the JSON body and in the answer's
 * error text for the caller.
 */
#include "AccountData.h"

#include <QRegularExpression>

namespace zb::standin {

namespace {

AccountDataAnswer refused(int status, const char* code, const QString& message)
{
    return {status,
            QJsonObject{{QStringLiteral("error"),
                         QJsonObject{{QStringLiteral("code"), QString::fromLatin1(code)},
                                     {QStringLiteral("message"), message}}}},
            message};
}

} // namespace

AccountDataAnswer answerAccountData(const QByteArray& verb, const QUrlQuery& query,
                                    const AccountDataLookup& lookup)
{
    if (verb != "GET")
        return refused(405, "method_not_allowed", QStringLiteral("get_user_account_data is a GET"));
    QStringList names;
    for (const auto& item : query.queryItems(QUrl::FullyDecoded))
        names << item.first;
    // Sorting makes the order of the query free, and the comparison still catches a missing, extra
    // or repeated field: two sids give {sid, sid, user_id}.
    names.sort();
    if (names != QStringList{QStringLiteral("sid"), QStringLiteral("user_id")})
        return refused(400, "bad_request", QStringLiteral("the query is user_id and sid alone"));
    const QString uid = query.queryItemValue(QStringLiteral("user_id"), QUrl::FullyDecoded);
    const QString session = query.queryItemValue(QStringLiteral("sid"), QUrl::FullyDecoded);
    static const QRegularExpression id(QStringLiteral("^[0-9a-z]{32}$"));
    if (!id.match(uid).hasMatch())
        return refused(400, "bad_request", QStringLiteral("user_id must be a user id"));
    // Rights are tested before the look-up, so other sessions get 403 whether or not the user
    // exists. An empty callback counts as a no.
    if (!lookup.isModerator || !lookup.isModerator(session))
        return refused(403, "forbidden", QStringLiteral("the session is no moderator's"));
    const QJsonObject account = lookup.account ? lookup.account(uid) : QJsonObject();
    if (account.isEmpty())
        return refused(404, "unknown_user", QStringLiteral("no such user"));
    return {200, account, {}};
}

} // namespace zb::standin
