// The unread-dialogs count restored at log-in from the signed-in user's store.
#include "TempDir.h"
#include "module/channels/MySO.h"
#include "module/chat/dialogs/SwipeMenuDialogsList.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/users/My.h"
#include "module/users/User.h"

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// A stored value and the count in memory before and after it is loaded.
struct UnreadRow {
    const char* name;
    QVariant stored; // invalid: nothing stored
    int before;
    int after;
};
void PrintTo(const UnreadRow& r, std::ostream* os)
{
    *os << r.name;
}

class UnreadCount : public ::testing::TestWithParam<UnreadRow> {
protected:
    // The count lives in a static setting, so it has to be reset or it would carry over into the
    // next row.
    void TearDown() override { lumo::resetModuleState(); }
    zb::test::TempDataDir data;
};

TEST_P(UnreadCount, RestoredFromTheOwnStore)
{
    const UnreadRow& row = GetParam();
    // The store's name is built from this id, so the user is signed in before the count is loaded.
    const QString uid = QStringLiteral("a00000000000000000000000000000a1");
    lumo::My::setInfo(lumo::User::createFromGAE(
        {{QStringLiteral("iid"), uid}, {QStringLiteral("name"), QStringLiteral("Marta")}}, uid,
        true));
    // Another user's count is never taken.
    ASSERT_TRUE(lumo::MySO::putLSO(SwipeMenuDialogsList::UNREAD_STORE + QStringLiteral("b1"),
                                   SwipeMenuDialogsList::UNREAD_KEY, 9));
    if (row.stored.isValid()) {
        ASSERT_TRUE(lumo::MySO::putLSO(SwipeMenuDialogsList::UNREAD_STORE + uid,
                                       SwipeMenuDialogsList::UNREAD_KEY, row.stored));
    }
    // The starting count shows whether the load wrote anything: in the rows that expect no change
    // it is 5, which isn't the default.
    Settings::unreadDialogs = row.before;
    SwipeMenuDialogsList::loadUnreadMessages();
    EXPECT_EQ(int(Settings::unreadDialogs), row.after);
}

// With nothing stored the count falls from 4 to 0, and the text "2" is read as 2. A value that
// isn't a number, or is below zero, leaves the current 5 alone.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnreadCount,
    ::testing::Values(UnreadRow{"nothing_stored", QVariant(), 4, 0},
                      UnreadRow{"stored_count", QVariant(3), 0, 3},
                      UnreadRow{"stored_as_text_number", QVariant(QStringLiteral("2")), 0, 2},
                      UnreadRow{"not_a_number", QVariant(QStringLiteral("many")), 5, 5},
                      UnreadRow{"negative", QVariant(-1), 5, 5}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
