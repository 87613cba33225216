/*
 * Checks that deployment settings are looked up by dotted path with a fallback of the wanted type,
 * and that a file which is missing or holds no JSON object is reported with an error text.
 */
#include "platform/config/Deployment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace cfg = zb::config;

TEST(Deployment, DottedPathsAndTypedFallbacks)
{
    // The lookups below take no settings object, so this call sets state they share and must come
    // first.
    cfg::setDeployment(QJsonObject{
        {QStringLiteral("hosts"),
         QJsonObject{{QStringLiteral("media"), QStringLiteral("127.0.0.1")}}},
        {QStringLiteral("port"), 1935},
        {QStringLiteral("tls"), true},
    });
    EXPECT_EQ(cfg::text(QStringLiteral("hosts.media")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(cfg::text(QStringLiteral("hosts.missing"), QStringLiteral("x")), QStringLiteral("x"));
    // Values are not converted: the number 1935 is not text and, further down, not a flag, so each
    // lookup gives its fallback.
    EXPECT_EQ(cfg::text(QStringLiteral("port"), QStringLiteral("wrong type")),
              QStringLiteral("wrong type"));
    // The path runs on past a string, which has no members, so the fallback applies.
    EXPECT_EQ(cfg::text(QStringLiteral("hosts.media.deeper"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(cfg::number(QStringLiteral("port"), 0), 1935);
    EXPECT_EQ(cfg::number(QStringLiteral("hosts"), 7), 7);
    EXPECT_TRUE(cfg::flag(QStringLiteral("tls"), false));
    EXPECT_FALSE(cfg::flag(QStringLiteral("port"), false));
}

TEST(Deployment, UnusableFilesAreReported)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ok;
    };
    const Case cases[] = {
        {"object", R"({"a": "b"})", true},
        {"array", "[1, 2]", false},
        {"truncated", R"({"a": )", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        QJsonObject out;
        QString error;
        EXPECT_EQ(cfg::readFile(path, out, error), c.ok) << c.name;
        // The error text must be empty exactly when reading succeeds.
        EXPECT_EQ(error.isEmpty(), c.ok) << c.name;
    }
    QJsonObject out;
    QString error;
    EXPECT_FALSE(cfg::readFile(dir.filePath(QStringLiteral("absent")), out, error));
    EXPECT_FALSE(error.isEmpty());
}
