#pragma once

#include <functional>

#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

namespace zb::standin {

// The moderators' look-up of an account, GET "get_user_account_data" with `user_id` and `sid`
// in the query: {email, fio} for a moderator's session, 403 for any other.
struct AccountDataAnswer {
    int status = 200;
    QJsonObject body;
    QString error;
};
struct AccountDataLookup {
    std::function<bool(const QString& session)> isModerator;
    // {email, fio} of a user, empty for none.
    std::function<QJsonObject(const QString& uid)> account;
};
AccountDataAnswer answerAccountData(const QByteArray& verb, const QUrlQuery& query,
                                    const AccountDataLookup& lookup);

} // namespace zb::standin
