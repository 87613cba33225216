/*
 * Exercises the key-value store through its public calls, its codec and the files it leaves on
 * disk. Tests point the store at a data folder of their own before opening it by name, since the
 * folder is taken from an environment variable. Many of them write through one copy of the library
 * and read back through othercopy, which shares no memory with the first and so has to go to the
 * file. The parameterised suites draw on tables of values, names and file contents, and expectSame
 * compares results by type as well as by value.
 */
#include "platform/store/Store.h"

#include "OtherCopy.h"
#include "TempDir.h"

#include <cmath>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/stat.h>

using zb::store::Store;
namespace codec = zb::store::codec;

namespace {

QString storesDir(const zb::test::TempDataDir& dir)
{
    return dir.path() + QStringLiteral("/stores");
}

QStringList filesIn(const QString& dir)
{
    // Hidden and system entries are listed too, so a leftover temporary with a leading dot still
    // counts.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// NaN never equals itself; everything else must come back with its type and value.
void expectSame(const QVariant& expected, const QVariant& actual)
{
    // The type is checked first because QVariant's own comparison converts between numeric types:
    // an int 1 would equal a double 1.0. A failed ASSERT leaves only this function, and the
    // calling test carries on.
    ASSERT_EQ(expected.typeId(), actual.typeId()) << actual.metaType().name();
    if (expected.typeId() == QMetaType::Double || expected.typeId() == QMetaType::Float) {
        const double e = expected.toDouble(), a = actual.toDouble();
        if (std::isnan(e)) {
            EXPECT_TRUE(std::isnan(a));
        } else {
            EXPECT_EQ(e, a);
            // 0.0 == -0.0 holds, so only the sign bit shows whether the MinusZero case survived.
            EXPECT_EQ(std::signbit(e), std::signbit(a));
        }
        return;
    }
    // Maps and lists are walked element by element instead of compared whole, since one NaN inside
    // would make two identical containers unequal.
    if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap e = expected.toMap(), a = actual.toMap();
        // Equal key lists are required before the loop. Otherwise a missing key would read as an
        // invalid QVariant and could pass for a stored null.
        ASSERT_EQ(e.keys(), a.keys());
        for (auto it = e.cbegin(); it != e.cend(); ++it)
            expectSame(it.value(), a.value(it.key()));
        return;
    }
    if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList e = expected.toList(), a = actual.toList();
        ASSERT_EQ(e.size(), a.size());
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSame(e.at(i), a.at(i));
        return;
    }
    EXPECT_EQ(expected, actual);
}

// One row of the value table. The name becomes part of the test's name, so it must be unique in
// the table and made of letters, digits or underscores.
struct ValueCase {
    const char* name;
    QVariant value;
};

// GoogleTest finds this overload by argument type and prints the name; otherwise a failure would
// show the raw bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

// Picks values that a plain JSON number or string would blur. 9007199254740993 is 2^53 + 1, which
// a double rounds to 9007199254740992; 4000000000 is above the signed 32-bit limit of 2147483647;
// and the text "123" must not come back as a number. Bytes passes its length explicitly because
// the data starts with a zero byte, where a C string would end.
std::vector<ValueCase> valueCases()
{
    return {
        {"Int", 42},
        {"NegativeInt", -7},
        {"UInt", QVariant::fromValue(4000000000u)},
        {"LongLongBeyondDoublePrecision", QVariant::fromValue(qlonglong(9007199254740993LL))},
        {"ULongLongMax", QVariant::fromValue(std::numeric_limits<qulonglong>::max())},
        {"Double", 0.1},
        {"NaN", std::nan("")},
        {"Infinity", HUGE_VAL},
        {"MinusInfinity", -HUGE_VAL},
        {"MinusZero", -0.0},
        {"Float", QVariant::fromValue(1.5f)},
        {"Text", QStringLiteral("hello")},
        {"TextOfDigits", QStringLiteral("123")},
        {"EmptyText", QString(QLatin1String(""))},
        {"UnicodeText", QStringLiteral("Привет עולם 你好 \U0001F600")},
        {"True", true},
        {"False", false},
        {"Null", QVariant()},
        {"Bytes", QByteArray("\x00\xff\x01", 3)},
        {"DateTime", QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC)},
        {"NestedMap",
         QVariantMap{
             {QStringLiteral("n"), 1.25},
             {QStringLiteral("inner"), QVariantMap{{QStringLiteral("nan"), std::nan("")},
                                                   {QStringLiteral("s"), QStringLiteral("x")}}},
             {QStringLiteral("list"), QVariantList{1, QStringLiteral("1"), true, QVariant()}}}},
        {"EmptyList", QVariantList()},
        {"ListOfLists", QVariantList{QVariantList{1, 2}, QVariantList{}, QVariantMap{}}},
    };
}

// The folder is created before the test body and removed after it, so every case opens the name
// "app" in a data folder of its own.
class StoreValues : public ::testing::TestWithParam<ValueCase> {
protected:
    zb::test::TempDataDir dir;
};

// Checks each value by three routes: the handle that wrote it, the other copy of the library, and
// a direct decode of the file's bytes. When only some of them fail, that tells a fault in the
// handle from one in the stored form.
TEST_P(StoreValues, SurviveTheDiskWithTheirType)
{
    const QVariant value = GetParam().value;
    auto store = Store::open(QStringLiteral("app"));
    ASSERT_TRUE(store->setValue(QStringLiteral("k"), value));
    expectSame(value, store->value(QStringLiteral("k")));

    // The other copy of the library has never seen this store: it reads the file.
    expectSame(value, othercopy::value(QStringLiteral("app"), QStringLiteral("k")));

    QFile file(store->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto decoded = codec::decode(file.readAll());
    ASSERT_TRUE(decoded.has_value());
    expectSame(value, decoded->values.value(QStringLiteral("k")));
}

INSTANTIATE_TEST_SUITE_P(Types, StoreValues, ::testing::ValuesIn(valueCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One row of the name table. The label goes into the test's name, because the store name itself
// may hold characters that GoogleTest does not accept there.
struct NameCase {
    const char* label;
    QString name;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

// Names that are awkward as file names. "%2F" is what percent-encoding makes of "/", so an encoder
// that passed it through unchanged could confuse it with the Slash case. Nul puts a zero character
// between a and b, and the 2000 characters of LongUnicode take 6000 bytes in UTF-8, so a length
// limit counted in characters would not be enough.
std::vector<NameCase> nameCases()
{
    return {
        {"Slash", QStringLiteral("/")},
        {"DotDot", QStringLiteral("..")},
        {"Dot", QStringLiteral(".")},
        {"ParentPath", QStringLiteral("../../etc/passwd")},
        {"AbsolutePath", QStringLiteral("/tmp/x")},
        {"Backslash", QStringLiteral("..\\..\\x")},
        {"Nul", QString(QStringLiteral("a%1b")).arg(QChar(0))},
        {"Long", QString(2000, QLatin1Char('x'))},
        {"LongUnicode", QString(2000, QChar(0x4F60))},
        {"Unicode", QStringLiteral("tips_stats_Ωмир")},
        {"LoneSurrogate", QString(QChar(0xD800))},
        {"Empty", QString()},
        {"Percent", QStringLiteral("%2F")},
        {"UserId", QStringLiteral("lastReadPrivatesTime_0123456789abcdef0123456789abcdef")},
    };
}

class StoreNames : public ::testing::TestWithParam<NameCase> {
protected:
    zb::test::TempDataDir dir;
};

TEST_P(StoreNames, StayInsideTheStoreFolder)
{
    auto store = Store::open(GetParam().name);
    ASSERT_TRUE(store->setValue(QStringLiteral("k"), 1));
    const QFileInfo info(store->filePath());
    // Canonical paths have ".." and symbolic links resolved, so a name like "../../etc/passwd"
    // that climbed out of the folder would show a different parent here.
    EXPECT_EQ(QDir(storesDir(dir)).canonicalPath(), info.dir().canonicalPath());
    EXPECT_TRUE(info.isFile());
    // The usual limit for a file name is 255 bytes, not characters, hence the size is taken after
    // encoding.
    EXPECT_LE(QFile::encodeName(info.fileName()).size(), 255);
    EXPECT_FALSE(info.fileName().startsWith(QLatin1Char('.')));
    // The full listing has to be this one file, which also rules out a temporary left by the
    // write.
    EXPECT_EQ(QStringList{info.fileName()}, filesIn(storesDir(dir)));
    EXPECT_EQ(QVariant(1), othercopy::value(GetParam().name, QStringLiteral("k")));
}

INSTANTIATE_TEST_SUITE_P(Hostile, StoreNames, ::testing::ValuesIn(nameCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The set drops duplicates, so its size matches the list only if no two names share a file: 14
// table names and 8 more must give 22 files. A name added here must differ from the rest, or the
// test fails on its own input. The lone surrogates 0xD800 and 0xD801 are a close pair, as an
// ordinary UTF-8 conversion turns both into the same replacement.
TEST(StoreNameEncoding, DistinctNamesGetDistinctFiles)
{
    QStringList names;
    for (const auto& c : nameCases())
        names << c.name;
    // Near neighbours of the encoded forms and of the length cut-off.
    names << QStringLiteral("%2E%2E") << QStringLiteral("s-") << QString(1999, QLatin1Char('x'))
          << QString(2000, QLatin1Char('x')) + QLatin1Char('y') << QString(QChar(0xD801))
          << QStringLiteral("a") << QStringLiteral("A") << QStringLiteral("a%00b");
    QSet<QString> files;
    for (const QString& n : names)
        files.insert(zb::store::fileNameFor(n));
    EXPECT_EQ(names.size(), files.size());
}

class StoreFile : public ::testing::Test {
protected:
    // Must stay declared before store: members are initialised in declaration order, and the data
    // folder has to be exported before Store::open runs.
    zb::test::TempDataDir dir;
    std::shared_ptr<Store> store = Store::open(QStringLiteral("system"));
};

TEST_F(StoreFile, IsOwnerOnlyAndLeavesNoTemporaries)
{
    ASSERT_TRUE(store->setValue(QStringLiteral("a"), 1));
    // The second write meets an existing file, so the checks below cover replacing a file as well
    // as creating one.
    ASSERT_TRUE(store->setValue(QStringLiteral("b"), 2));
    struct stat st {};
    ASSERT_EQ(0, ::stat(QFile::encodeName(store->filePath()).constData(), &st));
    // st_mode also carries the file type, so only the permission bits are compared.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    ASSERT_EQ(0, ::stat(QFile::encodeName(storesDir(dir)).constData(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_EQ(1, filesIn(storesDir(dir)).size());
}

// The file is widened to 0644 between two writes. The second write has to bring it back to 0600,
// so the mode must not be carried over from the file being replaced.
TEST_F(StoreFile, KeepsOwnerOnlyWhenTheFileWasWidened)
{
    ASSERT_TRUE(store->setValue(QStringLiteral("a"), 1));
    ::chmod(QFile::encodeName(store->filePath()).constData(), 0644);
    ASSERT_TRUE(store->setValue(QStringLiteral("a"), 2));
    struct stat st {};
    ASSERT_EQ(0, ::stat(QFile::encodeName(store->filePath()).constData(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(StoreFile, KeysContainsRemoveAndClearReachTheDisk)
{
    ASSERT_TRUE(store->setValue(QStringLiteral("a"), 1));
    ASSERT_TRUE(store->setValue(QStringLiteral("b"), QStringLiteral("two")));
    // The comparison includes order, so keys() is expected to list "a" before "b".
    EXPECT_EQ((QStringList{QStringLiteral("a"), QStringLiteral("b")}), store->keys());
    EXPECT_TRUE(store->contains(QStringLiteral("b")));

    ASSERT_TRUE(store->remove(QStringLiteral("a")));
    EXPECT_FALSE(store->contains(QStringLiteral("a")));
    EXPECT_FALSE(othercopy::value(QStringLiteral("system"), QStringLiteral("a")).isValid());
    EXPECT_EQ(QVariant(QStringLiteral("two")),
              othercopy::value(QStringLiteral("system"), QStringLiteral("b")));
    // Removing a key that is not there counts as success: the caller's wish already holds.
    EXPECT_TRUE(store->remove(QStringLiteral("missing")));

    ASSERT_TRUE(store->clear());
    EXPECT_TRUE(store->keys().isEmpty());
    EXPECT_FALSE(othercopy::value(QStringLiteral("system"), QStringLiteral("b")).isValid());
    // After clear() the key is absent, so the caller's default of 5 comes back instead of the old
    // "two".
    EXPECT_EQ(QVariant(5), store->value(QStringLiteral("b"), 5));
}

// The fixture keeps its handle alive throughout, so an equal address really means the same object.
// Names differing only in case are separate stores.
TEST_F(StoreFile, OpenGivesOneSharedHandlePerName)
{
    EXPECT_EQ(store.get(), Store::open(QStringLiteral("system")).get());
    EXPECT_NE(store.get(), Store::open(QStringLiteral("System")).get());
}

// An unsupported type is refused at the top level and also inside a map within a list, so the
// check has to descend into containers. After all three refusals the first value must still be
// there, both through this handle and on disk.
TEST_F(StoreFile, RefusesValuesItCannotStoreAndKeepsThePrevious)
{
    ASSERT_TRUE(store->setValue(QStringLiteral("k"), 1));
    EXPECT_FALSE(store->setValue(QStringLiteral("k"), QPoint(1, 2)));
    EXPECT_FALSE(store->setValue(QStringLiteral("k"),
                                 QVariantList{QVariantMap{{QStringLiteral("p"), QPoint()}}}));
    QVariant deep = 1;
    // Wraps the number in MAX_DEPTH + 1 lists, which is beyond the bound;
    // TheDeepestStorableValueReadsBack covers the accepted side.
    for (int i = 0; i < codec::MAX_DEPTH + 1; ++i)
        deep = QVariantList{deep};
    EXPECT_FALSE(store->setValue(QStringLiteral("k"), deep));
    EXPECT_EQ(QVariant(1), store->value(QStringLiteral("k")));
    EXPECT_EQ(QVariant(1), othercopy::value(QStringLiteral("system"), QStringLiteral("k")));
}

TEST_F(StoreFile, RefusesAWriteThatWouldOutgrowTheReadBound)
{
    ASSERT_TRUE(store->setValue(QStringLiteral("kept"), QStringLiteral("v")));
    // The bytes alone are as many as a whole file may hold, so with the surrounding structure
    // added the result is too large under any encoding.
    EXPECT_FALSE(store->setValue(QStringLiteral("big"), QByteArray(codec::MAX_FILE_BYTES, 'x')));
    EXPECT_FALSE(store->contains(QStringLiteral("big")));
    // Nothing was set aside: a fresh read still finds the earlier key.
    EXPECT_EQ(QVariant(QStringLiteral("v")),
              othercopy::value(QStringLiteral("system"), QStringLiteral("kept")));
    EXPECT_EQ(1, filesIn(storesDir(dir)).size());
}

TEST_F(StoreFile, TheDeepestStorableValueReadsBack)
{
    QVariant deep = 1;
    // Starting at 1 gives MAX_DEPTH - 1 lists. With a bound of 4 that would be [[[1]]]: three
    // lists, and the number itself as the fourth level.
    for (int i = 1; i < codec::MAX_DEPTH; ++i)
        deep = QVariantList{deep};
    ASSERT_TRUE(store->setValue(QStringLiteral("k"), deep));
    expectSame(deep, othercopy::value(QStringLiteral("system"), QStringLiteral("k")));
}

TEST(StoreWriteFailure, IsReportedAndNotKeptInMemory)
{
    QTemporaryDir tmp;
    // A regular file stands where the data folder should be, so nothing can be created beneath it.
    // This fails even for root, which a folder without write permission would not.
    const QString blocker = tmp.path() + QStringLiteral("/not-a-folder");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qputenv("ZEMBRIO_DATA_DIR", QFile::encodeName(blocker));
    auto store = Store::open(QStringLiteral("app"));
    EXPECT_FALSE(store->setValue(QStringLiteral("k"), 1));
    // A value that never reached the disk must not stay readable through the handle, or this
    // process and the next reader of the file would disagree.
    EXPECT_FALSE(store->contains(QStringLiteral("k")));
    qunsetenv("ZEMBRIO_DATA_DIR");
}

// Two copies of the library in one process, as the launcher and the module have.
class StoreCopies : public ::testing::Test {
protected:
    zb::test::TempDataDir dir;
    const QString name = QStringLiteral("app");
    std::shared_ptr<Store> mine = Store::open(name);
};

// The other tests of this fixture depend on this one. If both names led to a single loaded copy,
// they would pass from shared memory without any file being read again.
TEST_F(StoreCopies, AreDistinctCopies)
{
    EXPECT_NE(static_cast<const void*>(mine.get()), othercopy::handle(name));
}

TEST_F(StoreCopies, SeeEachOthersWritesOnTheNextRead)
{
    ASSERT_TRUE(mine->setValue(QStringLiteral("revision"), 1));
    EXPECT_EQ(QVariant(1), othercopy::value(name, QStringLiteral("revision")));

    ASSERT_TRUE(othercopy::setValue(name, QStringLiteral("apid"), QStringLiteral("push-1")));
    EXPECT_EQ(QVariant(QStringLiteral("push-1")), mine->value(QStringLiteral("apid")));

    // Each copy's write starts from the other's last one, so neither loses a key.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(mine->setValue(QStringLiteral("revision"), i));
        ASSERT_TRUE(othercopy::setValue(name, QStringLiteral("apid"), QString::number(i)));
        // A write based on stale contents shows up here. In round 5, if the other copy had not
        // reread the file before writing "apid", it would put back the "revision" of 4 it last
        // saw.
        EXPECT_EQ(QVariant(i), othercopy::value(name, QStringLiteral("revision")));
        EXPECT_EQ(QVariant(QString::number(i)), mine->value(QStringLiteral("apid")));
    }

    ASSERT_TRUE(othercopy::remove(name, QStringLiteral("revision")));
    EXPECT_FALSE(mine->contains(QStringLiteral("revision")));
}

// One damaged or foreign file: the label for the test's name and the exact bytes to plant.
struct BadFileCase {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const BadFileCase& c, std::ostream* os)
{
    *os << c.name;
}

// The store's name is encoded into the file, so the same contents made for "system" are well
// formed yet wrong under the file name of "app".
QByteArray validFile(const QString& name)
{
    return codec::encode(
        name, QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}, {QStringLiteral("n"), 1.5}});
}

// Builds the file text by hand, because setValue refuses values this deep. Each pass wraps one
// more tagged list around the integer: nested(1) holds ["l",[["i",1]]].
QByteArray nested(int depth)
{
    QByteArray v = "[\"i\",1]";
    for (int i = 0; i < depth; ++i)
        v = "[\"l\",[" + v + "]]";
    return "{\"format\":\"zembrio-store\",\"version\":1,\"name\":\"app\",\"values\":{\"k\":" + v +
           "}}";
}

std::vector<BadFileCase> badFiles()
{
    // The UnknownVersion case edits these bytes by text search, so it relies on the encoder
    // writing "version":1 without a space. If that text were not found, the file would stay valid
    // and the case would fail.
    const QByteArray valid = validFile(QStringLiteral("app"));
    return {
        {"Empty", QByteArray()},
        {"Garbage", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"Truncated", valid.left(valid.size() / 2)},
        {"JsonButNotAStore", "{\"a\":1}"},
        {"JsonArray", "[1,2]"},
        {"UnknownVersion", QByteArray(valid).replace("\"version\":1", "\"version\":9")},
        {"UntaggedValue",
         "{\"format\":\"zembrio-store\",\"version\":1,\"name\":\"app\",\"values\":{\"k\":3}}"},
        {"UnknownTag", "{\"format\":\"zembrio-store\",\"version\":1,\"name\":\"app\",\"values\":{"
                       "\"k\":[\"z\",3]}}"},
        {"TagPayloadMismatch", "{\"format\":\"zembrio-store\",\"version\":1,\"name\":\"app\","
                               "\"values\":{\"k\":[\"i\",\"3\"]}}"},
        {"IntOutOfRange", "{\"format\":\"zembrio-store\",\"version\":1,\"name\":\"app\",\"values\":"
                          "{\"k\":[\"i\",1e12]}}"},
        {"BadBase64", "{\"format\":\"zembrio-store\",\"version\":1,\"name\":\"app\",\"values\":{"
                      "\"k\":[\"y\",\"!!\"]}}"},
        {"NestedTooDeep", nested(codec::MAX_DEPTH + 1)},
        {"AnotherStoresFile", validFile(QStringLiteral("system"))},
        {"Oversized", QByteArray(codec::MAX_FILE_BYTES + 1, ' ')},
    };
}

class StoreBadFiles : public ::testing::TestWithParam<BadFileCase> {
protected:
    zb::test::TempDataDir dir;
};

TEST_P(StoreBadFiles, AreKeptAsideAndTheStoreStartsEmpty)
{
    const QByteArray bytes = GetParam().bytes;
    const QString stores = storesDir(dir);
    ASSERT_TRUE(QDir().mkpath(stores));
    // Uses the library's own naming, so the planted file sits exactly where the store will look
    // for it.
    const QString path = stores + QLatin1Char('/') + zb::store::fileNameFor(QStringLiteral("app"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(bytes.size(), f.write(bytes));
    }

    auto store = Store::open(QStringLiteral("app"));
    // The keys are read before the path is checked, so the store has had to deal with the file by
    // then.
    EXPECT_TRUE(store->keys().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    const QStringList aside = QDir(stores).entryList(
        {QFileInfo(path).fileName() + QStringLiteral(".bad-*")}, QDir::Files);
    ASSERT_EQ(1, aside.size());
    QFile kept(stores + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, so a mismatch in the Oversized case does not print the whole
    // buffer.
    EXPECT_TRUE(kept.readAll() == bytes);

    // Setting the old file aside must leave the store usable: a new write succeeds and the other
    // copy can read it.
    ASSERT_TRUE(store->setValue(QStringLiteral("k"), 1));
    EXPECT_EQ(QVariant(1), othercopy::value(QStringLiteral("app"), QStringLiteral("k")));
}

INSTANTIATE_TEST_SUITE_P(Files, StoreBadFiles, ::testing::ValuesIn(badFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreUnreadableFile, IsKeptAsideSoTheNextWriteCannotReplaceIt)
{
    zb::test::TempDataDir dir;
    const QString stores = storesDir(dir);
    const QString path = stores + QLatin1Char('/') + zb::store::fileNameFor(QStringLiteral("app"));
    // A folder where the file should be: it exists but cannot be read as one.
    ASSERT_TRUE(QDir().mkpath(path));
    {
        // The file inside makes the folder non-empty and later shows that the folder was moved
        // with its contents.
        QFile inside(path + QStringLiteral("/keep"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("data");
    }

    auto store = Store::open(QStringLiteral("app"));
    EXPECT_TRUE(store->keys().isEmpty());
    ASSERT_TRUE(store->setValue(QStringLiteral("k"), 1));
    // The write has put a regular file at the path the folder held. The folder itself is looked up
    // with QDir::Dirs, since what was set aside is not a file.
    EXPECT_TRUE(QFileInfo(path).isFile());
    const QStringList aside =
        QDir(stores).entryList({QFileInfo(path).fileName() + QStringLiteral(".bad-*")}, QDir::Dirs);
    ASSERT_EQ(1, aside.size());
    EXPECT_TRUE(QFile::exists(stores + QLatin1Char('/') + aside.first() + QStringLiteral("/keep")));
}

// The counterpart of the NestedTooDeep case: MAX_DEPTH - 1 lists around one integer still decode,
// so the bound is not applied too early.
TEST(StoreCodec, AcceptsNestingUpToTheBound)
{
    EXPECT_TRUE(codec::decode(nested(codec::MAX_DEPTH - 1)).has_value());
}

} // namespace
