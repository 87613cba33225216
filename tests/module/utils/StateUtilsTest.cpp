/*
 * Checks isCurrentState, which says whether a name asked for is the current view state or one of
 * the groups that state declares. A table of cases runs against a small component, through both
 * the overload that takes its states directly and the one that takes a QObject pointer. A closing
 * test covers pointers with no states behind them.
 */
#include "module/utils/StateUtils.h"

#include <QMap>
#include <QObject>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

class Component : public QObject, public ViewStates {
public:
    QString current;
    QMap<QString, QStringList> declared;

    QString currentState() const override { return current; }
    // nullopt stands for an undeclared state, as opposed to a declared one with an empty list;
    // QMap::value alone would return an empty list for both.
    std::optional<QStringList> stateGroups(const QString& state) const override
    {
        if (!declared.contains(state))
            return std::nullopt;
        return declared.value(state);
    }
};

struct Case {
    const char* name;
    const char* current;
    const char* asked;
    bool expected;
};

// GoogleTest finds this by argument lookup and prints the name in a failure instead of the
// struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class StateUtilsTest : public ::testing::TestWithParam<Case> {
protected:
    StateUtilsTest()
    {
        app.declared.insert(QStringLiteral("mobileRoom"),
                            {QStringLiteral("compact"), QStringLiteral("room"),
                             QStringLiteral("base"), QStringLiteral("chatPopUp")});
        app.declared.insert(QStringLiteral("posters"),
                            {QStringLiteral("compact"), QStringLiteral("base")});
    }
    Component app;
};

TEST_P(StateUtilsTest, AnswersByNameOrGroup)
{
    const Case c = GetParam();
    app.current = QString::fromLatin1(c.current);
    EXPECT_EQ(c.expected, StateUtils::isCurrentState(app, QString::fromLatin1(c.asked)));
    EXPECT_EQ(c.expected, StateUtils::isCurrentState(static_cast<const QObject*>(&app),
                                                     QString::fromLatin1(c.asked)));
}

// A group match needs a declaration, a name match does not: ghost is current yet undeclared, so
// asking for ghost gives true and asking for room gives false. An empty current state matches
// nothing, not even an equally empty name.
INSTANTIATE_TEST_SUITE_P(Table, StateUtilsTest,
                         ::testing::Values(Case{"groupOfCurrent", "mobileRoom", "room", true},
                                           Case{"currentItself", "mobileRoom", "mobileRoom", true},
                                           Case{"otherState", "mobileRoom", "posters", false},
                                           Case{"groupNotOfCurrent", "posters", "room", false},
                                           Case{"noCurrentState", "", "room", false},
                                           Case{"noCurrentStateEmptyName", "", "", false},
                                           Case{"undeclaredCurrentByName", "ghost", "ghost", true},
                                           Case{"undeclaredCurrentByGroup", "ghost", "room",
                                                false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StateUtilsObjects, AnObjectWithoutViewStatesIsInNone)
{
    QObject plain;
    EXPECT_FALSE(StateUtils::isCurrentState(&plain, QStringLiteral("room")));
    EXPECT_FALSE(
        StateUtils::isCurrentState(static_cast<const QObject*>(nullptr), QStringLiteral("room")));
}

} // namespace
