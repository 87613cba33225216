/*
 * Checks SwipeMenuFilters at three levels: single users, single broadcasts, and the filter record
 * with the candidate ids drawn from an index. The chosen record is static state, so the table
 * tests set it through setIndividualFilters before they ask checkUser or checkBroadcast. The
 * record tests read it back through the getters, or build one with buildRecord and look at its
 * keys.
 */
#include "CatalogueFixture.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// ---- who passes ----

struct UserRow {
    const char* name;
    QVariantMap record; // empty: the defaults
    bool male;
    int age;
    // A double, so that a row can hold NaN for an unknown VIP status.
    double vip;
    bool passes;
};
void PrintTo(const UserRow& r, std::ostream* os)
{
    *os << r.name;
}
class Users : public CatalogueFixture, public ::testing::WithParamInterface<UserRow> {};

TEST_P(Users, PassBySexAgeAndVip)
{
    const UserRow& r = GetParam();
    // An empty map in the row turns into nullopt, which selects the defaults, so no row can pass
    // an empty record itself.
    SwipeMenuFilters::setIndividualFilters(r.record.isEmpty() ? std::nullopt
                                                              : std::optional(r.record));
    User u(kOther);
    u.setSex(r.male);
    u.setAge(r.age);
    u.setVip(r.vip);
    EXPECT_EQ(SwipeMenuFilters::checkUser(u), r.passes);
}

// These records are built during static initialisation, so buildRecord must not need the
// application object or the fixture's set-up. The slider's 20 to 30 widens to whole age groups: 18
// and 32 still pass, 33 does not.
const QVariantMap twentyToThirty =
    SwipeMenuFilters::buildRecord({QStringLiteral("male"), QStringLiteral("female")}, 20, 30);
// Only the last age group is left: 43 passes although the slider starts at 44, and 42 fails.
const QVariantMap topRange = SwipeMenuFilters::buildRecord({QStringLiteral("female")}, 44, 45);
const QVariantMap vipOnly = SwipeMenuFilters::buildRecord(
    {QStringLiteral("male"), QStringLiteral("female"), QStringLiteral("vip")}, 18, 45);

// DefaultsSixty shows that the upper end of 45 is open, and a VIP status of NaN fails just as 0
// does.
INSTANTIATE_TEST_SUITE_P(
    Table, Users,
    ::testing::Values(UserRow{"DefaultsAdult", {}, true, 30, 0, true},
                      UserRow{"DefaultsMinor", {}, false, 17, 0, false},
                      UserRow{"DefaultsSixty", {}, false, 60, 0, true},
                      UserRow{"RangeLow", twentyToThirty, false, 18, 0, true},
                      UserRow{"RangeHigh", twentyToThirty, false, 32, 0, true},
                      UserRow{"RangeAbove", twentyToThirty, false, 33, 0, false},
                      UserRow{"TopRangeOnlyOldest", topRange, false, 42, 0, false},
                      UserRow{"TopRangeFortyThree", topRange, false, 43, 0, true},
                      UserRow{"TopRangeWrongSex", topRange, true, 50, 0, false},
                      UserRow{"VipWanted", vipOnly, true, 30, 1, true},
                      UserRow{"VipMissing", vipOnly, true, 30, 0, false},
                      UserRow{"VipUnknown", vipOnly, true, 30, std::nan(""), false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- which broadcasts pass ----

struct StateRow {
    const char* name;
    const char* state;
    bool photo;
    bool withCam;
    bool passes;
};
void PrintTo(const StateRow& r, std::ostream* os)
{
    *os << r.name;
}
class Broadcasts : public CatalogueFixture, public ::testing::WithParamInterface<StateRow> {};

TEST_P(Broadcasts, NeedAPhotoWhenTheyShowOne)
{
    const StateRow& r = GetParam();
    // Starting from the defaults leaves the camera switch as the only difference between the
    // records of the rows.
    QVariantMap record = SwipeMenuFilters::defaultFilters();
    if (r.withCam)
        record.insert(QStringLiteral("withCam"), true);
    SwipeMenuFilters::setIndividualFilters(record);
    BroadcastData b;
    UserPtr u = User::make(kOther);
    u->setAge(30);
    if (r.photo)
        u->setPhoto(QStringLiteral("p_400_300.jpg"));
    b.setUser(u);
    b.setState(QString::fromLatin1(r.state));
    EXPECT_EQ(SwipeMenuFilters::checkBroadcast(b), r.passes);
}

// noFace, the two claimed states and underAge need a photo to show instead. noCam passes without
// one here, but fails once only cameras are wanted, even with a photo.
INSTANTIATE_TEST_SUITE_P(
    Table, Broadcasts,
    ::testing::Values(StateRow{"LiveWithoutPhoto", "", false, false, true},
                      StateRow{"NoFaceWithoutPhoto", "noFace", false, false, false},
                      StateRow{"OffPreviewWithoutPhoto", "claimedOffPreview", false, false, false},
                      StateRow{"OffVideoWithoutPhoto", "claimedOffVideo", false, false, false},
                      StateRow{"UnderAgeWithoutPhoto", "underAge", false, false, false},
                      StateRow{"NoFaceWithPhoto", "noFace", true, false, true},
                      StateRow{"PhotoPosterWithoutPhoto", "noCam", false, false, true},
                      StateRow{"PhotoPosterUnderCameraFilter", "noCam", true, true, false},
                      StateRow{"LiveUnderCameraFilter", "", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the record ----

using Record = CatalogueFixture;

TEST_F(Record, SavedRecordsPlaceTheSliderAndDefaultsStayUnsaved)
{
    SwipeMenuFilters::setIndividualFilters(
        QVariantMap{{QStringLiteral("female"), true}, {QStringLiteral("withCam"), true}});
    EXPECT_EQ(SwipeMenuFilters::minAge(), 18);
    EXPECT_EQ(SwipeMenuFilters::maxAge(), 45);
    EXPECT_TRUE(SwipeMenuFilters::onlyWithCam());
    // The new record replaces the old one and is not merged with it, so withCam is gone; a maxAge
    // of 0 reads as 45.
    SwipeMenuFilters::setIndividualFilters(
        QVariantMap{{QStringLiteral("minAge"), 25}, {QStringLiteral("maxAge"), 0}});
    EXPECT_EQ(SwipeMenuFilters::minAge(), 25);
    EXPECT_EQ(SwipeMenuFilters::maxAge(), 45);
    EXPECT_FALSE(SwipeMenuFilters::onlyWithCam());
    SwipeMenuFilters::setIndividualFilters(std::nullopt);
    EXPECT_EQ(SwipeMenuFilters::filters(), SwipeMenuFilters::defaultFilters());
    EXPECT_FALSE(SwipeMenuFilters::filters().contains(QStringLiteral("vip")));
}

TEST_F(Record, BuiltRecordsCarryTheRangeAndAllLanguages)
{
    const QVariantMap r = SwipeMenuFilters::buildRecord({QStringLiteral("male")}, 20, 30);
    QStringList ages;
    for (int i = 0; i <= 5; ++i) {
        if (r.value(QStringLiteral("age%1").arg(i)).toBool())
            ages << QStringLiteral("age%1").arg(i);
    }
    // The range 20 to 30 touches the first three of the six age groups.
    EXPECT_EQ(ages, (QStringList{QStringLiteral("age0"), QStringLiteral("age1"),
                                 QStringLiteral("age2")}));
    for (const char* lang : {"en", "ru", "ar", "asian"})
        EXPECT_TRUE(r.value(QLatin1String(lang)).toBool()) << lang;
    EXPECT_EQ(r.value(QStringLiteral("minAge")).toInt(), 20);
    EXPECT_EQ(r.value(QStringLiteral("maxAge")).toInt(), 30);
    // The sex that was not asked for has no key at all, rather than a false value.
    EXPECT_FALSE(r.contains(QStringLiteral("female")));
}

TEST_F(Record, CandidatesComeFromTheVipTreeFirstAndOnlyWhenVipIsWanted)
{
    // The second id sits under two age groups, so a skipped age check or a removed duplicate would
    // show in the result.
    const auto tree = [](const QString& a, const QString& b) {
        return QVariantMap{{QStringLiteral("ru"),
                            QVariantMap{{QStringLiteral("female"),
                                         QVariantMap{{QStringLiteral("age1"), QVariantList{a, b}},
                                                     {QStringLiteral("age5"), QVariantList{b}}}}}}};
    };
    const QVariantMap index{
        {QStringLiteral("vip"), tree(QStringLiteral("v1"), QStringLiteral("v2"))},
        {QStringLiteral("noVip"), tree(QStringLiteral("n1"), QStringLiteral("n2"))}};
    // QVariantMap keeps its keys sorted, with noVip before vip, so the VIP-first order cannot come
    // from simply walking the index.
    EXPECT_EQ(SwipeMenuFilters::getFiltered(index),
              QStringList({u"v1"_s, u"v2"_s, u"v2"_s, u"n1"_s, u"n2"_s, u"n2"_s}))
        << "levels in any order, ids not de-duplicated";
    // 23 to 27 is exactly the group age1, so the second v2, under age5, drops out together with
    // the whole noVip tree.
    SwipeMenuFilters::setIndividualFilters(
        SwipeMenuFilters::buildRecord({QStringLiteral("female"), QStringLiteral("vip")}, 23, 27));
    EXPECT_EQ(SwipeMenuFilters::getFiltered(index), QStringList({u"v1"_s, u"v2"_s}));
    EXPECT_TRUE(SwipeMenuFilters::getFiltered({}).isEmpty());
    // VIP is still wanted here, so the branch that gets read is the string; a level that is not a
    // map yields no ids.
    EXPECT_TRUE(
        SwipeMenuFilters::getFiltered({{QStringLiteral("vip"), QStringLiteral("junk")}}).isEmpty());
}

} // namespace
