/*
 * Checks how the launcher asks for its start parameters and reads the answer. The request body and
 * the built-in reply are produced by the code under test and parsed back here, so members are
 * compared rather than their spelling or order in the text. Two further groups cover the loose
 * comparison of a stored revision with a received one, and the turning of a module address without
 * a scheme into a full one.
 */
#include "launcher/ParamsReply.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace zb::launcher {
namespace {

struct Revisions {
    const char* name;
    QJsonValue stored;
    QJsonValue received;
    bool equal;
};

void PrintTo(const Revisions& c, std::ostream* os)
{
    *os << c.name;
}

class SameRevisionTest : public ::testing::TestWithParam<Revisions> {};

TEST_P(SameRevisionTest, ComparesLoosely)
{
    // The comparison runs in both orders because either side may hold the text and the other the
    // number.
    EXPECT_EQ(sameRevision(GetParam().stored, GetParam().received), GetParam().equal);
    EXPECT_EQ(sameRevision(GetParam().received, GetParam().stored), GetParam().equal);
}

// Numeric text counts as its number, so "7.0" equals 7, while "r12a" equals only the same text. A
// missing value, an object or a bool matches nothing here, not even true against 1.
INSTANTIATE_TEST_SUITE_P(
    Pairs, SameRevisionTest,
    ::testing::Values(
        Revisions{"TextSevenNumberSeven", QStringLiteral("7"), 7, true},
        Revisions{"TextSevenTextSeven", QStringLiteral("7"), QStringLiteral("7"), true},
        Revisions{"MinusOneBothWays", -1, QStringLiteral("-1"), true},
        Revisions{"SpelledDifferently", QStringLiteral("7.0"), 7, true},
        Revisions{"MinusOneDiffersFromEight", -1, QStringLiteral("8"), false},
        Revisions{"TextsNotNumbers", QStringLiteral("r12a"), QStringLiteral("r12a"), true},
        Revisions{"TextVersusNumber", QStringLiteral("r7"), 7, false},
        Revisions{"NothingStored", QJsonValue(), QStringLiteral("7"), false},
        Revisions{"ObjectStored", QJsonObject{{QStringLiteral("v"), 7}}, 7, false},
        Revisions{"BoolStored", true, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParamsReply, AcceptsAFullResultAndIgnoresOtherMembers)
{
    const auto p = parseParamsReply(
        R"({"jsonrpc":"2.0","id":"1","extra":1,"result":{"swfUrl":"//cdn.example/lumo-9.so","swfRevision":9,)"
        R"("instid":"lumo_2","signature":"AAEC"}})");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->swfUrl, u"//cdn.example/lumo-9.so");
    EXPECT_EQ(revisionText(p->swfRevision), u"9");
    EXPECT_EQ(p->instid, u"lumo_2");
    // "AAEC" is Base64 for the bytes 0, 1, 2. The explicit length is needed because the first byte
    // is zero and would otherwise end the literal.
    EXPECT_EQ(p->signature, QByteArray("\x00\x01\x02", 3));
}

TEST(ParamsReply, BuiltInReplyIsAcceptedWithTheStoredRevisionAsText)
{
    const auto p = parseParamsReply(builtInReply(7));
    ASSERT_TRUE(p);
    // QJsonValue equality is strict about type, so this fails if the revision 7 comes back as a
    // number instead of text.
    EXPECT_EQ(p->swfRevision, QJsonValue(QStringLiteral("7")));
    EXPECT_EQ(p->instid, u"nolt");
    EXPECT_EQ(p->swfUrl, u"offline");
    EXPECT_EQ(p->result.value(QStringLiteral("app")).toString(), u"lumo");
    const QString rid = p->result.value(QStringLiteral("rid")).toString();
    EXPECT_EQ(rid.size(), 32);
    // fromHex skips characters that are not hex digits, so the round trip gives the same text only
    // for lower-case hex.
    EXPECT_TRUE(QByteArray::fromHex(rid.toLatin1()).toHex() == rid.toLatin1());
}

TEST(ParamsReply, RequestBodyIsTheJsonRpcCall)
{
    const QJsonObject body =
        QJsonDocument::fromJson(paramsRequestBody(QStringLiteral("1.2.3"), QStringLiteral("pt-BR")))
            .object();
    const QJsonObject expected{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                               {QStringLiteral("method"), QStringLiteral("getAppParamsLocate")},
                               {QStringLiteral("params"),
                                QJsonObject{{QStringLiteral("app"), QStringLiteral("lumo")},
                                            {QStringLiteral("mode"), QStringLiteral("gp")},
                                            {QStringLiteral("v"), QStringLiteral("1.2.3")},
                                            {QStringLiteral("locale"), QStringLiteral("pt-BR")}}},
                               {QStringLiteral("id"), QStringLiteral("1")}};
    // Whole objects are compared, so an additional member fails the test as surely as a missing
    // one.
    EXPECT_EQ(body, expected);
}

TEST(ParamsReply, ModuleAddressGetsTheHttpsScheme)
{
    EXPECT_EQ(moduleAddress(QStringLiteral("//127.0.0.1:4433/modules/lumo-8.so")),
              u"https://127.0.0.1:4433/modules/lumo-8.so");
    // Anything that does not start with two slashes followed by a host gives an empty address,
    // including one that already names a scheme.
    for (const char* bad : {"offline", "http://h/m.so", "/h/m.so", "//", ""})
        EXPECT_TRUE(moduleAddress(QString::fromLatin1(bad)).isEmpty()) << bad;
}

} // namespace
} // namespace zb::launcher
