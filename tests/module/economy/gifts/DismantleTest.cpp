/*
 * Plays the server's part in dismantling a gift: a test hands an offer to offerArrived, presses
 * the button with mainClicked, hands the outcome to resultArrived and reads back what the sheet
 * exposes. The order matters, since the first offer moves the sheet from LOADING to NORMAL, the
 * press moves it to FINISH, and an outcome shows only after the breaking and then the fade have
 * run out. Tests step the clock to the edges of those two effects, so the states in between can be
 * checked exactly. Sheets and card popups are looked up on the shared PopUper stack.
 */
#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/economy/gifts/SwipeAllGifts.h"
#include "module/economy/gifts/SwipeDismantleGift.h"
#include "module/economy/gifts/SwipeGiftDetails.h"
#include "module/game/Cards.h"
#include "module/lang/Str.h"
#include "module/lang/StringStore.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/users/My.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;
using zb::amf::Value;

namespace {

const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kAnn = u"b00000000000000000000000000000b1"_s;

// The map arrives by value, so adding the chance leaves the caller's reward untouched. A chanse
// already in the map would be replaced.
Value option(double chanse, QVariantMap reward)
{
    reward.insert(u"chanse"_s, chanse);
    return Value::fromVariant(reward);
}

} // namespace

// The dismantle sheet with the server's answers handed in; effects on the manual clock.
class Dismantle : public OverlayFixture {
protected:
    void SetUp() override
    {
        // Module state is cleared before anything is set up and again as the last step of
        // TearDown, so settings, user and cards from one test do not leak into the next.
        resetModuleState();
        OverlayFixture::SetUp();
        Settings::IMG_URL = u"https://img.test"_s;
        Settings::RESOLUTION = u"s"_s;
        auto& store = StringStore::instance();
        // Expected phrases such as "50 coins" and "Chance: high" come from this real locale file,
        // so rewording it there breaks the tests here. If it cannot be opened, the fatal assertion
        // in SetUp makes GoogleTest skip the test body.
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/en.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        store.addBundle(u"en"_s, StringStore::BASE,
                        QJsonDocument::fromJson(file.readAll()).object());
        store.setLocaleChain({u"en"_s});
        // The current user has to be kMe, because the pressing test files its gift under that id
        // and then expects the details to open as MY_GIFT.
        My::setInfo(User::make(kMe));
        Cards::importCards({{u"14"_s, QVariantMap{{u"duration"_s, 60000}}},
                            {u"45"_s, QVariantMap{{u"duration"_s, 60000}}}});
    }
    void TearDown() override
    {
        // Popups go first, while the overlay fixture is still standing; the rest is undone roughly
        // in reverse of SetUp.
        PopUper::reset();
        StringStore::instance().reset();
        OverlayFixture::TearDown();
        resetModuleState();
    }
    // Brings a sheet to the point where it can be pressed: the gift is set first, then the sheet
    // is shown, then the offer arrives. The date is in milliseconds.
    SwipeDismantleGift* open(const Value& offer)
    {
        auto* sheet = new SwipeDismantleGift;
        sheet->setData(u"12"_s, kAnn, 1714550400000.0);
        showSheet(sheet);
        sheet->offerArrived(offer);
        return sheet;
    }
    // The index must be below slotList().size(), as QList::at does no recovery for a bad one;
    // check the size first when the offer's length is in doubt.
    static QVariantMap slot(SwipeDismantleGift* s, int i) { return s->slotList().at(i).toMap(); }
    // Searches from the top of the stack down, so with two popups of the same type the newest is
    // returned. Null means none is open, which the tests use to check that something has closed.
    template <class T> T* onStack() const
    {
        const QList<IPopUp*>& all = PopUper::popups();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (auto* found = qobject_cast<T*>((*it)->popupItem()))
                return found;
        return nullptr;
    }
    // Runs both effects to their end in two steps, first the breaking and then the fade that
    // follows it.
    void chainEnds()
    {
        clock.advance(SwipeDismantleGift::BREAK_MS);
        clock.advance(SwipeDismantleGift::FADE_MS);
    }
};

TEST_F(Dismantle, ChanceWordsAndOptionReading)
{
    // These four values sit on both sides of each limit: 31 is high but 30 is mid, and 11 is mid
    // but 10 is low.
    EXPECT_EQ(SwipeDismantleGift::chanceKey(31), u"chanse_high"_s);
    EXPECT_EQ(SwipeDismantleGift::chanceKey(30), u"chanse_mid"_s);
    EXPECT_EQ(SwipeDismantleGift::chanceKey(11), u"chanse_mid"_s);
    EXPECT_EQ(SwipeDismantleGift::chanceKey(10), u"chanse_low"_s);

    using Kind = DismantleReward::Kind;
    struct Case {
        const char* name;
        QVariantMap option;
        Kind kind;
        QString text;
        QString picture;
    };
    // The table lives inside the test because Str::getBase needs the strings loaded by SetUp. The
    // rows also fix precedence: a usable card wins over coins, even when its id is text, while a
    // card of 0 or coins of 0 is passed over for the next kind. A card id of "x" with nothing else
    // gives None, with empty text and picture.
    const Case cases[] = {
        {"CardAsText",
         {{u"card"_s, u"14"_s}, {u"count"_s, 2}, {u"coins"_s, 5}},
         Kind::Card,
         u"x2 "_s + Str::getBase(u"card_14"_s),
         u"https://img.test/cards/s/14.png"_s},
        {"CardZeroFallsToCoins",
         {{u"card"_s, 0}, {u"coins"_s, 50}},
         Kind::Coins,
         u"50 coins"_s,
         u"https://img.test/stuff/s/reward_coins.png"_s},
        {"Experience",
         {{u"coins"_s, 0}, {u"exp"_s, 100}},
         Kind::Exp,
         u"100 experience"_s,
         u"https://img.test/stuff/s/reward_likes.png"_s},
        {"Money",
         {{u"money"_s, 3}},
         Kind::Money,
         u"3 to your account"_s,
         u"https://img.test/stuff/s/reward_money.png"_s},
        {"Nothing", {{u"card"_s, u"x"_s}}, Kind::None, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DismantleReward r = DismantleReward::read(c.option);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.text(), c.text);
        EXPECT_EQ(r.picture(), c.picture);
    }
}

TEST_F(Dismantle, TheOfferFillsFourSlotsAndCardSlotsOpenTheirCards)
{
    // Five options for four slots: the money option gets no slot but must stay in dismantleData.
    // The chances 31, 30, 11 and 10 repeat the limits of chanceKey, giving high, medium, medium
    // and low.
    const Value offer = Value::array({
        option(31, {{u"card"_s, 14}, {u"count"_s, 2}}),
        option(30, {{u"card"_s, u"45"_s}, {u"count"_s, 1}}),
        option(11, {{u"coins"_s, 50}}),
        option(10, {{u"exp"_s, 100}}),
        option(1, {{u"money"_s, 9}}),
    });
    auto* sheet = new SwipeDismantleGift;
    sheet->setData(u"12"_s, kAnn, 1714550400000.0);
    EXPECT_EQ(sheet->currentState(), SwipeDismantleGift::LOADING);
    showSheet(sheet);
    sheet->offerArrived(offer);
    EXPECT_EQ(sheet->currentState(), SwipeDismantleGift::NORMAL);
    EXPECT_EQ(sheet->dismantleData().size(), 5) << "the whole list is kept to send back";
    ASSERT_EQ(sheet->slotList().size(), 4);
    EXPECT_EQ(slot(sheet, 0).value(u"prob"_s), u"Chance: high"_s);
    EXPECT_EQ(slot(sheet, 1).value(u"prob"_s), u"Chance: medium"_s);
    EXPECT_EQ(slot(sheet, 2).value(u"prob"_s), u"Chance: medium"_s);
    EXPECT_EQ(slot(sheet, 3).value(u"prob"_s), u"Chance: low"_s);
    EXPECT_EQ(slot(sheet, 0).value(u"descr"_s).toString(), u"x2 "_s + Str::getBase(u"card_14"_s));
    EXPECT_EQ(slot(sheet, 1).value(u"descr"_s).toString(), u"x1 "_s + Str::getBase(u"card_45"_s));
    EXPECT_EQ(slot(sheet, 2).value(u"descr"_s), u"50 coins"_s);

    sheet->slotClicked(2); // coins: nothing
    EXPECT_FALSE(onStack<PopUpCardInfo>());
    sheet->slotClicked(0);
    ASSERT_TRUE(onStack<PopUpCardInfo>());
    EXPECT_EQ(onStack<PopUpCardInfo>()->card()->type, 14);
    sheet->slotClicked(1);
    // The second card is found because onStack looks from the top, whether or not the first card
    // is still open beneath it.
    EXPECT_EQ(onStack<PopUpCardInfo>()->card()->type, 45);

    // An offer after the first, or one that is no list, changes nothing.
    sheet->offerArrived(Value::array({option(50, {{u"coins"_s, 1}})}));
    EXPECT_EQ(sheet->dismantleData().size(), 5);
    // This sheet is never shown, so it gets a Qt parent that will delete it.
    auto* empty = new SwipeDismantleGift;
    empty->setParent(&owner);
    empty->offerArrived(Value::null());
    EXPECT_EQ(empty->currentState(), SwipeDismantleGift::LOADING);
}

TEST_F(Dismantle, PressingTakesTheGiftAtOnceAndTheResultWaitsForTheEffects)
{
    const QVariantMap gift{{u"id"_s, u"12"_s}, {u"date"_s, 1714550400000.0}, {u"fromId"_s, kAnn}};
    SwipeAllGifts::addPresentsToPool({gift}, kMe);
    auto* details = new SwipeGiftDetails;
    details->setRecord(SwipeAllGifts::getUserGifts(kMe).first().toMap());
    showSheet(details);
    ASSERT_EQ(details->currentState(), SwipeGiftDetails::MY_GIFT);
    details->dismantle();
    // Runs two frames more than the slide needs, so the dismantle sheet has settled before it is
    // looked up.
    frames(SlideAnimation::kFrames + 2);
    auto* sheet = onStack<SwipeDismantleGift>();
    ASSERT_TRUE(sheet);
    // Slots 1 and 2 offer the same card with counts 2 and 3. The reply below has count 3, yet slot
    // 1 must win: the count is ignored and the first matching card is taken.
    sheet->offerArrived(Value::array({option(50, {{u"coins"_s, 50}}),
                                      option(15, {{u"card"_s, 14}, {u"count"_s, 2}}),
                                      option(15, {{u"card"_s, 14}, {u"count"_s, 3}})}));
    sheet->mainClicked();
    EXPECT_EQ(sheet->currentState(), SwipeDismantleGift::FINISH);
    EXPECT_TRUE(My::presents().isEmpty()) << "gone on the client whatever the server says";
    EXPECT_FALSE(onStack<SwipeGiftDetails>()) << "the details leave the stack";
    EXPECT_TRUE(sheet->breaking());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(slot(sheet, i).value(u"dimmed"_s).toBool());
    EXPECT_FALSE(sheet->soundPlayed());
    clock.advance(SwipeDismantleGift::SOUND_DELAY_MS);
    EXPECT_TRUE(sheet->soundPlayed());

    // The reply comes while the breaking plays: shown when the fade ends. count is not compared.
    sheet->resultArrived(option(15, {{u"card"_s, 14}, {u"count"_s, 3}}));
    EXPECT_TRUE(sheet->pic().isEmpty());
    // The sound delay has already been spent from the breaking time, so only the remainder is
    // advanced. This lands exactly where the breaking ends and the fade starts, with the reply
    // already in hand but still not shown.
    clock.advance(SwipeDismantleGift::BREAK_MS - SwipeDismantleGift::SOUND_DELAY_MS);
    EXPECT_TRUE(sheet->fading());
    EXPECT_TRUE(sheet->pic().isEmpty());
    clock.advance(SwipeDismantleGift::FADE_MS);
    EXPECT_EQ(sheet->pic(), u"https://img.test/cards/s/14.png"_s);
    EXPECT_EQ(sheet->wonSlot(), 1);
    EXPECT_FALSE(slot(sheet, 1).value(u"dimmed"_s).toBool());
    EXPECT_FALSE(slot(sheet, 1).value(u"grey"_s).toBool());
    EXPECT_TRUE(slot(sheet, 2).value(u"dimmed"_s).toBool());

    sheet->mainClicked(); // "finish": closes
    frames(SlideAnimation::kFrames + 2);
    EXPECT_FALSE(onStack<SwipeDismantleGift>());
}

TEST_F(Dismantle, AReplyAfterTheChainShowsAtOnceAndAStrangeOrMissingOneLightsNothing)
{
    struct Case {
        const char* name;
        // No value means resultArrived is not called at all, which differs from the "Empty" row,
        // where a reply comes with nothing in it.
        std::optional<Value> won;
        QString pic;
        int slot;
    };
    // Unlike a card's count, the amount of coins is compared: 5000 coins against an offer of 50
    // match no slot, so wonSlot is -1, though the coin picture is still shown.
    const Case cases[] = {
        {"Coins", option(50, {{u"coins"_s, 50}}), u"https://img.test/stuff/s/reward_coins.png"_s,
         0},
        {"OutsideTheOffer", option(50, {{u"coins"_s, 5000}}),
         u"https://img.test/stuff/s/reward_coins.png"_s, -1},
        {"Empty", Value::fromVariant(QVariantMap{}), {}, -1},
        {"None", std::nullopt, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* sheet =
            open(Value::array({option(50, {{u"coins"_s, 50}}), option(30, {{u"exp"_s, 100}})}));
        sheet->mainClicked();
        chainEnds();
        EXPECT_FALSE(sheet->fading());
        EXPECT_TRUE(sheet->pic().isEmpty());
        if (c.won)
            sheet->resultArrived(*c.won);
        EXPECT_EQ(sheet->pic(), c.pic);
        EXPECT_EQ(sheet->wonSlot(), c.slot);
        // Every slot but the winner stays dimmed. With a slot of -1 the comparison holds for both
        // indexes, so both must be dark.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(slot(sheet, i).value(u"dimmed"_s).toBool(), i != c.slot);
        PopUper::closeAll();
        frames(SlideAnimation::kFrames + 2);
    }
}

TEST_F(Dismantle, TheSheetTopLeavesRoomFor622Points)
{
    // The top padding is the screen height less 622, but not below zero: 800 - 622 = 178, while
    // 568 - 622 = -54 becomes 0. The size is set before each sheet is opened.
    Settings::W = 360;
    Settings::landscape = false;
    Settings::H = 800;
    auto* sheet = open(Value::array({}));
    EXPECT_EQ(sheet->paddingTop(), 178);
    PopUper::closeAll();
    frames(SlideAnimation::kFrames + 2);
    Settings::H = 568;
    sheet = open(Value::array({}));
    EXPECT_EQ(sheet->paddingTop(), 0);
}
