#include "AccountData.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zb::standin::AccountDataLookup;
using zb::standin::answerAccountData;

namespace {

// The stand-in answers the account look-up to moderators' sessions alone.
TEST(AccountDataService, OnlyAModeratorsSessionGetsTheAccount)
{
    const QString bob = u"b00000000000000000000000000000b1"_s;
    const AccountDataLookup lookup{
        .isModerator = [](const QString& s) { return s == u"sess-moderator-1"; },
        .account =
            [bob](const QString& uid) {
                // An empty object means that the user is unknown, which the service turns into
                // 404.
                return uid == bob
                           ? QJsonObject{{u"email"_s, u"b@users.test"_s}, {u"fio"_s, u"Bob"_s}}
                           : QJsonObject{};
            },
    };
    struct Row {
        const char* name;
        QByteArray verb;
        QString query;
        int status;
    };
    // The rows vary the accepted first request: its session, verb, fields or user id. In the
    // malformed id, %27 and %20 decode to a quote and a space.
    const Row rows[] = {
        {"moderator", "GET", u"user_id="_s + bob + u"&sid=sess-moderator-1"_s, 200},
        {"a user's session", "GET", u"user_id="_s + bob + u"&sid=sess-user-1"_s, 403},
        {"no session", "GET", u"user_id="_s + bob + u"&sid="_s, 403},
        {"a POST", "POST", u"user_id="_s + bob + u"&sid=sess-moderator-1"_s, 405},
        {"another field", "GET", u"user_id="_s + bob + u"&sid=sess-moderator-1&x=1"_s, 400},
        {"no user id", "GET", u"user_id=1%27%20or%201&sid=sess-moderator-1"_s, 400},
        {"unknown user", "GET", u"user_id=c00000000000000000000000000000c9&sid=sess-moderator-1"_s,
         404},
    };
    for (const Row& r : rows) {
        const auto a = answerAccountData(r.verb, QUrlQuery(r.query), lookup);
        EXPECT_EQ(a.status, r.status) << r.name << ": " << qPrintable(a.error);
        if (r.status == 200)
            EXPECT_EQ(a.body.value(u"email"_s).toString(), u"b@users.test"_s);
        else
            EXPECT_TRUE(a.body.value(u"error"_s).isObject()) << r.name;
    }
    // With no callbacks set the answer must be a refusal, not a call into an empty function.
    EXPECT_EQ(answerAccountData("GET", QUrlQuery(u"user_id="_s + bob + u"&sid=s"_s), {}).status,
              403)
        << "without a look-up nobody is a moderator";
}

} // namespace
