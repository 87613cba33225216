/*
 * Checks how a Value compares, copies, shares its contents and converts to and from QVariant.
 * Containers sit behind shared pointers, so copies of a Value edit the same object, while back
 * references are weak links that let a cycle exist without keeping itself alive. Equality tells an
 * integer from a double and one XML kind from the other, so later tests can use it to show that a
 * kind survived. A parameterized test runs each edit of a member list on objects of three origins,
 * often dropping the object before the members are read.
 */
#include "platform/amf/Value.h"

#include "AmfTestUtil.h"
#include "platform/amf/Amf0.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    // Double equality differs from the built-in operator: the two zeros are told apart, and NaN
    // equals NaN.
    EXPECT_FALSE(Value(0.0) == Value(-0.0));
    EXPECT_TRUE(Value(nan()) == Value(nan()));
    // Conversion cuts toward zero, so -7.9 gives -7 where rounding down would give -8. The
    // argument is the fallback for values with no integer reading: NaN, a double beyond the 64-bit
    // range, and text, which is not parsed even when it is "7".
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
    // Insert replaces an existing key in place. Writing x and y through b therefore leaves two
    // members, with x still first, and a sees both edits.
    b.asObject()->insert(s("x"), 2);
    b.asObject()->insert(s("y"), 3);
    EXPECT_EQ(a[u"x"].toInteger(), 2);
    ASSERT_EQ(a.asObject()->properties.size(), 2u);
    EXPECT_EQ(a.asObject()->properties[0].first, s("x"));

    // A repeated wire key reads as its last value.
    Object o;
    // Append does not look for an existing key, so the object now holds k twice. Remove has to
    // take out both, or contains would still find the other one.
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
    // The same instant with a different second field is a different date.
    EXPECT_FALSE(Value(Date{1, 0}) == Value(Date{1, 60}));

    Value a = Value::object();
    // Each object reaches itself through the weak link. The comparison has to notice that it has
    // come back to a pair it is already comparing, or it would recurse without end; a plain
    // difference next to the cycle must still be found.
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
    // This drops the only strong reference. From here the link reads as Undefined and hands out a
    // null array instead of a stale pointer.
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
    // Both entries of w are the same container, so this one write changes both branches. It puts
    // an integer where v still has an array, two levels below the top.
    w.asArray()->dense[0].asArray()->dense[0] = Value(1);
    EXPECT_FALSE(v == w);

    // The walk takes the second entry at each level, because that is the repeat visit: a
    // conversion that visits a container once must still fill in its result everywhere it occurs.
    // After 60 steps only the innermost empty array is left.
    QVariantList level = v.toVariant().toList();
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(level.size(), 2) << i;
        level = level[1].toList();
    }
    EXPECT_TRUE(level.isEmpty());
}

// Every kind a value holds, including the texts a decoder leaves as their bytes.
std::vector<std::pair<const char*, Value>> everyKind()
{
    // The wire bytes and the decoder are locals here, so the returned value must stay readable
    // after both are gone.
    const auto decoded = [](const char* bytes) {
        const QByteArray wire = hex(bytes);
        return Amf0Decoder(wire).read().value();
    };
    // The last two rows belong together. The Cycle row holds the object strongly, and the
    // BackReference row is only a weak link to it, so without the Cycle row that link would read
    // as Undefined once this function returns.
    Value loop = Value::object();
    loop.asObject()->append(s("me"), Value::backReference(loop));
    return {
        {"Undefined", Value()},
        {"Null", Value::null()},
        {"Bool", Value(true)},
        {"Integer", Value(42)},
        {"Double", Value(-0.0)},
        {"Text", Value(s("text"))},
        {"ShortDecodedText", decoded("02 00 03 61 62 63")},
        {"LongDecodedText", decoded("02 00 1a 61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70 "
                                    "71 72 73 74 75 76 77 78 79 7a")},
        {"Date", Value(Date{1.5e12, 60})},
        {"Bytes", Value(QByteArray("\x01\x02", 2))},
        {"Xml", Value::xml(s("<a/>"))},
        {"XmlDocument", Value::xmlDocument(s("<b/>"))},
        {"Object", Value::object({{s("k"), 1}})},
        {"Cycle", loop},
        {"BackReference", loop[u"me"]},
    };
}

// Runs each kind through copy and move construction, then assigns it over each kind in the list,
// itself included: 15 by 15 pairs. Assignment has to release whatever the target held before,
// whichever kind that was.
TEST(AmfValue, CopiesMovesAndAssignmentsKeepEveryKind)
{
    const auto kinds = everyKind();
    for (const auto& [name, original] : kinds) {
        SCOPED_TRACE(name);
        const Type type = original.type();
        Value copy(original);
        EXPECT_TRUE(copy == original);
        Value moved(std::move(copy));
        EXPECT_TRUE(moved == original);
        // A weak link must not turn into a strong one on the way, or a cycle would keep itself
        // alive.
        EXPECT_EQ(moved.isWeak(), original.isWeak());
        copy = original; // a moved-from value takes a new one
        EXPECT_TRUE(copy == original);
        for (const auto& [otherName, other] : kinds) {
            SCOPED_TRACE(otherName);
            Value target = other;
            target = original;
            EXPECT_EQ(target.type(), type);
            EXPECT_TRUE(target == original);
            Value source = original;
            Value into = other;
            into = std::move(source);
            EXPECT_TRUE(into == original);
        }
        Value self = original;
        // Assigning through the alias is self-assignment. Releasing the old contents before
        // reading the source would lose the value.
        const Value& alias = self;
        self = alias;
        EXPECT_TRUE(self == original);
    }
}

TEST(AmfValue, AssignedFromInsideItsOwnContainer)
{
    // The value holds the only reference to the object that holds the new value, which
    // dies with the value's old contents.
    Value v = Value::object({{s("child"), Value::object({{s("leaf"), s("kept")}})}});
    // This reference points into the object v owns, and it dangles once the assignment is done.
    // The value goes from {child: {leaf: "kept"}} to {leaf: "kept"}, and then to "kept" by the
    // move below, so each assignment must secure the new contents before releasing the old ones.
    const Value& child = v.asObject()->properties[0].second;
    v = child;
    EXPECT_EQ(v[u"leaf"].toString(), s("kept"));
    Value& leaf = v.asObject()->properties[0].second;
    v = std::move(leaf);
    EXPECT_EQ(v.toString(), s("kept"));
}

// The members of an object made with room for them (by a decoder or Value::object) live in the
// object's own allocation; objects made otherwise keep them on the heap. Every edit must keep
// them in order, and members moved out must not point into an object that is gone.
struct MembersEdit {
    const char* name;
    // The pointer comes by reference so that an edit can reset it and free the object.
    std::function<void(std::shared_ptr<Object>& object, Members& kept)> edit;
    std::vector<const char*> names; // of `kept` afterwards, or of the object when kept is unused
    // Set for the edits that drop the object; the test then reads `kept` and must not touch the
    // object.
    bool intoKept = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const MembersEdit& e, std::ostream* os)
{
    *os << e.name;
}

// Each edit starts from an object with the members a, b and c, in that order, and from an empty
// `kept`.
std::vector<MembersEdit> membersEdits()
{
    return {
        {"MovedOutThenObjectDropped",
         [](std::shared_ptr<Object>& o, Members& kept) {
             kept = std::move(o->properties);
             EXPECT_TRUE(o->properties.empty());
             o.reset();
         },
         {"a", "b", "c"},
         true},
        {"MoveConstructedOutThenObjectDropped",
         [](std::shared_ptr<Object>& o, Members& kept) {
             Members taken(std::move(o->properties));
             o.reset();
             kept = taken;
         },
         {"a", "b", "c"},
         true},
        {"CopiedThenObjectDropped",
         [](std::shared_ptr<Object>& o, Members& kept) {
             kept = o->properties;
             o.reset();
         },
         {"a", "b", "c"},
         true},
        {"SwappedWithHeapMembers",
         [](std::shared_ptr<Object>& o, Members& kept) {
             kept = {{s("x"), 1}};
             // After the swap the object holds only x and is dropped with it, while a, b and c
             // must live on in `kept`.
             std::swap(kept, o->properties);
             o.reset();
         },
         {"a", "b", "c"},
         true},
        {"GrownPastRoomByItsOwnMember",
         [](std::shared_ptr<Object>& o, Members&) {
             // The argument refers to an element of the list being grown, so it must be read
             // before a reallocation frees the old storage. The list reaches 23 members, is cut
             // back to a, b, c, and then gets a copy of its own last member.
             for (int i = 0; i < 20; ++i)
                 o->properties.push_back(o->properties[0]);
             o->properties.erase(o->properties.begin() + 3, o->properties.end());
             o->properties.emplace_back(o->properties.back());
         },
         {"a", "b", "c", "c"}},
        {"InsertedAtFront",
         [](std::shared_ptr<Object>& o, Members&) {
             o->properties.insert(o->properties.begin(), Property(s("z"), 0));
         },
         {"z", "a", "b", "c"}},
        {"RemovedAndReplaced",
         [](std::shared_ptr<Object>& o, Members&) {
             EXPECT_TRUE(o->remove(u"b"));
             EXPECT_FALSE(o->remove(u"b"));
             // Key a exists and keeps its first place with the new value 9; d is new and goes to
             // the end.
             o->insert(s("a"), 9);
             o->insert(s("d"), 4);
         },
         {"a", "c", "d"}},
        {"AssignedFromList",
         [](std::shared_ptr<Object>& o, Members&) {
             // Five members replace three, so the list may need more room than the object was made
             // with.
             o->properties = {{s("p"), 1}, {s("q"), 2}, {s("r"), 3}, {s("s"), 4}, {s("t"), 5}};
             o->properties.pop_back();
         },
         {"p", "q", "r", "s"}},
        {"MoveAssignedFromHeapMembers",
         [](std::shared_ptr<Object>& o, Members&) {
             Members other{{s("m"), 1}, {s("n"), 2}};
             o->properties = std::move(other);
             EXPECT_TRUE(other.empty());
         },
         {"m", "n"}},
        {"ClearedAndRefilled",
         [](std::shared_ptr<Object>& o, Members&) {
             o->properties.clear();
             o->properties.emplace_back(s("e"), 5);
         },
         {"e"}},
        {"ObjectCopied",
         [](std::shared_ptr<Object>& o, Members& kept) {
             // The copied object must own its members, since the original is freed before they are
             // read.
             const Object copy = *o;
             o.reset();
             kept = copy.properties;
         },
         {"a", "b", "c"},
         true},
    };
}

class MembersEditTest : public ::testing::TestWithParam<MembersEdit> {};

TEST_P(MembersEditTest, KeepsOrderAndOutlivesTheObject)
{
    const MembersEdit& e = GetParam();
    // The chat line's shape: the decoder makes the second object of that shape with room.
    QByteArray bytes;
    Amf0Encoder enc(bytes);
    // The same object is written twice so that the second decoded value is one made with room.
    const Value made = Value::object({{s("a"), 1}, {s("b"), s("two")}, {s("c"), 3.5}});
    ASSERT_TRUE(enc.write(made).ok());
    ASSERT_TRUE(enc.write(made).ok());
    Amf0Decoder dec(bytes);
    auto decoded = dec.readAll();
    ASSERT_TRUE(decoded.ok());
    // Three ways to get the same a, b, c object, differing in where its members are stored. The
    // first lambda reads `decoded` when it is called, so the results must still be there at that
    // point.
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<Object>()>>> origins = {
        {"decoded", [&] { return std::vector<Value>(decoded.value())[1].asObject(); }},
        {"made",
         [] {
             return Value::object({{s("a"), 1}, {s("b"), s("two")}, {s("c"), 3.5}}).asObject();
         }},
        {"onTheHeap",
         [] {
             auto o = std::make_shared<Object>();
             o->append(s("a"), 1);
             o->append(s("b"), s("two"));
             o->append(s("c"), 3.5);
             return o;
         }},
    };
    for (const auto& [origin, make] : origins) {
        SCOPED_TRACE(origin);
        std::shared_ptr<Object> object = make();
        ASSERT_TRUE(object);
        // Only these references: dropping one frees the object.
        if (origin == std::string("decoded")) {
            // The decoder and its results may hold the object too, so both are emptied before the
            // count is checked.
            dec.reset({});
            decoded = Result<std::vector<Value>>(std::vector<Value>());
        }
        // If anything else held the object, resetting it in an edit would not free it, and members
        // still pointing into it would go unnoticed.
        ASSERT_EQ(object.use_count(), 1);
        Members kept;
        e.edit(object, kept);
        const Members& result = e.intoKept ? kept : object->properties;
        ASSERT_EQ(result.size(), e.names.size());
        for (size_t i = 0; i < e.names.size(); ++i)
            EXPECT_EQ(result[i].first, s(e.names[i])) << i;
        // The values came along with their names.
        for (const Property& p : result) {
            // Only the type of a is checked, because one edit changes its value from 1 to 9. No
            // edit changes the values of b and c.
            if (p.first == s("a")) {
                EXPECT_TRUE(p.second.isNumber());
            } else if (p.first == s("b")) {
                EXPECT_EQ(p.second.toString(), s("two"));
            } else if (p.first == s("c")) {
                EXPECT_EQ(p.second.toDouble(), 3.5);
            }
        }
        decoded = Amf0Decoder(bytes).readAll();
    }
}

// The edit's name becomes part of the test name, so it must be unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(AmfValue, MembersEditTest, ::testing::ValuesIn(membersEdits()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AmfVariant, ToVariant)
{
    // The value 1 << 40 does not fit 32 bits, so it must come out as a LongLong, while 3 comes out
    // as an Int.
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
    // Null and undefined stay distinct: null becomes a nullptr variant, undefined an invalid one.
    EXPECT_EQ(list[1].typeId(), QMetaType::Nullptr);
    EXPECT_FALSE(list[2].isValid());

    EXPECT_EQ(m.value(s("when")).toDateTime(),
              QDateTime::fromMSecsSinceEpoch(1000, QTimeZone::utc()));
    EXPECT_EQ(m.value(s("bytes")).toByteArray(), QByteArray("ab"));
    // An array with named entries cannot become a list, so it turns into a map in which dense
    // index 0 gets the key "0".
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
    // The class name key is lifted out into className and must not stay behind as an ordinary
    // member.
    EXPECT_FALSE(typed.asObject()->contains(kClassNameKey));
    // The unsigned 7 arrives as an Integer; a Double would not compare equal.
    EXPECT_TRUE(typed[u"id"] == Value(7));

    // And back: a typed object survives the trip through QVariant.
    EXPECT_EQ(typed.toVariant().toMap().value(kClassNameKey).toString(), s("Card"));
    EXPECT_TRUE(Value::fromVariant(QVariant()).isUndefined());
}

} // namespace
