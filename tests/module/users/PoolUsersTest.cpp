/*
 * Checks the pool that keeps one record per user id, and the rules by which records leave it.
 * Adding a record raises a counter and copies the user's online state into the record, and lookups
 * refresh its last activity. Once the counter has passed 15000, cleaning removes records that are
 * idle, offline and held by nobody else. The tests fill the pool to either side of that limit,
 * move the clock and look at what is left.
 */
#include "ModelsFixture.h"

using namespace lumo;
using lumo::test::ModelsTest;
using lumo::test::registeredId;

namespace {

class PoolTest : public ModelsTest {
protected:
    PoolTest() { PoolUsers::start(); }

    // Adds `count` records nobody else holds; the pool's counter goes up by as many.
    void fill(int count, char fill = 'x')
    {
        // The index goes into the id, so one call makes distinct records. Each pointer is a
        // temporary, which leaves the pool as the only holder.
        for (int i = 0; i < count; ++i)
            PoolUsers::addUser(User::make(registeredId(fill, i)));
    }
};

TEST_F(PoolTest, CountsEveryAddAndKeepsOneRecordPerId)
{
    EXPECT_TRUE(PoolUsers::pooled(QStringLiteral("n")));
    // Starting the pool already puts the nobody record in, so counts are taken relative to this
    // value.
    const int start = PoolUsers::length();
    const UserPtr a = User::make(registeredId('a'));
    PoolUsers::addUser(a);
    PoolUsers::addUser(a);
    PoolUsers::addUser(User::make(QString()));
    EXPECT_EQ(PoolUsers::length(), start + 3)
        << "every add counts, also repeats and records without id";
    EXPECT_EQ(PoolUsers::pooled(registeredId('a')), a);
    EXPECT_FALSE(PoolUsers::pooled(QString()));
}

TEST_F(PoolTest, GetUserTouchesAndAnswersFromThePoolOnly)
{
    const UserPtr a = User::make(registeredId('a'));
    PoolUsers::addUser(a);
    // The fixture's clock begins at 1000, so a lookup after 700 ms stamps the record with 1700.
    clock.advance(700);
    EXPECT_EQ(PoolUsers::getUser(registeredId('a')), a);
    EXPECT_EQ(a->lastActivity(), 1700);
    EXPECT_FALSE(PoolUsers::getUser(registeredId('b')));
    EXPECT_FALSE(PoolUsers::pooled(registeredId('b'))) << "a miss creates nothing";

    // The caller gets a usable stand-alone record for an unknown id, and the pool still does not
    // know that id.
    const UserPtr empty = PoolUsers::getUserOrEmptyModel(registeredId('b'));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(PoolUsers::pooled(registeredId('b')));

    const UserPtr me = User::make(registeredId('m'));
    // Two objects share this id on purpose: one in the pool and one that My holds. The lookup must
    // return the latter.
    PoolUsers::addUser(User::make(registeredId('m')));
    My::setInfo(me);
    EXPECT_EQ(PoolUsers::getUser(registeredId('m')), me)
        << "the signed-in id gives My's own record";
}

TEST_F(PoolTest, AddingSetsTheOnlineFlag)
{
    // The id goes online before any record for it exists, so the flag has to be set when the
    // record is added.
    Online::add(registeredId('a'));
    const UserPtr a = User::make(registeredId('a'));
    PoolUsers::addUser(a);
    EXPECT_TRUE(a->online());
}

TEST_F(PoolTest, NobodyIsNeverDeleted)
{
    PoolUsers::deleteUser(QStringLiteral("n"));
    EXPECT_TRUE(PoolUsers::pooled(QStringLiteral("n")));
}

TEST_F(PoolTest, NothingIsCleanedUpTo15000Adds)
{
    // Subtracting the present length lands the counter on exactly 15000, the last value at which
    // nothing may be cleaned, even after everything has been idle long enough.
    fill(15000 - PoolUsers::length());
    ASSERT_EQ(PoolUsers::length(), 15000);
    clock.advance(PoolUsers::IDLE_MS + PoolUsers::CLEAN_INTERVAL_MS);
    EXPECT_EQ(PoolUsers::users().size(), 15000);
}

TEST_F(PoolTest, CleaningDropsOnlyIdleOfflineRecordsThatNobodyHolds)
{
    // One more than the limit, so cleaning is allowed. Records 1 to 5 each get their own
    // circumstance, and the rest have no reason to stay.
    fill(15001 - PoolUsers::length());
    const UserPtr held = PoolUsers::pooled(registeredId('x', 1));
    Online::add(registeredId('x', 2));
    const QString invisible = registeredId('x', 3);
    Online::add(invisible);
    buffs.invisible.insert(invisible);
    const UserPtr me = PoolUsers::pooled(registeredId('x', 5));
    My::setInfo(me);

    // Stops 1000 ms short of the idle time. After the next 2000 ms the untouched records are 1000
    // ms over it, while record 4 has been idle for just 2000 ms.
    clock.advance(PoolUsers::IDLE_MS - 1000);
    PoolUsers::getUser(registeredId('x', 4)); // touched just now: not idle
    clock.advance(2000);
    PoolUsers::clean();

    EXPECT_TRUE(PoolUsers::pooled(QStringLiteral("n")));
    EXPECT_EQ(PoolUsers::pooled(registeredId('x', 1)), held) << "held by a screen";
    EXPECT_TRUE(PoolUsers::pooled(registeredId('x', 2))) << "online";
    EXPECT_FALSE(PoolUsers::pooled(invisible)) << "invisible counts as offline";
    EXPECT_TRUE(PoolUsers::pooled(registeredId('x', 4))) << "recently looked up";
    EXPECT_TRUE(PoolUsers::pooled(registeredId('x', 5))) << "the signed-in user";
    EXPECT_FALSE(PoolUsers::pooled(registeredId('x', 6)));
    // The survivors are "n" and the records 1, 2, 4 and 5.
    EXPECT_EQ(PoolUsers::users().size(), 5);
    EXPECT_LT(PoolUsers::length(), 15000);
}

TEST_F(PoolTest, ServerDropOfAHeldRecordKeepsOneObjectPerId)
{
    const QString id = registeredId('a');
    const UserPtr held = User::make(id);
    PoolUsers::addUser(held);
    // Deleting takes the record out of the pool although the test still holds it. Building the
    // same id again must then fill that object, or the holder would go on showing stale data.
    PoolUsers::deleteUser(id);
    EXPECT_FALSE(PoolUsers::pooled(id));
    EXPECT_FALSE(PoolUsers::getUser(id));
    // The fresh profile lands in the record the screen still shows.
    const UserPtr fresh =
        User::createFromGAE({{QStringLiteral("name"), QStringLiteral("Fresh")}}, id);
    EXPECT_EQ(fresh, held);
    EXPECT_EQ(held->name(), QStringLiteral("Fresh"));
}

} // namespace
