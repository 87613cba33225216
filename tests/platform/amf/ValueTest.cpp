#include "platform/amf/Value.h"

#include "AmfTestUtil.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zb::amf;
using namespace zb::amf::test;

namespace {

TEST(AmfValue, IntegersAndDoublesStayApart)
{
    EXPECT_EQ(Value(3).type(), Type::Integer);
    EXPECT_EQ(Value(3.0).type(), Type::Double);
    EXPECT_FALSE(Value(3) == Value(3.0));
    EXPECT_FALSE(Value(0.0) == Value(-0.0));
    EXPECT_TRUE(Value(nan()) == Value(nan()));
    EXPECT_EQ(Value(7.9).toInteger(), 7);
    EXPECT_EQ(Value(-7.9).toInteger(), -7);
    EXPECT_EQ(Value(nan()).toInteger(-1), -1);
    EXPECT_EQ(Value(1e300).toInteger(-1), -1);
    EXPECT_EQ(Value("7").toInteger(-1), -1);
}

TEST(AmfValue, ContainersAreSharedBetweenCopies)
{
    Value a = Value::object({{s("x"), 1}});
    Value b = a;
    b.asObject()->insert(s("x"), 2);
    b.asObject()->insert(s("y"), 3);
    EXPECT_EQ(a[u"x"].toInteger(), 2);
    ASSERT_EQ(a.asObject()->properties.size(), 2u);
    EXPECT_EQ(a.asObject()->properties[0].first, s("x"));

    // A repeated wire key reads as its last value.
    Object o;
    o.append(s("k"), 1);
    o.append(s("k"), 2);
    EXPECT_EQ(o.value(u"k").toInteger(), 2);
    EXPECT_TRUE(o.remove(u"k"));
    EXPECT_FALSE(o.contains(u"k"));
}

TEST(AmfValue, ComparisonFollowsOrderTraitsAndCycles)
{
    EXPECT_FALSE(Value::object({{s("a"), 1}, {s("b"), 2}}) ==
                 Value::object({{s("b"), 2}, {s("a"), 1}}));
    EXPECT_FALSE(Value::object() == Value::typedObject(s("T")));
    EXPECT_FALSE(Value::xml(s("<a/>")) == Value::xmlDocument(s("<a/>")));
    EXPECT_FALSE(Value(Date{1, 0}) == Value(Date{1, 60}));

    Value a = Value::object();
    a.asObject()->append(s("me"), Value::backReference(a));
    Value b = Value::object();
    b.asObject()->append(s("me"), Value::backReference(b));
    EXPECT_TRUE(a == b);
    b.asObject()->append(s("extra"), 1);
    EXPECT_FALSE(a == b);
}

TEST(AmfValue, BackReferenceDoesNotKeepItsTargetAlive)
{
    Value target = Value::array();
    const Value link = Value::backReference(target);
    EXPECT_EQ(link.type(), Type::Array);
    target = Value();
    EXPECT_EQ(link.type(), Type::Undefined);
    EXPECT_EQ(link.asArray(), nullptr);
}

TEST(AmfValue, SharedSubgraphsAreVisitedOnce)
{
    // Each level holds the level below twice: 2^60 paths, 61 containers.
    Value v = Value::array();
    for (int i = 0; i < 60; ++i)
        v = Value::array({v, v});
    Value w = Value::array();
    for (int i = 0; i < 60; ++i)
        w = Value::array({w, w});
    EXPECT_TRUE(v == w);
    w.asArray()->dense[0].asArray()->dense[0] = Value(1);
    EXPECT_FALSE(v == w);

    QVariantList level = v.toVariant().toList();
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(level.size(), 2) << i;
        level = level[1].toList();
    }
    EXPECT_TRUE(level.isEmpty());
}

TEST(AmfVariant, ToVariant)
{
    Value typed = Value::typedObject(
        s("User"), {{s("id"), "u1"}, {s("level"), 3}, {s("big"), Value::integer(1LL << 40)}});
    Value root = Value::object({{s("user"), typed},
                                {s("list"), Value::array({1.5, nullptr, Value()})},
                                {s("when"), Value(Date{1000.0, 0})},
                                {s("bytes"), Value(QByteArray("ab"))}});
    Value mixed = Value::array({"zero"});
    mixed.asArray()->associative.emplace_back(s("k"), true);
    root.asObject()->append(s("mixed"), mixed);
    root.asObject()->append(s("me"), Value::backReference(root));

    const QVariantMap m = root.toVariant().toMap();
    const QVariantMap user = m.value(s("user")).toMap();
    EXPECT_EQ(user.value(kClassNameKey).toString(), s("User"));
    EXPECT_EQ(user.value(s("id")).toString(), s("u1"));
    EXPECT_EQ(user.value(s("level")).typeId(), QMetaType::Int);
    EXPECT_EQ(user.value(s("big")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(user.value(s("big")).toLongLong(), 1LL << 40);

    const QVariantList list = m.value(s("list")).toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toDouble(), 1.5);
    EXPECT_EQ(list[1].typeId(), QMetaType::Nullptr);
    EXPECT_FALSE(list[2].isValid());

    EXPECT_EQ(m.value(s("when")).toDateTime(),
              QDateTime::fromMSecsSinceEpoch(1000, QTimeZone::utc()));
    EXPECT_EQ(m.value(s("bytes")).toByteArray(), QByteArray("ab"));
    const QVariantMap mixedMap = m.value(s("mixed")).toMap();
    EXPECT_EQ(mixedMap.value(s("0")).toString(), s("zero"));
    EXPECT_TRUE(mixedMap.value(s("k")).toBool());
    // The edge that closes a cycle is cut.
    EXPECT_TRUE(m.contains(s("me")));
    EXPECT_FALSE(m.value(s("me")).isValid());
}

TEST(AmfVariant, FromVariant)
{
    const QVariantMap in{
        {s("n"), 42},
        {s("d"), 2.5},
        {s("t"), s("text")},
        {s("b"), true},
        {s("null"), QVariant::fromValue(nullptr)},
        {s("when"), QDateTime::fromMSecsSinceEpoch(5000, QTimeZone::utc())},
        {s("list"), QVariantList{1, s("x")}},
        {s("typed"), QVariantMap{{kClassNameKey, s("Card")}, {s("id"), 7u}}},
    };
    const Value v = Value::fromVariant(in);
    ASSERT_TRUE(v.isObject());
    EXPECT_TRUE(v.asObject()->className.isEmpty());
    EXPECT_TRUE(v[u"n"] == Value(42));
    EXPECT_TRUE(v[u"d"] == Value(2.5));
    EXPECT_TRUE(v[u"t"] == Value("text"));
    EXPECT_TRUE(v[u"b"] == Value(true));
    EXPECT_TRUE(v[u"null"].isNull());
    EXPECT_TRUE(v[u"when"] == Value(Date{5000, 0}));
    EXPECT_TRUE(v[u"list"] == Value::array({1, "x"}));
    const Value typed = v[u"typed"];
    ASSERT_TRUE(typed.isObject());
    EXPECT_EQ(typed.asObject()->className, s("Card"));
    EXPECT_FALSE(typed.asObject()->contains(kClassNameKey));
    EXPECT_TRUE(typed[u"id"] == Value(7));

    // And back: a typed object survives the trip through QVariant.
    EXPECT_EQ(typed.toVariant().toMap().value(kClassNameKey).toString(), s("Card"));
    EXPECT_TRUE(Value::fromVariant(QVariant()).isUndefined());
}

} // namespace
