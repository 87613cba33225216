// Texts through the codecs' UTF-8 writers and the decoders' text cache: ASCII runs are
// converted several units at a time and cached texts are matched by whole words, so the
// cases sit on the run and word boundaries.
#include "AmfTestUtil.h"
#include "platform/amf/Amf0.h"
#include "platform/amf/Amf3.h"

#include <thread>
#include <vector>

#include <QHash>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace zb::amf;
using namespace zb::amf::test;

namespace {

// count ASCII letters, then the unit u, then tail more letters
QString around(qsizetype count, char16_t u, qsizetype tail = 3)
{
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += QChar(char16_t(u'a' + i % 26));
    text += QChar(u);
    for (qsizetype i = 0; i < tail; ++i)
        text += QChar(char16_t(u'A' + i % 26));
    return text;
}

struct TextCase {
    const char* name;
    QString text;
    QByteArray utf8; // empty: the text's own UTF-8
};

std::vector<TextCase> textCases()
{
    std::vector<TextCase> cases = {
        {"Empty", QString(), {}},
        {"OneLetter", s("a"), {}},
        {"Four", s("abcd"), {}},
        {"Seven", s("abcdefg"), {}},
        {"Eight", s("abcdefgh"), {}},
        {"Fifteen", s("abcdefghijklmno"), {}},
        {"Seventeen", s("abcdefghijklmnopq"), {}},
        {"Del", around(9, 0x7F), {}},
        {"FirstTwoByteInRun", around(0, 0x80, 12), {}},
        {"TwoByteInShortText", around(2, 0xE9, 2), {}},
        {"OnlyTwoByte", around(0, 0xE9, 0), {}},
        {"TwoByteLastOfTwo", around(1, 0xE9, 0), {}},
        {"TwoByteFirstOfThree", around(0, 0xE9, 2), {}},
        {"TwoByteMiddleOfThree", around(1, 0xE9, 1), {}},
        {"ThreeByteLastOfSix", around(5, 0x4F60, 0), {}},
        {"PairEndingEight", s("abcdef\xf0\x9f\x98\x80"), {}},
        {"TwoByteAtFour", around(4, 0xE9), {}},
        {"TwoByteAtSeven", around(7, 0xFF, 9), {}},
        {"TwoByteAtEight", around(8, 0x100, 9), {}},
        {"TwoByteInLastBlock", around(10, 0xE9, 1), {}},
        {"ThreeByteAtSixteen", around(16, 0x4F60, 8), {}},
        {"Cyrillic", s("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, how are you today?"), {}},
        {"PairAcrossEightUnits", s("abcdefg\xf0\x9f\x98\x80hijklmnop"), {}},
        {"LoneHighAtEnd", around(8, 0xD83D, 0), hex("61 62 63 64 65 66 67 68 ef bf bd")},
        {"LoneLowInRun", around(3, 0xDE00, 9), hex("61 62 63 ef bf bd 41 42 43 44 45 46 47 48 49")},
    };
    for (TextCase& c : cases) {
        if (c.utf8.isEmpty())
            c.utf8 = c.text.toUtf8();
    }
    return cases;
}

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class Utf8Writing : public ::testing::TestWithParam<TextCase> {};

TEST_P(Utf8Writing, SameBytesInEveryWriter)
{
    const TextCase& c = GetParam();
    const auto n = quint16(c.utf8.size());
    QByteArray length;
    length += char(n >> 8);
    length += char(n & 0xFF);

    QByteArray out;
    Amf0Encoder e(out);
    e.writeString(c.text);
    ASSERT_TRUE(e.writeUtf8(c.text).ok());
    EXPECT_EQ(spaced(out), spaced("\x02" + length + c.utf8 + length + c.utf8));

    // The XML document and AMF3 string headers are sized before the text is written.
    QByteArray xml;
    ASSERT_TRUE(Amf0Encoder(xml).write(Value::xmlDocument(c.text)).ok());
    EXPECT_EQ(spaced(xml), spaced("\x0f" + QByteArray(2, '\0') + length + c.utf8));

    if (c.text.isEmpty())
        return;
    QByteArray amf3;
    ASSERT_TRUE(Amf3Encoder(amf3).write(Value(c.text)).ok());
    ASSERT_LT(c.utf8.size(), 64);
    EXPECT_EQ(spaced(amf3), spaced("\x06" + QByteArray(1, char(c.utf8.size() << 1 | 1)) + c.utf8));
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Writing, ::testing::ValuesIn(textCases()),
                         [](const auto& info) { return caseName(info.param.name); });

QByteArray amf0Strings(const std::vector<QByteArray>& texts)
{
    QByteArray out;
    for (const QByteArray& t : texts) {
        out += '\x02';
        out += char(t.size() >> 8);
        out += char(t.size() & 0xFF);
        out += t;
    }
    return out;
}

// A cached text must never answer for another of the same length: each text differs from the
// one before it in a single byte, at every position of every length the cache keeps and a
// little past it.
TEST(TextCache, NeverConfusesTextsOneByteApart)
{
    for (int length = 1; length <= 40; ++length) {
        const QByteArray base(length, 'k');
        std::vector<QByteArray> texts;
        for (int at = 0; at < length; ++at) {
            QByteArray other = base;
            other[at] = 'q';
            texts.insert(texts.end(), {base, other, base, other});
        }
        const QByteArray bytes = amf0Strings(texts);
        for (int round = 0; round < 2; ++round) {
            Amf0Decoder d(bytes);
            auto values = d.readAll();
            ASSERT_TRUE(values.ok()) << values.error().message.toStdString();
            ASSERT_EQ(values->size(), texts.size());
            for (size_t i = 0; i < texts.size(); ++i)
                ASSERT_EQ(values->at(i).toString(), QString::fromLatin1(texts[i]))
                    << "length " << length << ", text " << i;
        }
    }
}

TEST(TextCache, KeysAndValuesShareNothingVisible)
{
    // The same bytes as a key and as a value, then a different value under that key.
    const QByteArray bytes =
        hex("03 00 02 69 64 02 00 02 69 64 00 02 69 65 02 00 02 69 66 00 00 09");
    Amf0Decoder d(bytes);
    auto v = d.read();
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v->operator[](u"id").toString(), s("id"));
    EXPECT_EQ(v->operator[](u"ie").toString(), s("if"));
}

// Decoders keep a text's bytes when converting them and back gives the same bytes; every other
// text must still read, compare and write again exactly as its QString::fromUtf8 would. The
// rows sit on the inline and cache length limits and on each malformed form.
struct DecodedTextCase {
    const char* name;
    QByteArray utf8;
};

void PrintTo(const DecodedTextCase& c, std::ostream* os)
{
    *os << c.name;
}

QByteArray letters(int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += char('a' + i % 26);
    return out;
}

const DecodedTextCase kDecodedTexts[] = {
    {"Empty", QByteArray()},
    {"Ascii", "app"},
    {"AsciiAtInlineLimit", letters(23)},
    {"AsciiPastInlineLimit", letters(24)},
    {"AsciiAtCacheLimit", letters(32)},
    {"AsciiPastCacheLimit", letters(33)},
    {"Nul", QByteArray("a\0b", 3)},
    {"TwoByte", "caf\xc3\xa9"},
    {"ThreeByteAtInlineLimit", letters(20) + "\xe4\xbd\xa0"},
    {"FourByte", "\xf0\x9f\x98\x80!"},
    {"Cyrillic", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, how are you today?"},
    {"LongCyrillic", QByteArray("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82").repeated(8)},
    {"HighestCodePoint", "\xf4\x8f\xbf\xbf"},
    {"LeadingByteOrderMark", "\xef\xbb\xbf"
                             "ab"},
    {"LeadingByteOrderMarkLong", "\xef\xbb\xbf" + letters(30)},
    {"ByteOrderMarkInside", "ab\xef\xbb\xbf"},
    {"OverlongTwoByte", "a\xc0\xaf"},
    {"OverlongThreeByte", "\xe0\x80\xaf" + letters(25)},
    {"OverlongFourByte", "\xf0\x8f\xbf\xbf"},
    {"Surrogate", "\xed\xa0\x80z"},
    {"PastHighestCodePoint", "\xf4\x90\x80\x80"},
    {"NeverUsedByte", "\xf5\x80\x80\x80"},
    {"LoneContinuation", "ab\x80"},
    {"CutAtTheEnd", letters(22) + "\xc3"},
    {"CutLong", letters(40) + "\xe4\xbd"},
    {"Latin1", "caf\xe9"},
};

QByteArray amf0String(const QByteArray& utf8)
{
    QByteArray out;
    out += '\x02';
    out += char(utf8.size() >> 8);
    out += char(utf8.size() & 0xFF);
    return out + utf8;
}

class DecodedText : public ::testing::TestWithParam<DecodedTextCase> {};

TEST_P(DecodedText, ReadsAndWritesLikeItsQString)
{
    const QByteArray& utf8 = GetParam().utf8;
    const Value expected(QString::fromUtf8(utf8));
    QByteArray expectedAmf0, expectedAmf3;
    ASSERT_TRUE(Amf0Encoder(expectedAmf0).write(expected).ok());
    ASSERT_TRUE(Amf3Encoder(expectedAmf3).write(expected).ok());

    // As a value and as a member (read in the member loop), twice for the cached forms.
    const QByteArray member = hex("03 00 01 6b") + amf0String(utf8) + hex("00 00 09");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Value asValue = Amf0Decoder(amf0String(utf8)).read().value();
        Value asMember = Amf0Decoder(member).read().value()[u"k"];
        for (const Value& v : {asValue, asMember}) {
            EXPECT_TRUE(v.isString());
            EXPECT_EQ(v.toString(), expected.toString());
            EXPECT_EQ(v.toString().isNull(), expected.toString().isNull());
            EXPECT_TRUE(v == expected);
            EXPECT_EQ(v.toVariant(), expected.toVariant());
            QByteArray amf0, amf3;
            ASSERT_TRUE(Amf0Encoder(amf0).write(v).ok());
            ASSERT_TRUE(Amf3Encoder(amf3).write(v).ok());
            EXPECT_EQ(spaced(amf0), spaced(expectedAmf0));
            EXPECT_EQ(spaced(amf3), spaced(expectedAmf3));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, DecodedText, ::testing::ValuesIn(kDecodedTexts),
                         [](const auto& info) { return caseName(info.param.name); });

// An object of `count` members named prefix0, prefix1, …
QByteArray objectNamed(const QString& prefix, int count)
{
    QByteArray out = hex("03");
    for (int i = 0; i < count; ++i) {
        const QByteArray name = (prefix + QString::number(i)).toUtf8();
        out += char(name.size() >> 8);
        out += char(name.size() & 0xFF);
        out += name + hex("00 3f f0 00 00 00 00 00 00");
    }
    return out + hex("00 00 09");
}

void expectNamed(const Value& v, const QString& prefix, int count)
{
    const auto object = v.asObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(object->properties.size(), size_t(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(object->properties[size_t(i)].first, prefix + QString::number(i)) << i;
}

TEST(NamePool, NamesOutliveTheThreadThatDecodedThem)
{
    // The thread's text cache is gone when its names are read, copied and used as keys.
    const QByteArray bytes = objectNamed(s("member"), 40);
    Value decoded;
    std::thread([&] { decoded = Amf0Decoder(bytes).read().value(); }).join();
    expectNamed(decoded, s("member"), 40);
    QVariantMap map = decoded.toVariant().toMap();
    EXPECT_EQ(map.size(), 40);
    EXPECT_TRUE(map.contains(s("member39")));
    // The same names decoded here are equal and hash alike.
    const Value again = Amf0Decoder(bytes).read().value();
    QHash<QString, int> keys;
    for (const auto& [name, value] : decoded.asObject()->properties)
        keys.insert(name, 0);
    for (const auto& [name, value] : again.asObject()->properties)
        EXPECT_TRUE(keys.contains(name)) << name.toStdString();
}

TEST(NamePool, NamesStillDecodeOnceThePoolIsFull)
{
    // More distinct names than the pool keeps: the later ones are ordinary strings.
    for (int batch = 0; batch < 80; ++batch) {
        const QString prefix = QStringLiteral("n%1_").arg(batch);
        const QByteArray bytes = objectNamed(prefix, 100);
        for (int round = 0; round < 2; ++round)
            expectNamed(Amf0Decoder(bytes).read().value(), prefix, 100);
    }
    const QByteArray first = objectNamed(s("n0_"), 100);
    expectNamed(Amf0Decoder(first).read().value(), s("n0_"), 100);
}

} // namespace
