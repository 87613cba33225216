#include "ModelsFixture.h"

using lumo::Server;
using lumo::test::ModelsTest;

TEST_F(ModelsTest, ServerClockFollowsTheLocalTimerUntilAnchoredThenAdvancesWithIt)
{
    EXPECT_EQ(Server::time(), 1000.0) << "before any anchor: the local timer";
    clock.advance(500);
    EXPECT_EQ(Server::time(), 1500.0);

    Server::setTime(1.7e12);
    EXPECT_EQ(Server::time(), 1.7e12);
    clock.advance(250);
    EXPECT_EQ(Server::time(), 1.7e12 + 250);

    Server::setTime(1.8e12);
    EXPECT_EQ(Server::time(), 1.8e12);

    // A server time that is not a number leaves the clock as it was.
    Server::setTime(std::numeric_limits<double>::quiet_NaN());
    Server::setTime(std::numeric_limits<double>::infinity());
    EXPECT_EQ(Server::time(), 1.8e12);
}
