/*
 * Checks the rules a User applies when its fields are written, and how User::createFromGAE turns a
 * server's key-value object into a user. Rules with many inputs run as parameterized suites: a
 * case struct carries a label, an input and the expected result, and one TEST_P body applies them.
 * Behaviour that needs several steps sits in TEST_F bodies. The tests steer outside answers
 * through fixture members such as likes, gifts, translit and buffs, set before the call that needs
 * them. The level table, the user pool and the signed-in user are reached through static calls, so
 * they are shared by the users within a test.
 */
#include "ModelsFixture.h"
#include "module/core/Settings.h"

#include <QDateTime>

using namespace lumo;
using lumo::test::ChangeLog;
using lumo::test::ModelsTest;
using lumo::test::registeredId;

namespace {

// One row of the name table: the text given to setName and the text name() must return afterwards.
struct NameCase {
    const char* label;
    // GoogleTest finds this overload through argument-dependent lookup and prints the label when a
    // case fails; without it the struct would be dumped as raw bytes.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }
    QString written;
    QString expected;
};

// An empty class is enough: it joins the models fixture to a parameter type, and gives the suite
// its own name for INSTANTIATE_TEST_SUITE_P to refer to.
class UserNameRule : public ModelsTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(UserNameRule, CutsThenFilters)
{
    // A fresh user per case matters for the empty input, which must leave the initial name in
    // place.
    User u(registeredId());
    u.setName(GetParam().written);
    EXPECT_EQ(u.name(), GetParam().expected);
}

// The character lies outside the basic plane, so a QString stores it as two UTF-16 units; six
// repeats take up 12 units.
const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");

// The cut to 14 UTF-16 units comes before the filter, and fewer than three remaining characters
// give "Guest". Six emoji use 12 units, so the cut leaves them plus "ab"; the filter drops the
// emoji and two letters are too few. Filtering first would have kept "abcde". An empty input is no
// write at all, so the initial "Gst" stays, which is deliberately distinct from "Guest". The
// labels become test name suffixes, so they must be unique here and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserNameRule,
    ::testing::Values(
        NameCase{"TwentyLatinCutTo14", QStringLiteral("abcdefghijklmnopqrst"),
                 QStringLiteral("abcdefghijklmn")},
        NameCase{"ThreeCyrillicStay", QString::fromUtf8("Жук"), QString::fromUtf8("Жук")},
        NameCase{"LetterAndCheckMark", QString::fromUtf8("a\u2713"), QStringLiteral("Guest")},
        NameCase{"TwoLetters", QStringLiteral("ab"), QStringLiteral("Guest")},
        NameCase{"EmptyKeepsOld", QString(), QStringLiteral("Gst")},
        NameCase{"SixEmojiThenFiveLatin", emoji.repeated(6) + QStringLiteral("abcde"),
                 QStringLiteral("Guest")},
        NameCase{"PunctuationRemoved", QStringLiteral("Jo#hn_ D!oe"), QStringLiteral("John Doe")},
        NameCase{"ExcludedArabicMarksAndEmbedding",
                 QString::fromUtf8("\u0628\u065B\u0628\u0670\u0628\u202B"),
                 QString::fromUtf8("\u0628\u0628\u0628")},
        NameCase{"HangulCjkYoKept", QString::fromUtf8("\uAC00\u4E00\u0401\u0451"),
                 QString::fromUtf8("\uAC00\u4E00\u0401\u0451")}),
    [](const auto& info) { return std::string(info.param.label); });

// One row of the avatar table; an empty stored value also switches what avatar() is expected to
// return.
struct AvatarCase {
    const char* label;
    friend void PrintTo(const AvatarCase& c, std::ostream* os) { *os << c.label; }
    QString written;
    QString stored; // empty: no picture
};

class UserAvatarRule : public ModelsTest, public ::testing::WithParamInterface<AvatarCase> {};

TEST_P(UserAvatarRule, PlaceholdersMeanNoPicture)
{
    User u(registeredId());
    // The name has to be known because avatar() falls back to it when no picture is stored.
    u.setName(QStringLiteral("Alice"));
    u.setAvatar(GetParam().written);
    // storedAvatar() shows what was really kept, while avatar() hides an empty value behind the
    // name, so both are needed to tell "no picture" from a picture.
    EXPECT_EQ(u.storedAvatar(), GetParam().stored);
    EXPECT_EQ(u.avatar(),
              GetParam().stored.isEmpty() ? QStringLiteral("Alice") : GetParam().stored);
}

// The first eight rows are placeholder pictures and must be stored as empty; the scheme does not
// matter for the graph links, which appear with both http and https. The last two rows are real
// pictures: http becomes https, and the test host also has the dot after "apitest" turned into
// "-dot-".
INSTANTIATE_TEST_SUITE_P(
    Cases, UserAvatarRule,
    ::testing::Values(
        AvatarCase{"Zero", QStringLiteral("0"), {}}, AvatarCase{"One", QStringLiteral("1"), {}},
        AvatarCase{"Two", QStringLiteral("2"), {}},
        AvatarCase{
            "GraphApi", QStringLiteral("https://graph.facebook.com/123/picture?type=large"), {}},
        AvatarCase{"GraphApiHttp", QStringLiteral("http://graph.facebook.com/123/picture"), {}},
        AvatarCase{"PlatformMaleOtherScheme",
                   QStringLiteral("http://web.example/skin/images/avatar_male_100x100.png"),
                   {}},
        AvatarCase{"PlatformFemale",
                   QStringLiteral("https://web.example/skin/images/avatar_female_100x100.png"),
                   {}},
        AvatarCase{"GoogleNoPhoto",
                   QStringLiteral("http://lh3.googleusercontent.com/-XdUIqdMkCWA/AAAAAAAAAAI/"
                                  "AAAAAAAAAAA/4252rscbv5M/photo.jpg"),
                   {}},
        AvatarCase{"RealPictureGetsScheme", QStringLiteral("http://img.example/u/1_100_100.jpg"),
                   QStringLiteral("https://img.example/u/1_100_100.jpg")},
        AvatarCase{"TestHostRewritten", QStringLiteral("http://apitest.side.example/a.png"),
                   QStringLiteral("https://apitest-dot-side.example/a.png")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ModelsTest, PhotoDerivesTheSmallAvatar)
{
    // Writing the photo is enough to fill the avatar: the trailing size 800_600 is replaced by
    // 100_100, the extension becomes jpg and the scheme becomes https.
    User u(registeredId());
    u.setPhoto(QStringLiteral("http://img.example/x_800_600.png"));
    EXPECT_EQ(u.storedAvatar(), QStringLiteral("https://img.example/x_100_100.jpg"));

    // A photo address without a size part offers nothing to derive a small picture from, so the
    // stored avatar stays empty and avatar() reads as the name.
    User plain(registeredId('b'));
    plain.setName(QStringLiteral("Bob"));
    plain.setPhoto(QStringLiteral("https://img.example/photo.png"));
    EXPECT_TRUE(plain.storedAvatar().isEmpty());
    EXPECT_EQ(plain.avatar(), QStringLiteral("Bob"));

    // A server object's own "avatar" wins over the one derived from a short photo URL.
    const UserPtr fromServer = User::createFromGAE(
        {{QStringLiteral("photo"), QStringLiteral("https://img.example/p.png")},
         {QStringLiteral("avatar"), QStringLiteral("https://img.example/own.jpg")}},
        registeredId('c'));
    EXPECT_EQ(fromServer->storedAvatar(), QStringLiteral("https://img.example/own.jpg"));
}

// One row of the level table test: an experience value and the level it must lead to.
struct LevelCase {
    const char* label;
    friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.label; }
    int experience;
    int expectedLevel;
};

// Gives the level cases their own suite on top of the shared models fixture.
class UserLevel : public ModelsTest, public ::testing::WithParamInterface<LevelCase> {};

// The level is the index of the first threshold strictly above the experience. With {0, 100, 300},
// 99 stops at 100, index 1, while 100 is not above itself and moves on to 300, index 2. From 300
// upwards no threshold qualifies, and the level already held is kept.
TEST_P(UserLevel, FirstThresholdAboveExperience)
{
    // The table has to be in place before setExperience, which works out the level as part of the
    // write.
    User::setExpToLvl({0, 100, 300});
    User u(registeredId());
    // A three-entry table can only yield indexes up to 2, so a 7 read later proves that the level
    // was left alone.
    u.setLvl(7);
    u.setExperience(100000); // beyond the table: the level stays 7
    u.setExperience(GetParam().experience);
    EXPECT_EQ(u.lvl(), GetParam().expectedLevel);
}

// The rows sit on both sides of each threshold: 99 and 100, then 299 and 300. The value 300 equals
// the last entry, so it already counts as past the end of the table.
INSTANTIATE_TEST_SUITE_P(Cases, UserLevel,
                         ::testing::Values(LevelCase{"Zero", 0, 1}, LevelCase{"Ninety9", 99, 1},
                                           LevelCase{"Hundred", 100, 2}, LevelCase{"Two99", 299, 2},
                                           LevelCase{"ThreeHundredKeepsPrevious", 300, 7},
                                           LevelCase{"BeyondKeepsPrevious", 100000, 7}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ModelsTest, LevelTableRecomputesPooledAndSignedInUsersButEmptyTableChangesNothing)
{
    // Relies on the level table being empty at the start: the experience of 150 is written first
    // and must not produce a level by itself.
    const UserPtr pooled = User::make(registeredId('p'));
    pooled->setExperience(150);
    PoolUsers::addUser(pooled);
    const UserPtr me = User::make(registeredId('m'));
    me->setExperience(20);
    // The signed-in user is handed only to My here and not to PoolUsers::addUser, so the new table
    // has to reach it by a separate route from the pooled one.
    My::setInfo(me);
    EXPECT_EQ(pooled->lvl(), 0) << "no table, no level";

    // Installing the table recomputes existing users without any new experience: 150 lies below
    // 300, index 2, and 20 lies below 100, index 1.
    User::setExpToLvl({0, 100, 300});
    EXPECT_EQ(pooled->lvl(), 2);
    EXPECT_EQ(me->lvl(), 1);

    // An empty table has no thresholds to compare with, so levels worked out earlier survive
    // rather than falling back to 0.
    User::setExpToLvl({});
    EXPECT_EQ(pooled->lvl(), 2);
    EXPECT_EQ(me->lvl(), 1);
}

TEST_F(ModelsTest, SignedInExperienceCountsTheCurrentBroadcastsLikes)
{
    // Stored experience is 90 for both users, just under the threshold of 100, so the extra likes
    // alone decide whether the level changes.
    User::setExpToLvl({0, 100, 300});
    const UserPtr me = User::make(registeredId('m'));
    me->setExperience(90);
    My::setInfo(me);
    User other(registeredId('o'));
    other.setExperience(90);

    // Likes are added while reading and only for the signed-in user: 90 + 15 gives 105, whereas
    // the other user still reads 90.
    likes = 15;
    EXPECT_EQ(me->experience(), 105);
    EXPECT_EQ(other.experience(), 90);
    // The level follows the sum rather than the stored value: 105 is below 300, giving level 2,
    // where 90 would have given 1. The stored experience must stay 90, or the likes would be
    // counted again at the next read.
    me->updateLevel();
    EXPECT_EQ(me->lvl(), 2);
    EXPECT_EQ(me->storedExperience(), 90);
}

TEST_F(ModelsTest, ChangesNotifyOnceWithOldAndNewAndRepeatsNotifyNobody)
{
    User u(registeredId());
    // The log is attached before the first write, so it sees each notification the user sends from
    // here on.
    ChangeLog log(u);
    u.setCountry(QStringLiteral("DE"));
    u.setCountry(QStringLiteral("DE"));
    u.setAge(30);
    u.setAge(30);
    // Four writes leave two entries, since the second write of each pair repeats the current
    // value. The test stops here on a mismatch because the lines below index into the list.
    ASSERT_EQ(log.entries.size(), 2);
    EXPECT_EQ(log.entries[0], std::make_tuple(QStringLiteral("country"), QVariant(QString()),
                                              QVariant(QStringLiteral("DE"))));
    // The old value of 21 is the age a new user has before anything is written.
    EXPECT_EQ(log.entries[1], std::make_tuple(QStringLiteral("age"), QVariant(21), QVariant(30)));

    // Writing what reading gives runs no rule: the avatar reads as the name, vip stays NaN.
    log.entries.clear();
    u.setAvatar(u.name());
    // NaN compares unequal to itself, so a plain inequality check would take this for a change,
    // notify, and run the VIP rule; the empty buffs.removed below shows that it did not.
    u.setVip(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_TRUE(buffs.removed.isEmpty());
}

TEST_F(ModelsTest, VipRuleAddsOrRemovesTheVipBuff)
{
    User u(registeredId());
    // Vip starts as NaN, so writing 0 counts as a change and the rule runs, taking buff 18 away
    // from this user.
    u.setVip(0);
    ASSERT_EQ(buffs.removed.size(), 1);
    EXPECT_EQ(buffs.removed[0], std::make_pair(registeredId(), 18));

    // Without a card duration there is no start time to compute, so no buff is added.
    u.setVip(5e12);
    EXPECT_TRUE(buffs.added.isEmpty()) << "no VIP card in the catalogue";

    // A different vip value is needed for the second attempt, because repeating 5e12 would run no
    // rule. The buff's start is the vip value less the duration: 6e12 - 1000.
    buffs.vipDuration = 1000.0;
    u.setVip(6e12);
    ASSERT_EQ(buffs.added.size(), 1);
    EXPECT_EQ(buffs.added[0], (lumo::test::FakeBuffs::Added{registeredId(), 18, 6e12 - 1000.0}));
}

TEST_F(ModelsTest, StaticHelpers)
{
    // Both points lie on a line of 100 plus 50 for each level: 100 at level 0 and 600 at level 10.
    EXPECT_EQ(User::getMaxEnergy(0), 100);
    EXPECT_EQ(User::getMaxEnergy(10), 600);
    // An empty id and a 31-character id both count as guests, unlike the fixture's registered id.
    // The member isGuest() gives the same verdict on a user built from a short id.
    EXPECT_TRUE(User::isGuest(QString()));
    EXPECT_TRUE(User::isGuest(QString(31, u'a')));
    EXPECT_FALSE(User::isGuest(registeredId()));
    EXPECT_TRUE(User(QStringLiteral("n")).isGuest());

    // The number is read as hexadecimal from the start of the id. "n" is no hex digit, hence NaN;
    // "00ffzz" stops at the z and gives 0xff, which is 255.
    EXPECT_EQ(User::generateGuestName(QStringLiteral("n")), QStringLiteral("<guest_name> NaN"));
    EXPECT_EQ(User::generateGuestName(QStringLiteral("00ffzz")),
              QStringLiteral("<guest_name> 255"));
    EXPECT_EQ(User::generateGuestName(QStringLiteral("a1z")), QStringLiteral("<guest_name> 161"));
    // A 32-character id gets the newcomer wording instead of the guest one. Only the leading
    // "ffff" is counted, 65535; taking in more of the zeros would multiply the number by 16 for
    // each digit.
    EXPECT_EQ(User::generateGuestName(QStringLiteral("ffff") + QString(28, u'0')),
              QStringLiteral("<newcomer_name> 65535"));
}

TEST_F(ModelsTest, BirthdayToAgeInUtc)
{
    // The current time is passed in, so the result does not depend on the day the test runs.
    const QDateTime now = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // Returns midnight UTC as milliseconds in a double, the type birthdayToAge takes.
    const auto at = [](int y, int m, int d) {
        return double(QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
    };
    // Whole years count only once the day is reached: born on 16 June 2008, the person is still 17
    // on 15 June 2026.
    EXPECT_EQ(User::birthdayToAge(at(2008, 6, 16), nowMs), 17) << "eighteen years ago tomorrow";
    EXPECT_EQ(User::birthdayToAge(at(2008, 6, 15), nowMs), 18);
    // The real difference is two years, and the lower limit raises it to 3.
    EXPECT_EQ(User::birthdayToAge(at(2024, 6, 15), nowMs), 3) << "never below 3";
    // Zero and NaN both mean that no birthday is known, which gives the default age of 21.
    EXPECT_EQ(User::birthdayToAge(0, nowMs), 21);
    EXPECT_EQ(User::birthdayToAge(std::numeric_limits<double>::quiet_NaN(), nowMs), 21);
    // None of these values fits in a qint64; 0x1p63 is the first double above its maximum.
    // Converting such a double is undefined behaviour in C++, so the range must be checked before
    // the cast, and the default of 21 is returned.
    for (const double outOfRange : {5.6e223, -1e19, 0x1p63, -std::numeric_limits<double>::max()})
        EXPECT_EQ(User::birthdayToAge(outOfRange, nowMs), 21) << outOfRange;
}

// --- reading server objects ---

TEST_F(ModelsTest, CreateFromServerObjectReadsEveryField)
{
    // Several values need conversion on the way in: 250.9 is cut to 250, "RU" becomes a lower-case
    // language, and "ru-ru" becomes the country "RU". The first showcase element is the total
    // number of presents and the rest are the gifts themselves; rq holds the city level, the inst
    // text and a time in milliseconds, in that order.
    const QVariantMap o{
        {QStringLiteral("fid"), QStringLiteral("f77")},
        {QStringLiteral("experience"), 250.9},
        {QStringLiteral("lang"), QStringLiteral("RU")},
        {QStringLiteral("country"), QStringLiteral("ru-ru")},
        {QStringLiteral("sex"), false},
        {QStringLiteral("name"), QStringLiteral("Masha")},
        {QStringLiteral("birthday"), 0},
        {QStringLiteral("photo"), QStringLiteral("http://img.example/u_abc_640_480.png")},
        {QStringLiteral("vip"), 0},
        {QStringLiteral("storage"),
         QVariantMap{{QStringLiteral("claimRating"), 8},
                     {QStringLiteral("showcase"),
                      QVariantList{12, QStringLiteral("g1"), QStringLiteral("g2")}},
                     {QStringLiteral("rq"), QVariantList{3, QStringLiteral("w2"), 1.5e12}}}},
    };
    const QString id = registeredId();
    // Presence is kept apart from the server object, which has no such field, so the id is marked
    // online here for the online() check below.
    Online::add(id);
    const UserPtr u = User::createFromGAE(o, id);
    EXPECT_EQ(u->iid(), id);
    EXPECT_EQ(u->fid(), QStringLiteral("f77"));
    EXPECT_EQ(u->experience(), 250);
    EXPECT_EQ(u->lang(), QStringLiteral("ru"));
    EXPECT_EQ(u->country(), QStringLiteral("RU"));
    EXPECT_FALSE(u->sex());
    EXPECT_EQ(u->name(), QStringLiteral("Masha"));
    EXPECT_EQ(u->age(), 21);
    // The photo keeps its http scheme and size as sent; only the avatar derived from it is changed
    // to https and 100_100.
    EXPECT_EQ(u->photo(), QStringLiteral("http://img.example/u_abc_640_480.png"));
    EXPECT_EQ(u->storedAvatar(), QStringLiteral("https://img.example/u_abc_100_100.jpg"));
    EXPECT_TRUE(u->online());
    EXPECT_EQ(u->claimRating(), 8);
    // The total comes from the list's first element and not from counting gifts: 12 presents,
    // although only two are listed.
    EXPECT_EQ(u->totalPresents(), 12);
    EXPECT_EQ(u->showcase(), (QVariantList{QStringLiteral("g1"), QStringLiteral("g2")}));
    // Stops the test if rqinfo is missing, since the lines below dereference the optional.
    ASSERT_TRUE(u->rqinfo().has_value());
    EXPECT_EQ(u->rqinfo()->cityLevel, 3);
    EXPECT_EQ(u->rqinfo()->inst, QStringLiteral("w2"));
    EXPECT_EQ(u->rqinfo()->time.toMSecsSinceEpoch(), qint64(1.5e12));
    EXPECT_FALSE(PoolUsers::pooled(id)) << "reading does not pool";
}

// Pairs a server object with a check function, because each case looks at different fields and a
// single expected value would not do.
struct FieldCase {
    const char* label;
    friend void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.label; }
    QVariantMap object;
    std::function<void(const User&)> check;
};

class UserFromServer : public ModelsTest, public ::testing::WithParamInterface<FieldCase> {};

// An object built under a fixed id is handed to the case's own check; the fields must fall back to
// defaults instead of failing the whole read.
TEST_P(UserFromServer, WrongOrMissingFieldsTakeDefaults)
{
    const UserPtr u = User::createFromGAE(GetParam().object, registeredId('d'));
    GetParam().check(*u);
}

// Builds a server object from plain C string keys. QVariantMap::insert replaces an existing entry,
// so a key given twice keeps its last value.
QVariantMap obj(std::initializer_list<std::pair<const char*, QVariant>> entries)
{
    QVariantMap m;
    for (const auto& [k, v] : entries)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

// Types are matched strictly: the text "500" is not read as a number, nor "true" as a boolean. The
// claim rating is looked up in storage, then in the object itself, and a 0 counts as absent in
// both, ending at 5. The birthday case goes two days beyond forty years, so the birthday has
// safely passed. An experience of 1e300 is held at the largest int, as converting it directly
// would be undefined.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserFromServer,
    ::testing::Values(
        FieldCase{"Empty",
                  {},
                  [](const User& u) {
                      EXPECT_EQ(u.fid(), QString());
                      EXPECT_EQ(u.experience(), 0);
                      EXPECT_EQ(u.lang(), QStringLiteral("en"));
                      // With no fields at all the country is "US", and not "EN" as upper-casing
                      // the default language would give.
                      EXPECT_EQ(u.country(), QStringLiteral("US"));
                      EXPECT_FALSE(u.sex());
                      // The id yields a name starting with "<newcomer_name>"; the cut to 14 units
                      // leaves "<newcomer_name" and the filter then drops the bracket and the
                      // underscore.
                      EXPECT_EQ(u.name(), QStringLiteral("newcomername"))
                          << "the guest name, cut and filtered";
                      EXPECT_EQ(u.age(), 21);
                      EXPECT_EQ(u.birthday(), 0);
                      EXPECT_EQ(u.vip(), 0);
                      EXPECT_EQ(u.claimRating(), 5);
                      EXPECT_EQ(u.totalPresents(), 0);
                      EXPECT_TRUE(u.showcase().isEmpty());
                      EXPECT_FALSE(u.rqinfo());
                  }},
        FieldCase{"WrongTypes",
                  obj({{"fid", QVariantList{}},
                       {"experience", QStringLiteral("500")},
                       {"lang", 7},
                       {"sex", QStringLiteral("true")},
                       {"name", 5},
                       {"birthday", QStringLiteral("x")},
                       {"photo", 1},
                       {"avatar", QVariantMap{}},
                       {"vip", QStringLiteral("9e12")},
                       {"storage", QStringLiteral("bad")},
                       {"claimRating", QStringLiteral("9")},
                       {"showcase", QStringLiteral("1,2")},
                       {"rq", 3}}),
                  [](const User& u) {
                      EXPECT_EQ(u.fid(), QString());
                      EXPECT_EQ(u.experience(), 0);
                      EXPECT_EQ(u.lang(), QStringLiteral("en"));
                      EXPECT_FALSE(u.sex());
                      EXPECT_EQ(u.age(), 21);
                      EXPECT_EQ(u.photo(), QString());
                      // Neither source is usable: the avatar is a map, and the photo is a number
                      // from which no small picture can be derived.
                      EXPECT_EQ(u.storedAvatar(), QString());
                      EXPECT_EQ(u.vip(), 0);
                      EXPECT_EQ(u.claimRating(), 5);
                      EXPECT_EQ(u.totalPresents(), 0);
                      EXPECT_FALSE(u.rqinfo());
                  }},
        FieldCase{"ClaimRatingZeroReadsFive", obj({{"claimRating", 0}}),
                  [](const User& u) { EXPECT_EQ(u.claimRating(), 5); }},
        FieldCase{
            "StorageZeroFallsToObject",
            obj({{"claimRating", 4}, {"storage", QVariantMap{{QStringLiteral("claimRating"), 0}}}}),
            [](const User& u) { EXPECT_EQ(u.claimRating(), 4); }},
        FieldCase{"EmptyShowcase", obj({{"showcase", QVariantList{}}}),
                  [](const User& u) {
                      // An empty list has no first element to read the total from, so it must be
                      // handled before any indexing.
                      EXPECT_EQ(u.totalPresents(), 0);
                      EXPECT_TRUE(u.showcase().isEmpty());
                  }},
        FieldCase{"ObjectShowcaseWhenStorageLacksIt",
                  obj({{"showcase", QVariantList{2, 41, 42}}, {"storage", QVariantMap{}}}),
                  [](const User& u) {
                      // The leading 2 is the total and is left out of the showcase, which holds
                      // just 41 and 42.
                      EXPECT_EQ(u.totalPresents(), 2);
                      EXPECT_EQ(u.showcase(), (QVariantList{41, 42}));
                  }},
        FieldCase{"CountryFallsBackToLang",
                  obj({{"lang", QStringLiteral("de")}, {"country", QString()}}),
                  [](const User& u) { EXPECT_EQ(u.country(), QStringLiteral("DE")); }},
        FieldCase{"BirthdayGivesAge",
                  obj({{"birthday", double(QDateTime::currentDateTimeUtc()
                                               .addYears(-40)
                                               .addDays(-2)
                                               .toMSecsSinceEpoch())}}),
                  [](const User& u) { EXPECT_EQ(u.age(), 40); }},
        FieldCase{
            "HugeExperienceIsClamped", obj({{"experience", 1e300}}),
            [](const User& u) { EXPECT_EQ(u.experience(), std::numeric_limits<int>::max()); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ModelsTest, GameAccountOnlyWithCityLevelAboveZeroAndEarlierOneStays)
{
    const QString id = registeredId();
    const UserPtr u = User::make(id);
    // Pooling the user makes both createFromGAE calls below work on this record, so their return
    // values can be ignored.
    PoolUsers::addUser(u);
    User::createFromGAE(obj({{"rq", QVariantList{3, QStringLiteral("w1"), 1000.0}}}), id);
    ASSERT_TRUE(u->rqinfo());
    // A city level of 0 discards the whole entry: neither "w9" nor the 0 may replace what the
    // first call stored.
    User::createFromGAE(obj({{"rq", QVariantList{0, QStringLiteral("w9"), 2000.0}}}), id);
    ASSERT_TRUE(u->rqinfo());
    EXPECT_EQ(u->rqinfo()->inst, QStringLiteral("w1"));
    EXPECT_EQ(u->rqinfo()->cityLevel, 3);
}

TEST_F(ModelsTest, CreateFromServerUpdatesTheOneRecordInPlace)
{
    const QString id = registeredId();
    const UserPtr pooled = User::make(id);
    PoolUsers::addUser(pooled);
    const UserPtr again = User::createFromGAE(obj({{"name", QStringLiteral("Renamed")}}), id);
    // Compares pointers, not contents: code already holding the pooled user must see the new name
    // without fetching the user again.
    EXPECT_EQ(again, pooled);
    EXPECT_EQ(pooled->name(), QStringLiteral("Renamed"));

    // The signed-in user's own record is the one updated for the signed-in id.
    const UserPtr me = User::make(registeredId('m'));
    // The record is reachable here through My, without a call to PoolUsers::addUser, and even an
    // empty object must lead back to it.
    My::setInfo(me);
    EXPECT_EQ(User::createFromGAE({}, registeredId('m')), me);
}

TEST_F(ModelsTest, NameIsTransliteratedUnlessKept)
{
    // With the flag on, the fixture's transliteration puts a T in front, which makes it visible
    // whether the name went through it.
    translit = true;
    EXPECT_EQ(
        User::createFromGAE(obj({{"name", QStringLiteral("Ivan")}}), registeredId('a'))->name(),
        QStringLiteral("TIvan"));
    // The third argument keeps the name as sent although transliteration is still on. A different
    // id avoids picking up the record from the call above.
    EXPECT_EQ(User::createFromGAE(obj({{"name", QStringLiteral("Ivan")}}), registeredId('b'), true)
                  ->name(),
              QStringLiteral("Ivan"));
}

TEST_F(ModelsTest, ValidateShowcaseTakesTheFirstSixGiftsAndKeepsValuesOnFailure)
{
    User u(registeredId());
    // Eight gifts are more than the showcase holds, so the limit of six and the full count of 8
    // can be told apart.
    gifts = QVariantList{1, 2, 3, 4, 5, 6, 7, 8};
    u.validateShowcase();
    // Exactly one request goes out, for this user's own id, and its answer is already applied when
    // validateShowcase returns.
    EXPECT_EQ(giftRequests, QStringList{registeredId()});
    EXPECT_EQ(u.showcase(), (QVariantList{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(u.totalPresents(), 8);

    // An empty optional stands for a failed request, unlike an empty list; the earlier total and
    // showcase must survive it.
    gifts.reset();
    u.validateShowcase();
    EXPECT_EQ(u.totalPresents(), 8);
    EXPECT_EQ(u.showcase().size(), 6);
}

} // namespace

namespace {

TEST_F(ModelsTest, DefaultServicesForceTheConfiguredSchemeAndReadTheLanguageTable)
{
    // Installing an empty set makes User fall back to its built-in services instead of those the
    // fixture supplies, so the scheme and language rules below are the real defaults.
    lumo::installUserServices({});
    // The default service takes the scheme from this shared setting, so it has to be set before
    // the first avatar is written.
    Settings::protocol = QStringLiteral("https");
    User u(registeredId());
    u.setAvatar(QStringLiteral("http://img.example/a_100_100.jpg"));
    EXPECT_EQ(u.storedAvatar(), QStringLiteral("https://img.example/a_100_100.jpg"));
    u.setAvatar(QStringLiteral("letters"));
    EXPECT_EQ(u.storedAvatar(), QStringLiteral("letters")) << "no scheme, nothing to force";
    // Placeholder detection still works with the default services, and the picture stored just
    // before is cleared.
    u.setAvatar(QStringLiteral("http://lh3.googleusercontent.com/-XdUIqdMkCWA/AAAAAAAAAAI/"
                               "AAAAAAAAAAA/4252rscbv5M/photo.jpg"));
    EXPECT_TRUE(u.storedAvatar().isEmpty());

    const UserPtr fromServer =
        User::createFromGAE({{QStringLiteral("lang"), QStringLiteral("pt_BR")},
                             {QStringLiteral("country"), QStringLiteral("pt-br")}},
                            registeredId('z'));
    // The language table turns "pt_BR" into lower case with a hyphen, while the country keeps only
    // the part after the hyphen, in upper case.
    EXPECT_EQ(fromServer->lang(), QStringLiteral("pt-br"));
    EXPECT_EQ(fromServer->country(), QStringLiteral("BR"));
}

} // namespace
