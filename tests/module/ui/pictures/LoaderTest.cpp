// The picture cache: its keys, its idle sweep on the test clock, merging of requests over a
// fake network, avatar mode, failures and the big-avatar crops.
#include "PictureFixture.h"
#include "module/core/Settings.h"
#include "module/ui/pictures/AvatarGenerator.h"
#include "module/users/UserServices.h"

#include <QSet>

using namespace lumo;
using namespace lumo::test;

using namespace Qt::StringLiterals;

namespace {

const QString PHOTO = QStringLiteral("https://img.example/u/1/photo.jpg");

// Records what a picture callback receives. The count tells a single answer from a repeated one,
// while picture and id hold the latest.
struct Answer {
    int calls = 0;
    QImage picture;
    QString id;
    // The callback holds a pointer to this object, so an Answer must stay in place and alive until
    // its load has been answered or withdrawn.
    PictureCallback callback()
    {
        return [this](const QImage& p, const QString& i) {
            ++calls;
            picture = p;
            id = i;
        };
    }
};

// ---- cache key ----

struct KeyCase {
    const char* name;
    QString sideApiTestHost;
    QString url;
    bool avatar;
    QString key;
};

class CacheKey : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override { resetModuleState(); }
    void TearDown() override
    {
        // The test host belongs to services shared by the whole program, so it is removed again
        // before the module state is reset. Left in place, it would rewrite addresses in later
        // tests.
        installUserServices({});
        resetModuleState();
    }
};

TEST_P(CacheKey, IsTheModeAndTheNormalisedUrl)
{
    const KeyCase& c = GetParam();
    UserServices services;
    services.sideApiTestHost = c.sideApiTestHost;
    installUserServices(services);
    EXPECT_EQ(BitmapLoaderManager::cacheKey(c.url, c.avatar), c.key);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CacheKey,
    ::testing::Values(
        KeyCase{
            "HttpsPlain", {}, u"https://a.example/p.png"_s, false, u"p|https://a.example/p.png"_s},
        KeyCase{"HttpTakesTheSettingsScheme",
                {},
                u"http://a.example/p.png"_s,
                false,
                u"p|https://a.example/p.png"_s},
        KeyCase{"AnySchemeBeforeTheFirstSeparator",
                {},
                u"ftp://a.example/x://y"_s,
                true,
                u"a|https://a.example/x://y"_s},
        KeyCase{"AvatarModeIsItsOwnKey",
                {},
                u"https://a.example/p.png"_s,
                true,
                u"a|https://a.example/p.png"_s},
        KeyCase{"DottedTestHostRewritten", u"beta.side.example"_s,
                u"http://beta.side.example/a.png"_s, false,
                u"p|https://beta-dot-side.example/a.png"_s},
        KeyCase{"OnlyTheFirstTestHostRewritten", u"beta.side.example"_s,
                u"https://beta.side.example/beta.side.example.png"_s, false,
                u"p|https://beta-dot-side.example/beta.side.example.png"_s},
        KeyCase{"OtherHostsUntouched", u"beta.side.example"_s, u"https://side.example/a.png"_s,
                false, u"p|https://side.example/a.png"_s},
        KeyCase{"NameIsItsOwnKeyInBothModes", {}, u"anna"_s, true, u"n|anna"_s},
        KeyCase{"NamePlain", {}, u"anna"_s, false, u"n|anna"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureFixture, SchemeDifferentFromTheSettingsSharesTheCacheEntry)
{
    Answer a;
    BitmapLoaderManager::load(QStringLiteral("http://img.example/u/1/photo.jpg"), a.callback());
    ASSERT_EQ(network.requests.size(), 1u);
    EXPECT_EQ(network.requests[0].url.toString(), PHOTO) << "fetched with the settings' scheme";
    deliver(PHOTO, encoded(bandedPhoto(40, 30), "PNG"), [&] { return a.calls == 1; });
    Answer b;
    BitmapLoaderManager::load(QStringLiteral("ftp://img.example/u/1/photo.jpg"), b.callback());
    EXPECT_EQ(b.calls, 1) << "a cache hit answers before load returns";
    EXPECT_EQ(network.requests.size(), 1u);
    // Equal cacheKey values mean that both callers hold the same image data, not two decoded
    // copies.
    EXPECT_EQ(b.picture.cacheKey(), a.picture.cacheKey()) << "one shared picture";
}

// ---- the sweep ----

struct SweepCase {
    const char* name;
    qint64 useAt; // a later use (getItem), or -1
    qint64 lookAt;
    bool present;
};

class PoolSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(PoolSweep, DropsWhatWasIdleLongerThanMaxTimeAtASweep)
{
    const SweepCase& c = GetParam();
    // The clock is not handed to the pool, so it has to exist before the pool is built and arms
    // its sweep.
    zb::test::ManualClock clock;
    PoolByTime<int> pool(60000);
    pool.addItem(QStringLiteral("k"), 7);
    if (c.useAt >= 0) {
        clock.advance(c.useAt);
        // The lookup itself is the use that restarts the idle time; there is no separate call for
        // it.
        ASSERT_EQ(pool.getItem(QStringLiteral("k")).value_or(0), 7);
    }
    // lookAt is a point in time while advance takes a distance. With a use at 70000 and a look at
    // 120000 the clock moves on by 50000.
    clock.advance(c.lookAt - clock.now());
    // The check uses contains, since getItem would count as another use of the entry.
    EXPECT_EQ(pool.contains(QStringLiteral("k")), c.present);
}

// Sweeps fall at 60000, 120000 and 180000, and an entry goes only when it has been idle for more
// than 60000. Unused, it is exactly 60000 idle at the first sweep and stays, then goes at the
// second. Used at 59999 it is 60001 idle at 120000 and goes; used at 60001 it is 59999 idle and
// stays.
INSTANTIATE_TEST_SUITE_P(
    Rows, PoolSweep,
    ::testing::Values(SweepCase{"BeforeTheFirstSweep", -1, 59999, true},
                      SweepCase{"ExactlyMaxTimeIdleStays", -1, 60000, true},
                      SweepCase{"JustBeforeTheSecondSweep", -1, 119999, true},
                      SweepCase{"GoneAtTheSecondSweep", -1, 120000, false},
                      SweepCase{"UseRestartsIdleTime", 70000, 120000, true},
                      SweepCase{"UsedEntryGoesAtTheSweepAfterItsIdleTime", 70000, 180000, false},
                      SweepCase{"UseJustBeforeASweepGoesOneSweepLater", 59999, 120000, false},
                      SweepCase{"UseJustAfterASweepSurvivesTheNext", 60001, 120000, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PoolByTimeItems, GetStampsAMissingKeyAndRemoveAndDestroyEmpty)
{
    zb::test::ManualClock clock;
    PoolByTime<int> pool(1000);
    EXPECT_FALSE(pool.getItem(QStringLiteral("none")).has_value());
    pool.addItem(QStringLiteral("a"), 1);
    pool.addItem(QStringLiteral("b"), 2);
    pool.removeItem(QStringLiteral("a"));
    EXPECT_FALSE(pool.contains(QStringLiteral("a")));
    // Only "b" is counted, so the earlier lookup of "none" has not left an item behind.
    EXPECT_EQ(pool.size(), 1);
    pool.destroy();
    EXPECT_EQ(pool.size(), 0);
    // A sweep still armed after destroy would show up here as a timer waiting on the clock.
    EXPECT_EQ(clock.armedCount(), 0) << "destroy stops the sweep";
}

TEST_F(PictureFixture, CachedPictureOutlivesItsLastUseBySixtyToOneHundredTwentySeconds)
{
    Answer a;
    BitmapLoaderManager::load(PHOTO, a.callback());
    deliver(PHOTO, encoded(bandedPhoto(20, 20), "PNG"), [&] { return a.calls == 1; });
    EXPECT_TRUE(
        BitmapLoaderManager::getCashed(QStringLiteral("https://never.example/x.png")).isNull());
    // This moves past the sweep at 60 s, which finds the picture idle for no more than the limit
    // and keeps it. The lookup that follows restarts its idle time at 70 s.
    clock.advance(70000);
    EXPECT_FALSE(BitmapLoaderManager::getCashed(PHOTO).isNull()) << "getCashed is a use";
    clock.advance(50000); // the sweep at 120 s finds it 50 s idle
    // The pool's items are read directly because getCashed would count as a use, and the picture
    // would then survive the sweep at 180 s.
    EXPECT_FALSE(BitmapLoaderManager::loadeds().items().isEmpty());
    clock.advance(60000); // at 180 s: 110 s idle
    EXPECT_TRUE(BitmapLoaderManager::getCashed(PHOTO).isNull());
}

// ---- merging ----

TEST_F(PictureFixture, RequestsForOneUrlShareOneTransferAndKeepTheirOwnIds)
{
    Answer a, b, c;
    int owner = 0;
    // The owner pointer tells repeated requests apart. The second one with the same owner is
    // dropped and the first id stays, whereas the two requests without an owner are both kept. The
    // last request differs only in its scheme and still joins the same transfer.
    BitmapLoaderManager::load(PHOTO, a.callback(), false, QStringLiteral("first"), &owner);
    BitmapLoaderManager::load(PHOTO, a.callback(), false, QStringLiteral("again"), &owner);
    BitmapLoaderManager::load(PHOTO, b.callback(), false, QStringLiteral("second"));
    BitmapLoaderManager::load(QStringLiteral("http://img.example/u/1/photo.jpg"), c.callback());
    EXPECT_EQ(network.count(PHOTO), 1);
    EXPECT_EQ(BitmapLoaderManager::loadingCount(), 1);
    deliver(PHOTO, encoded(bandedPhoto(40, 30), "PNG"), [&] { return b.calls > 0; });
    EXPECT_EQ(a.calls, 1) << "one owner registered twice is answered once";
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(a.id, QStringLiteral("first"));
    EXPECT_EQ(b.id, QStringLiteral("second"));
    EXPECT_EQ(c.id, QString());
    EXPECT_EQ(a.picture.size(), QSize(40, 30));
    // Sharing the transfer is not enough: its bytes must also be decoded only once for the three
    // waiters.
    EXPECT_EQ(BitmapLoaderManager::decodeCount(), 1);
    EXPECT_EQ(BitmapLoaderManager::loadingCount(), 0);
}

TEST_F(PictureFixture, PlainAndAvatarRequestsEachGetThePictureTheyAskedFor)
{
    Answer plain, avatar;
    BitmapLoaderManager::load(PHOTO, plain.callback(), false);
    BitmapLoaderManager::load(PHOTO, avatar.callback(), true);
    // The two modes have different cache keys, so they do not merge, and the same address is
    // fetched twice.
    ASSERT_EQ(network.count(PHOTO), 2);
    const QByteArray bytes = encoded(bandedPhoto(400, 300), "PNG");
    // Both transfers have the same address, so each delivery answers one of them, starting with
    // the plain request that was made first.
    deliver(PHOTO, bytes, [&] { return plain.calls == 1; });
    deliver(PHOTO, bytes, [&] { return avatar.calls == 1; });
    EXPECT_EQ(plain.picture.size(), QSize(400, 300));
    EXPECT_EQ(avatar.picture.size(), QSize(100, 100));
    // And from the cache, the other way round.
    Answer plainAgain, avatarAgain;
    BitmapLoaderManager::load(PHOTO, plainAgain.callback(), false);
    BitmapLoaderManager::load(PHOTO, avatarAgain.callback(), true);
    EXPECT_EQ(plainAgain.picture.size(), QSize(400, 300));
    EXPECT_EQ(avatarAgain.picture.size(), QSize(100, 100));
    EXPECT_EQ(network.requests.size(), 2u);
}

// Of 300 x 200 the middle 200 x 200 is kept, columns 50 to 249, and halved. The transparent hole
// from 140 to 159 lands at about 45 to 54, and likewise in height, so (50, 50) lies inside it with
// room for smoothing at its edge.
TEST_F(PictureFixture, AvatarSquareIsTheCentreOfThePhotoOnWhite)
{
    Answer a;
    BitmapLoaderManager::load(PHOTO, a.callback(), true);
    // The format needs an alpha channel, or the transparent pixels set below would be stored as
    // opaque ones.
    QImage withHole = bandedPhoto(300, 200).convertToFormat(QImage::Format_ARGB32);
    for (int y = 90; y < 110; ++y)
        for (int x = 140; x < 160; ++x)
            withHole.setPixelColor(x, y, Qt::transparent);
    deliver(PHOTO, encoded(withHole, "PNG"), [&] { return a.calls == 1; });
    ASSERT_EQ(a.picture.size(), QSize(100, 100));
    EXPECT_FALSE(a.picture.hasAlphaChannel());
    EXPECT_EQ(a.picture.pixelColor(2, 50), QColor(Qt::green)) << "the red band is cut off";
    EXPECT_EQ(a.picture.pixelColor(97, 50), QColor(Qt::green)) << "the blue band is cut off";
    EXPECT_EQ(a.picture.pixelColor(50, 50), QColor(Qt::white)) << "transparency becomes white";
}

TEST_F(PictureFixture, WithdrawnCallbackIsNotCalledButThePictureIsStillCached)
{
    Answer a, b;
    int ownerA = 0;
    BitmapLoaderManager::load(PHOTO, a.callback(), true, {}, &ownerA);
    BitmapLoaderManager::load(PHOTO, b.callback(), true);
    // Withdrawing takes away only the callbacks of this owner. The other request keeps the
    // transfer going, and its picture is stored under the avatar key, which is why getCashed is
    // asked with true.
    BitmapLoaderManager::unload(PHOTO, &ownerA);
    deliver(PHOTO, encoded(bandedPhoto(50, 50), "PNG"), [&] { return b.calls == 1; });
    EXPECT_EQ(a.calls, 0);
    EXPECT_FALSE(BitmapLoaderManager::getCashed(PHOTO, true).isNull());
}

// ---- names and failures ----

struct NameCase {
    const char* name;
    QString value;
    bool letter;
};

class AvatarModeValue : public PictureFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(AvatarModeValue, NameGivesALetterAvatarWithoutATransfer)
{
    const NameCase& c = GetParam();
    Answer a;
    BitmapLoaderManager::load(c.value, a.callback(), true, QStringLiteral("r1"));
    if (c.letter) {
        EXPECT_EQ(a.calls, 1) << "answered before load returns";
        EXPECT_TRUE(network.requests.empty());
        EXPECT_EQ(a.picture.size(), QSize(100, 100));
        EXPECT_EQ(a.picture.pixelColor(1, 1), AvatarGenerator::background(c.value));
        Answer again;
        BitmapLoaderManager::load(c.value, again.callback(), true);
        EXPECT_EQ(again.picture.cacheKey(), a.picture.cacheKey()) << "served from the cache";
    } else {
        EXPECT_EQ(a.calls, 0);
        EXPECT_EQ(network.requests.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AvatarModeValue,
    ::testing::Values(NameCase{"ShortName", u"anna"_s, true},
                      NameCase{"FourteenCharacters", u"http://a.b/c.d"_s, true},
                      NameCase{"LongNameNotStartingWithHttp", u"Anna Maria Karenina Ivanova"_s,
                               true},
                      NameCase{"FifteenCharactersStartingWithHttp", u"https://a.b/c.d"_s, false},
                      NameCase{"Cyrillic", u"Ёжик"_s, true}, NameCase{"Korean", u"김민준"_s, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty address is not a failure: the callback is not called at all, neither with a null
// picture nor with a letter avatar. A caller must not wait for an answer here.
TEST_F(PictureFixture, EmptyUrlDoesNothing)
{
    Answer a;
    BitmapLoaderManager::load(QString(), a.callback(), true);
    BitmapLoaderManager::load(QStringLiteral(""), a.callback(), false);
    BitmapLoaderManager::loadBigAva(QString(), a.callback(), 200);
    EXPECT_EQ(a.calls, 0);
    EXPECT_TRUE(network.requests.empty());
}

// A failure in avatar mode is answered at once with a letter avatar of "N", drawn anew for each
// waiter and kept out of the cache. Were it cached, a short network failure would hide the real
// picture from later requests.
TEST_F(PictureFixture, FailedAvatarDownloadGivesEachWaiterItsOwnNAndCachesNothing)
{
    Answer a, b;
    BitmapLoaderManager::load(PHOTO, a.callback(), true, QStringLiteral("a"));
    BitmapLoaderManager::load(PHOTO, b.callback(), true, QStringLiteral("b"));
    network.answer(PHOTO, {{}, QStringLiteral("404")});
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(a.picture.pixelColor(1, 1), AvatarGenerator::background(QStringLiteral("N")));
    EXPECT_NE(a.picture.cacheKey(), b.picture.cacheKey()) << "one N each";
    EXPECT_EQ(a.id, QStringLiteral("a"));
    EXPECT_EQ(b.id, QStringLiteral("b"));
    EXPECT_TRUE(BitmapLoaderManager::getCashed(PHOTO, true).isNull());
    Answer c;
    BitmapLoaderManager::load(PHOTO, c.callback(), true);
    EXPECT_EQ(network.count(PHOTO), 2) << "the next request downloads again";
}

TEST_F(PictureFixture, FailedPlainDownloadAnswersNull)
{
    Answer a;
    BitmapLoaderManager::load(PHOTO, a.callback(), false, QStringLiteral("x"));
    network.answer(PHOTO, {{}, QStringLiteral("connection refused")});
    EXPECT_EQ(a.calls, 1);
    EXPECT_TRUE(a.picture.isNull());
    EXPECT_EQ(a.id, QStringLiteral("x"));
}

// Outside bytes that are no usable picture answer like a failed transfer, never silence.
struct BadBody {
    const char* name;
    std::function<QByteArray()> bytes;
};

QByteArray truncatedOf(const QByteArray& whole)
{
    // Multiplying before dividing keeps the integer result right: 1000 bytes give 666, whereas 2 /
    // 3 on its own would be 0.
    return whole.left(whole.size() * 2 / 3);
}

const std::vector<BadBody>& badBodies()
{
    // The table is built on the first call and then lives until the program ends, so the reference
    // stays valid. The 33 bytes of "PngHeaderOnly" are the signature (8) and the whole header
    // chunk (4 + 4 + 13 + 4): a well-formed start without any pixel data.
    static const std::vector<BadBody> rows = {
        {"HtmlErrorPage", [] { return QByteArray("<html><body>Not found</body></html>"); }},
        {"Empty", [] { return QByteArray(); }},
        {"TruncatedJpeg", [] { return truncatedOf(encoded(bandedPhoto(200, 150), "JPEG", 90)); }},
        {"TruncatedPng", [] { return truncatedOf(encoded(bandedPhoto(200, 150), "PNG")); }},
        {"Svg",
         [] {
             return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' "
                               "height='10'><rect width='10' height='10'/></svg>");
         }},
        {"PngHeaderOnly", [] { return encoded(bandedPhoto(30, 30), "PNG").left(33); }},
    };
    return rows;
}

class NotAPicture : public PictureFixture, public ::testing::WithParamInterface<BadBody> {};

TEST_P(NotAPicture, AnswersLikeAFailedDownload)
{
    Answer plain, avatar;
    BitmapLoaderManager::load(PHOTO, plain.callback(), false);
    BitmapLoaderManager::load(PHOTO, avatar.callback(), true);
    const QByteArray bytes = GetParam().bytes();
    // The error text is empty, so the transfers themselves succeed and only the bytes are bad.
    // There are two answers because the plain and the avatar request are separate transfers.
    network.answer(PHOTO, {bytes, {}});
    network.answer(PHOTO, {bytes, {}});
    // Unlike a failed transfer, bad bytes are found out only when they are decoded, which may
    // finish later, so the test has to wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return plain.calls && avatar.calls; }, 5000));
    EXPECT_TRUE(plain.picture.isNull());
    EXPECT_EQ(avatar.picture.pixelColor(1, 1), AvatarGenerator::background(QStringLiteral("N")));
    EXPECT_TRUE(BitmapLoaderManager::loadeds().items().isEmpty());
    EXPECT_EQ(BitmapLoaderManager::loadingCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, NotAPicture, ::testing::ValuesIn(badBodies()),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoHostCase {
    const char* name;
    QString url;
};

class NothingToFetch : public PictureFixture, public ::testing::WithParamInterface<NoHostCase> {};

// These addresses name nothing that can be fetched, but unlike an empty one they must be answered,
// and before load returns. The avatar check asks only for some picture, not for a certain letter.
TEST_P(NothingToFetch, IsAnsweredAsAFailureWithoutATransfer)
{
    Answer plain, avatar;
    BitmapLoaderManager::load(GetParam().url, plain.callback(), false);
    BitmapLoaderManager::load(GetParam().url, avatar.callback(), true);
    EXPECT_EQ(plain.calls, 1);
    EXPECT_TRUE(plain.picture.isNull());
    EXPECT_EQ(avatar.calls, 1);
    EXPECT_FALSE(avatar.picture.isNull());
    EXPECT_TRUE(network.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, NothingToFetch,
                         ::testing::Values(NoHostCase{"NoHost", u"https:///uploads/avatar/1.jpg"_s},
                                           NoHostCase{"SchemeOnly", u"https://"_s},
                                           NoHostCase{"LongWordWithoutSeparator",
                                                      u"httpwithoutseparator/x.png"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- big avatars ----

TEST_F(PictureFixture, BigAvaCropsTheMiddleSquareAndKeepsTheFullPicture)
{
    Answer a;
    BitmapLoaderManager::loadBigAva(PHOTO, a.callback(), 200);
    deliver(PHOTO, encoded(bandedPhoto(400, 300), "PNG"), [&] { return a.calls == 1; });
    ASSERT_EQ(a.picture.size(), QSize(200, 200));
    for (const QPoint p : {QPoint(1, 1), QPoint(198, 1), QPoint(100, 100), QPoint(1, 198)})
        EXPECT_EQ(a.picture.pixelColor(p), QColor(Qt::green)) << p.x() << "," << p.y();
    // The cache keeps the whole photo under its plain key and not the crop, so later calls can cut
    // any size from it without another transfer.
    EXPECT_EQ(BitmapLoaderManager::getCashed(PHOTO).size(), QSize(400, 300));
    Answer b;
    BitmapLoaderManager::loadBigAva(PHOTO, b.callback(), 200);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(b.picture.size(), QSize(200, 200));
    Answer full;
    // A size of 0 asks for no crop and gives the full picture.
    BitmapLoaderManager::loadBigAva(PHOTO, full.callback(), 0);
    EXPECT_EQ(full.picture.size(), QSize(400, 300));
    EXPECT_EQ(network.requests.size(), 1u);
}

// The first call for a name answers with the letter avatar as it was drawn, 100 x 100. The second
// finds it in the cache and goes through the crop, which brings it to the 200 asked for.
TEST_F(PictureFixture, BigAvaOfANameIsUncroppedFirstAndCroppedAfterwards)
{
    Answer a, b;
    BitmapLoaderManager::loadBigAva(QStringLiteral("anna"), a.callback(), 200);
    EXPECT_EQ(a.picture.size(), QSize(100, 100));
    BitmapLoaderManager::loadBigAva(QStringLiteral("anna"), b.callback(), 200);
    EXPECT_EQ(b.picture.size(), QSize(200, 200));
    EXPECT_TRUE(network.requests.empty());
}

TEST_F(PictureFixture, BigAvaFailureGivesALetterAvatarOfTheUrl)
{
    Answer a;
    BitmapLoaderManager::loadBigAva(PHOTO, a.callback(), 150);
    network.answer(PHOTO, {{}, QStringLiteral("gone")});
    // The letter avatar for a failure is drawn at the size asked for, and like the "N" of avatar
    // mode it is not cached.
    EXPECT_EQ(a.picture.size(), QSize(150, 150));
    EXPECT_TRUE(BitmapLoaderManager::getCashed(PHOTO).isNull());
}

// ---- cards and the static addresses ----

struct UrlCase {
    const char* name;
    QString resolution;
    std::function<QString()> build;
    QString expected;
};

class UrlBuilders : public ::testing::TestWithParam<UrlCase> {
protected:
    // The tests change global settings, so the state is reset before and after each row to keep
    // rows and later tests independent.
    void SetUp() override { resetModuleState(); }
    void TearDown() override { resetModuleState(); }
};

TEST_P(UrlBuilders, JoinTheImageHostTheResolutionAndTheName)
{
    // The expected form is image host, kind, resolution, then the name with ".png": card 17 at
    // resolution "s" gives ".../cards/s/17.png". The type goes in as it is, so -3 gives "-3.png".
    Settings::IMG_URL = QStringLiteral("https://img.example/lumo/img");
    Settings::RESOLUTION = GetParam().resolution;
    EXPECT_EQ(GetParam().build(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UrlBuilders,
    ::testing::Values(
        UrlCase{"Card", u"s"_s, [] { return BitmapLoaderManager::getCardURL(17); },
                u"https://img.example/lumo/img/cards/s/17.png"_s},
        UrlCase{"CardNegativeType", u"l"_s, [] { return BitmapLoaderManager::getCardURL(-3); },
                u"https://img.example/lumo/img/cards/l/-3.png"_s},
        UrlCase{"Stuff", u"m"_s, [] { return BitmapLoaderManager::getStuffURL(u"coin_big"_s); },
                u"https://img.example/lumo/img/stuff/m/coin_big.png"_s},
        UrlCase{"Sticker", u"l"_s, [] { return BitmapLoaderManager::getSickerURL(u"cat_3"_s); },
                u"https://img.example/lumo/img/stickers/l/cat_3.png"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureFixture, CardIconOfAMissingPictureCarriesNoPicture)
{
    Settings::IMG_URL = QStringLiteral("https://img.example/lumo/img");
    int calls = 0;
    CardIcon got;
    // The icon starts with a 1 x 1 picture, so a null one at the end can only have come from the
    // callback and not from the default value.
    got.bitmapData = QImage(1, 1, QImage::Format_RGB32);
    BitmapLoaderManager::loadCardIcon(5, [&](const CardIcon& icon) {
        ++calls;
        got = icon;
    });
    network.answer(BitmapLoaderManager::getCardURL(5), {{}, QStringLiteral("404")});
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(got.bitmapData.isNull());
}

TEST_F(PictureFixture, CardLoadsInPlainMode)
{
    Settings::IMG_URL = QStringLiteral("https://img.example/lumo/img");
    Answer a;
    BitmapLoaderManager::loadCard(9, a.callback());
    deliver(BitmapLoaderManager::getCardURL(9), encoded(bandedPhoto(120, 80), "PNG"),
            [&] { return a.calls == 1; });
    // The size tells the modes apart: avatar mode would have cut the 120 x 80 card down to a 100 x
    // 100 square.
    EXPECT_EQ(a.picture.size(), QSize(120, 80));
}

} // namespace
