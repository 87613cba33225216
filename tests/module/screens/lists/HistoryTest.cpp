// The recent rooms: the drawer's short list in memory and the longer one in the per-user store,
// their rows (owner, companion, camera mark), the taps of the drawer and of the popup, and
// stored lists that are not what the app wrote.
#include "ListsFixture.h"
#include "module/app/UniversalActions.h"
#include "module/screens/lists/DrawerHistoryList.h"
#include "module/screens/lists/RoomHistory.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// A public room of `owner` and a private one with companions.
QString room(const QString& ownerTag, int n = 1)
{
    // The number is written in base 36, so room("a", 35) ends in "_1_z". With the default n the id
    // is the 32-character owner id followed by "_1_1".
    return uid(ownerTag) + u"_1_"_s + QString::number(n, 36);
}
// The second field is 0 here and 1 in a public room. The companions follow a third underscore,
// joined by commas: tags c1 and c2 give owner_0_k2f3_c1,c2 with each tag replaced by its full id.
QString privateRoom(const QString& ownerTag, const QStringList& companionTags)
{
    QStringList companions;
    for (const QString& t : companionTags)
        companions << uid(t);
    return uid(ownerTag) + u"_0_k2f3_"_s + companions.join(u',');
}

// Rooms of n different owners in index order: r0, r1, r2 and so on. Whether the first is the
// newest or the oldest depends on the use: a stored list is read newest first, a list of entered
// rooms oldest first.
QStringList rooms(int n, const char* prefix = "r")
{
    QStringList all;
    for (int i = 0; i < n; ++i)
        all << room(QLatin1String(prefix) + QString::number(i));
    return all;
}

// Reads the raw stored value, without the filtering that storedHistory applies, so the test sees
// what was really written.
QStringList stored(const std::shared_ptr<zb::store::Store>& store)
{
    return store->value(DrawerHistoryList::STORE_KEY).toStringList();
}

// ---- addHistory

struct AddCase {
    // A start state, the rooms entered one after another, and both lists afterwards. The two
    // stored fields count only when storeOpen is true.
    const char* name;
    bool storeOpen;
    QStringList storedBefore;
    // The room id the user is broadcasting in, empty for none.
    QString broadcasting;
    QStringList memoryBefore;
    // In the order of entering, so the last one is the newest.
    QStringList entered;
    QStringList memory;
    QStringList storedAfter;
};

class AddHistory : public ListsTest, public ::testing::WithParamInterface<AddCase> {};

// The store is opened and seeded first, then the memory list, then the broadcast, because
// addHistory consults all three. Seeding memory does not touch the store: in the case with x in
// memory, the stored list afterwards holds just a.
TEST_P(AddHistory, KeepsBothListsNewestFirst)
{
    const AddCase& c = GetParam();
    std::shared_ptr<zb::store::Store> store;
    if (c.storeOpen) {
        store = openStore();
        ASSERT_TRUE(store->setValue(DrawerHistoryList::STORE_KEY, QVariant(c.storedBefore)));
    }
    DrawerHistoryList::setAllRoomsHistory(c.memoryBefore);
    RoomsManager::setBroadcastingInRoomNow(c.broadcasting);
    for (const QString& r : c.entered)
        DrawerHistoryList::addHistory(r);
    EXPECT_EQ(DrawerHistoryList::allRoomsHistory(), c.memory);
    // Without a store the case ends at the memory list, and storedAfter is not compared.
    if (store) {
        EXPECT_EQ(stored(store), c.storedAfter);
    }
}

const QString kMe = uid(u"me"_s);

// Memory keeps five rooms and the store fifty, each list with its own order. While live is
// broadcast and heads the memory list, entering a and then b gives live, a and then live, b, a in
// memory, but b, a, live in the store. If another room heads memory, as x does, the new room
// simply goes first. With fifty rooms s0 to s49 stored, a new one pushes out s49, the last.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddHistory,
    ::testing::Values(AddCase{"OwnRoomIsNotRecorded", true, {}, {}, {}, {kMe}, {}, {}},
                      AddCase{"AnIdNotShapedLikeARoomIsNotRecorded",
                              true,
                              {},
                              {},
                              {},
                              {u"../x"_s, u"a b"_s, QString()},
                              {},
                              {}},
                      AddCase{"ReenteringMovesToTheFrontWithoutADuplicate",
                              true,
                              {},
                              {},
                              {},
                              {room(u"a"_s), room(u"b"_s), room(u"a"_s)},
                              {room(u"a"_s), room(u"b"_s)},
                              {room(u"a"_s), room(u"b"_s)}},
                      AddCase{"TheSixthRoomDropsTheOldestFromMemory",
                              true,
                              {},
                              {},
                              {},
                              rooms(6),
                              [] {
                                  // The rooms entered are r0 to r5. Dropping r0, the oldest, and
                                  // reversing leaves r5, r4, r3, r2, r1: five rooms, newest first.
                                  QStringList r = rooms(6).mid(1);
                                  std::reverse(r.begin(), r.end());
                                  return r;
                              }(),
                              [] {
                                  // The store is far below its limit of fifty, so it keeps all
                                  // six, r5 down to r0.
                                  QStringList r = rooms(6);
                                  std::reverse(r.begin(), r.end());
                                  return r;
                              }()},
                      AddCase{"TheFiftyFirstRoomDropsTheOldestFromTheStore",
                              true,
                              rooms(50, "s"),
                              {},
                              {},
                              {room(u"new"_s)},
                              {room(u"new"_s)},
                              QStringList{room(u"new"_s)} + rooms(49, "s")},
                      AddCase{"WhileBroadcastingNewRoomsGoSecondInMemoryButFirstInTheStore",
                              true,
                              {room(u"live"_s)},
                              room(u"live"_s),
                              {room(u"live"_s)},
                              {room(u"a"_s), room(u"b"_s)},
                              {room(u"live"_s), room(u"b"_s), room(u"a"_s)},
                              {room(u"b"_s), room(u"a"_s), room(u"live"_s)}},
                      AddCase{"TheBroadcastingRuleNeedsTheBroadcastAtTheHead",
                              true,
                              {},
                              room(u"live"_s),
                              {room(u"x"_s)},
                              {room(u"a"_s)},
                              {room(u"a"_s), room(u"x"_s)},
                              {room(u"a"_s)}},
                      AddCase{"WithoutAStoreOnlyMemoryChanges",
                              false,
                              {},
                              {},
                              {},
                              {room(u"a"_s)},
                              {room(u"a"_s)},
                              {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Stored lists that are not what the app wrote

struct BadStoreCase {
    // A value of any type put under the history's key, and the ids that should survive reading it.
    const char* name;
    QVariant stored;
    QStringList readBack; // what the popup lists
};

class BadStore : public ListsTest, public ::testing::WithParamInterface<BadStoreCase> {};

// Sends one stored value through each reader in turn: storedHistory, the popup, the drawer's
// start-up load, and at last addHistory, which writes it back. Every stage must agree with the
// same readBack list.
TEST_P(BadStore, IsReadAsTheRoomIdsItHoldsAndKeptWithinItsRules)
{
    const BadStoreCase& c = GetParam();
    auto store = openStore();
    ASSERT_TRUE(store->setValue(DrawerHistoryList::STORE_KEY, c.stored));

    EXPECT_EQ(DrawerHistoryList::storedHistory(), c.readBack);
    RoomHistory::openRoomsHistory();
    ASSERT_NE(RoomHistory::current(), nullptr);
    UserLoader::sendBatch(); // the owners: none of them is known to the service
    // When no room id survives there is no owner to ask for and so no request to answer. The popup
    // must be LOADED in that case as well.
    if (!transport.batches.isEmpty())
        transport.answer(0, QVariantMap{});
    // The empty answer names none of the owners, yet the popup finishes loading and lists their
    // rooms.
    EXPECT_EQ(RoomHistory::current()->currentState(), RoomHistory::LOADED);
    EXPECT_EQ(RoomHistory::current()->history(), c.readBack);

    UniversalActions::loadRoomsHistory();
    // The drawer takes just the newest stored room. mid(0, 1) also covers an empty list, where it
    // gives an empty list back.
    EXPECT_EQ(DrawerHistoryList::allRoomsHistory(), c.readBack.mid(0, 1));

    // The next room entered is written back as a list of distinct room ids, at most fifty.
    DrawerHistoryList::addHistory(room(u"next"_s));
    const QStringList after = stored(store);
    EXPECT_EQ(after.value(0), room(u"next"_s));
    // The new room uses one of the fifty places, so at most 49 old ones follow it. From ten
    // thousand entries m0, m1 and so on, the result is next and then m0 to m48. From a, b, a it is
    // next, a, b.
    EXPECT_LE(after.size(), DrawerHistoryList::STORED_LIMIT);
    EXPECT_EQ(QSet<QString>(after.begin(), after.end()).size(), after.size());
    EXPECT_EQ(after.mid(1), c.readBack.mid(0, DrawerHistoryList::STORED_LIMIT - 1));
}

// Stored form of n distinct rooms, newest first, as variants and not as a QStringList.
QVariantList many(int n)
{
    QVariantList l;
    for (int i = 0; i < n; ++i)
        l << room(u"m"_s + QString::number(i));
    return l;
}

// A value that is no list reads as empty, even a map whose key is a good room id or a single
// string that is one. Inside a list the bad entries are passed over and the good ones keep their
// order. A good id with a newline after it is refused, so the whole string has to match the shape,
// not just its start.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadStore,
    ::testing::Values(BadStoreCase{"NotAList", QVariant(room(u"a"_s)), {}},
                      BadStoreCase{"AMap", QVariant(QVariantMap{{room(u"a"_s), 1}}), {}},
                      BadStoreCase{"ANumber", QVariant(7), {}},
                      BadStoreCase{"NonStringsAreLeftOut",
                                   QVariant(QVariantList{1, true, QVariantMap{}, room(u"a"_s),
                                                         QVariantList{}, room(u"b"_s)}),
                                   {room(u"a"_s), room(u"b"_s)}},
                      BadStoreCase{"DuplicatesAreReadOnce",
                                   QVariant(QVariantList{room(u"a"_s), room(u"b"_s), room(u"a"_s)}),
                                   {room(u"a"_s), room(u"b"_s)}},
                      BadStoreCase{
                          "IdsNotShapedLikeRoomIdsAreLeftOut",
                          QVariant(QVariantList{u"../../etc/passwd"_s, u"a/b_1_k2"_s,
                                                QString(room(u"a"_s) + u"\n"_s), u"x y_1_k2"_s,
                                                QString(600, u'a'), u"n_1_k2"_s, room(u"a"_s)}),
                          {room(u"a"_s)}},
                      BadStoreCase{"EmptyAndNobodyIdsAreNoRooms",
                                   QVariant(QVariantList{QString(), u"n"_s, room(u"a"_s)}),
                                   {room(u"a"_s)}},
                      BadStoreCase{"TenThousandEntriesGiveTheNewestFifty", QVariant(many(10000)),
                                   [] {
                                       // An id from many() depends on its index alone, so many(50)
                                       // equals the first fifty entries of many(10000).
                                       QStringList l;
                                       for (const QVariant& v : many(50))
                                           l << v.toString();
                                       return l;
                                   }()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Rows

TEST_F(ListsTest, APrivateRoomsRowNamesItsOwnerAndFirstCompanion)
{
    // Pooled before the row gets its room, so the row finds its owner at once and just the
    // companion has to be loaded.
    const UserPtr owner = pooled(uid(u"o"_s), u"Olga"_s);
    DrawerItemRoomHistory row;
    row.setRoomId(privateRoom(u"o"_s, {u"c1"_s, u"c2"_s}));
    EXPECT_EQ(row.user(), owner);
    EXPECT_EQ(row.companion()->iid(), u"n"_s) << "the companion is still loading";
    UserLoader::sendBatch();
    ASSERT_EQ(transport.batches.size(), 1);
    // The room has two companions, but the row asks for the first one only.
    EXPECT_EQ(transport.batches[0].ids, QStringList{uid(u"c1"_s)});
    transport.answer(0, QVariantMap{{uid(u"c1"_s), profile(u"Cleo"_s)}});
    EXPECT_EQ(row.companion()->name(), u"Cleo"_s);
    EXPECT_EQ(row.companionName(), u"Cleo"_s);

    // A public room has nobody as companion, and the row forgets the private one.
    row.setRoomId(room(u"o"_s));
    // The same row is reused, as it would be for another room, so the companion of the private
    // room must not stay behind.
    EXPECT_EQ(row.companion()->iid(), u"n"_s);
    EXPECT_FALSE(row.hasCompanion());
    // An owner who is not pooled leaves the row without one.
    row.setRoomId(room(u"stranger"_s));
    EXPECT_EQ(row.user(), nullptr);
}

// The row changes its room while the first companion is still on the way. Both requests are sent,
// then answered newest first, so the answer for c1 comes last and would overwrite Second if the
// row did not drop it.
TEST_F(ListsTest, ALateCompanionOfARoomNoLongerShownIsDropped)
{
    pooled(uid(u"o"_s), u"Olga"_s);
    DrawerItemRoomHistory row;
    row.setRoomId(privateRoom(u"o"_s, {u"c1"_s}));
    UserLoader::sendBatch();
    row.setRoomId(privateRoom(u"o"_s, {u"c2"_s}));
    UserLoader::sendBatch();
    ASSERT_EQ(transport.batches.size(), 2);
    transport.answer(1, QVariantMap{{uid(u"c2"_s), profile(u"Second"_s)}});
    transport.answer(0, QVariantMap{{uid(u"c1"_s), profile(u"First"_s)}});
    EXPECT_EQ(row.companionName(), u"Second"_s);
}

// Who is live and how, and whether the row then shows the camera mark. The companion is pooled in
// each case; the owner may be missing.
struct CamCase {
    const char* name;
    bool ownerPooled;
    bool ownerLive, ownerNoCam, ownerHidden;
    bool companionLive, companionNoCam, companionHidden;
    bool broadcastingHere;
    bool shown;
};

class CameraMark : public ListsTest, public ::testing::WithParamInterface<CamCase> {};

// All the state is set before validateCam, which works out the mark from what it finds at that
// moment.
TEST_P(CameraMark, ShowsWhileTheOwnerOrCompanionIsLiveWithVideo)
{
    const CamCase& c = GetParam();
    const QString id = privateRoom(u"o"_s, {u"c"_s});
    if (c.ownerPooled)
        pooled(uid(u"o"_s), u"Olga"_s);
    pooled(uid(u"c"_s), u"Cleo"_s);
    if (c.ownerLive)
        live(uid(u"o"_s), c.ownerNoCam, c.ownerHidden);
    if (c.companionLive)
        live(uid(u"c"_s), c.companionNoCam, c.companionHidden);
    // The id is the very one the row shows, which is what makes this the room of the own
    // broadcast.
    if (c.broadcastingHere)
        RoomsManager::setBroadcastingInRoomNow(id);
    DrawerItemRoomHistory row;
    row.setRoomId(id);
    row.validateCam();
    EXPECT_EQ(row.camShown(), c.shown);
}

// One live person with video is enough, and a hidden broadcast still counts. Two things win over
// that: in the room of the own broadcast, and in a row without a pooled owner, there is no mark
// although owner and companion are both live with video.
INSTANTIATE_TEST_SUITE_P(Cases, CameraMark,
                         ::testing::Values(CamCase{"NobodyLive", true, false, false, false, false,
                                                   false, false, false, false},
                                           CamCase{"OwnerLiveWithVideo", true, true, false, false,
                                                   false, false, false, false, true},
                                           CamCase{"OwnerLiveWithoutCamera", true, true, true,
                                                   false, false, false, false, false, false},
                                           CamCase{"CompanionLiveInAHiddenBroadcast", true, false,
                                                   false, false, true, false, true, false, true},
                                           CamCase{"NeverForTheRoomOfTheOwnBroadcast", true, true,
                                                   false, false, true, false, false, true, false},
                                           CamCase{"NoOwnerNoMark", false, true, false, false, true,
                                                   false, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// In the popup the overlays close and the room is entered within the tap itself. In the drawer the
// tap slides the drawer first and the room follows 300 ms later.
TEST_F(ListsTest, APopupRowEntersAtOnceADrawerRowAfterThreeHundredMs)
{
    DrawerItemRoomHistory popupRow, drawerRow;
    popupRow.setInPopup(true);
    popupRow.setRoomId(room(u"p"_s));
    drawerRow.setRoomId(room(u"d"_s));

    popupRow.tap();
    EXPECT_EQ(actions, (QStringList{u"closeAll"_s, u"room "_s + room(u"p"_s)}));
    actions.clear();
    drawerRow.tap();
    EXPECT_EQ(actions, QStringList{u"slide"_s}) << "no overlay is closed";
    // Stops one millisecond short of the delay, so that an early entry would fail here and not
    // pass unnoticed.
    clock.advance(299);
    EXPECT_EQ(actions, QStringList{u"slide"_s});
    clock.advance(1);
    EXPECT_EQ(actions, (QStringList{u"slide"_s, u"room "_s + room(u"d"_s)}));

    // A row without a room enters nothing.
    actions.clear();
    // Marked as a popup row so that tap would act at once. There is no delay to wait for before
    // checking that nothing happened.
    DrawerItemRoomHistory none;
    none.setInPopup(true);
    none.tap();
    EXPECT_TRUE(actions.isEmpty());
}

// The drawer slides and the overlays close within the tap, but the popup opens after the delay, so
// the closing cannot take the new popup with it.
TEST_F(ListsTest, TheBlocksHeaderOpensThePopupThreeHundredMsLater)
{
    DrawerHistoryList block;
    block.headerTap();
    EXPECT_EQ(actions, (QStringList{u"slide"_s, u"closeAll"_s}));
    clock.advance(300);
    EXPECT_EQ(actions, (QStringList{u"slide"_s, u"closeAll"_s, u"rooms history"_s}));
}

// Two rooms are entered before either request is answered. Drawing waits for the answer to the
// newest request and then uses the current list, b before a, so both rows appear together.
TEST_F(ListsTest, TheBlockDrawsTheListAsItIsWhenTheOwnersArrive)
{
    DrawerHistoryList block;
    EXPECT_TRUE(block.isEmpty());
    DrawerHistoryList::addHistory(room(u"a"_s));
    UserLoader::sendBatch();
    DrawerHistoryList::addHistory(room(u"b"_s));
    UserLoader::sendBatch();
    ASSERT_EQ(transport.batches.size(), 2);
    EXPECT_EQ(block.rowCount(), 0) << "rows wait for the owners";
    transport.answer(0, QVariantMap{{uid(u"a"_s), profile(u"Ada"_s)}});
    EXPECT_EQ(block.rowCount(), 0) << "an older answer is dropped";
    transport.answer(1, QVariantMap{{uid(u"b"_s), profile(u"Bea"_s)}});
    ASSERT_EQ(block.rowCount(), 2);
    EXPECT_FALSE(block.isEmpty());
    EXPECT_EQ(block.row(0)->roomId(), room(u"b"_s));
    EXPECT_EQ(block.row(0)->ownerName(), u"Bea"_s);
    EXPECT_EQ(block.row(1)->roomId(), room(u"a"_s));
    // Kept to look at the row after the list is cleared. It is read again below, so a cleared row
    // has to leave its parent at once but must still exist at that point.
    DrawerItemRoomHistory* first = block.row(0);

    DrawerHistoryList::setAllRoomsHistory({});
    EXPECT_TRUE(block.isEmpty());
    EXPECT_EQ(first->parentItem(), nullptr);
}

// ---- The popup

TEST_F(ListsTest, ThePopupListsTheStoredRoomsOnceTheirOwnersArrive)
{
    auto store = openStore();
    const QStringList all = rooms(60);
    ASSERT_TRUE(store->setValue(DrawerHistoryList::STORE_KEY, QVariant(all)));
    RoomHistory::openRoomsHistory();
    RoomHistory* popup = RoomHistory::current();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->screenNameP(), u"recentBroadcast"_s);
    EXPECT_EQ(popup->title(), u"recent_broadcast"_s) << "the bundle's text of the key";
    EXPECT_EQ(popup->implicitWidth(), 340);
    EXPECT_EQ(popup->implicitHeight(), 460);
    EXPECT_EQ(popup->currentState(), RoomHistory::LOADING);

    UserLoader::sendBatch();
    ASSERT_EQ(transport.batches.size(), 1) << "one request for every owner";
    EXPECT_EQ(transport.batches[0].ids.size(), 50);
    // Even without any profile the popup leaves LOADING and makes a row for each room, since the
    // rows depend on the stored ids.
    transport.answer(0, QVariantMap{});
    EXPECT_EQ(popup->currentState(), RoomHistory::LOADED);
    EXPECT_EQ(popup->history(), all.mid(0, 50));
    ASSERT_EQ(popup->rowCount(), 50);
    EXPECT_TRUE(popup->row(0)->inPopup());
    // The last row is r49; r50 to r59 are cut off.
    EXPECT_EQ(popup->row(49)->roomId(), all[49]);
}

// The owners are pooled beforehand, so there is nothing to fetch and the popup is LOADED as soon
// as it opens. No batch is sent in this test.
TEST_F(ListsTest, WithoutAStoreThePopupListsTheDrawersRooms)
{
    for (const QString& r : rooms(3))
        pooled(RoomScreen::getOwnerUidFrommRoomId(r), u"o"_s);
    DrawerHistoryList::setAllRoomsHistory(rooms(3));
    RoomHistory::openRoomsHistory();
    ASSERT_NE(RoomHistory::current(), nullptr);
    EXPECT_EQ(RoomHistory::current()->currentState(), RoomHistory::LOADED);
    EXPECT_EQ(RoomHistory::current()->history(), rooms(3));
}

TEST_F(ListsTest, OnlyThePopupOpenedLastTakesItsAnswer)
{
    DrawerHistoryList::setAllRoomsHistory({room(u"a"_s)});
    RoomHistory::openRoomsHistory();
    // Opening the second popup may destroy the first. A QPointer turns null in that case, where a
    // plain pointer would dangle.
    QPointer<RoomHistory> first = RoomHistory::current();
    UserLoader::sendBatch();
    DrawerHistoryList::setAllRoomsHistory({room(u"b"_s)});
    RoomHistory::openRoomsHistory();
    QPointer<RoomHistory> second = RoomHistory::current();
    UserLoader::sendBatch();
    ASSERT_EQ(transport.batches.size(), 2);
    // The answers come in reverse order, so the older popup's answer arrives when the newer one is
    // already filled, and must not replace room b with room a.
    transport.answer(1, QVariantMap{});
    transport.answer(0, QVariantMap{});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->history(), QStringList{room(u"b"_s)});
    // Both outcomes are accepted: the first popup is gone, or it is still there and has not taken
    // the late answer.
    if (first && first != second) {
        EXPECT_EQ(first->currentState(), RoomHistory::LOADING);
    }
}

} // namespace
