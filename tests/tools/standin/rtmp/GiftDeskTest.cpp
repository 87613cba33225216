// The stand-in's gifts, driven by raw clients on its main connection: prices, balances and
// dismantle draws are the server's own, whatever a client sends.
#include "RtmpStandin.h"
#include "Wait.h"
#include "platform/rtmp/Connection.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zb::amf::Value;
using zb::standin::RtmpStandin;
using zb::test::waitUntil;

namespace {

const QString kA = u"a00000000000000000000000000000a1"_s; // sess-user-1, 250 coins
const QString kC = u"d00000000000000000000000000000d1"_s; // sess-friends-1, 40 coins
// An id alone does not pick out an owned gift: the dismantle commands and offerOf take the id
// together with this date.
constexpr qint64 kOwnedDate = 1714550400000;              // A's gift 12 in the fixture

// One connected client that writes each call it hears as a line of text, such as
// "sendPresent(true, 170, 280)", so that a test can compare whole calls as strings.
struct Party {
    zb::rtmp::Connection main;
    zb::rtmp::ClientObject client;
    QStringList heard;
    int arrivals = 0;

    // Nested values are written by recursion, and properties keep the order in which they arrived,
    // so expected texts depend on that order. Strings carry no quotes: the text "7" and the number
    // 7 look alike here.
    static QString show(const Value& v)
    {
        if (v.isNull() || v.isUndefined())
            return u"null"_s;
        if (v.isBool())
            return v.toBool() ? u"true"_s : u"false"_s;
        // No decimals, so that an integer and a double of the same value read the same. A fraction
        // is rounded: 37.5 is written as 38.
        if (v.isNumber())
            return QString::number(v.toDouble(), 'f', 0);
        if (const auto list = v.asArray()) {
            QStringList parts;
            for (const Value& e : list->dense)
                parts << show(e);
            return u'[' + parts.join(u' ') + u']';
        }
        if (const auto o = v.asObject()) {
            QStringList parts;
            // Dates are left out of objects, since they would differ from run to run.
            for (const auto& p : o->properties)
                if (p.first != u"date")
                    parts << p.first + u'=' + show(p.second);
            return u'{' + parts.join(u' ') + u'}';
        }
        return v.toString();
    }
    Party()
    {
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.setClient(&client);
        for (const char* name : {"sendPresent", "responseFMS", "reciveGiftSet", "updateCoinsAndExp",
                                 "sellGiftForMoney", "friendAskGift"})
            client.add(QString::fromLatin1(name), [this, name](const zb::rtmp::Args& a) {
                QStringList args;
                for (size_t i = 0; i < a.size(); ++i)
                    // The set's date is the server's clock.
                    args << (QLatin1String(name) == QLatin1String("reciveGiftSet") && i == 3
                                 ? u"date"_s
                                 : show(a[i]));
                heard << QString::fromLatin1(name) + u'(' + args.join(u", "_s) + u')';
                return Value();
            });
        // The two calls of log-in are only counted, for signIn to wait on, and stay out of the
        // heard lines.
        for (const char* name : {"connectedToAms", "loginned"})
            client.add(QString::fromLatin1(name), [this](const zb::rtmp::Args&) {
                ++arrivals;
                return Value();
            });
    }
};

class GiftDeskTest : public ::testing::Test {
protected:
    // Both parties are logged in before either list is cleared, so that what log-in pushed cannot
    // appear among a test's lines.
    void SetUp() override
    {
        ASSERT_TRUE(standin.listen());
        ASSERT_TRUE(signIn(a, u"sess-user-1"_s));
        ASSERT_TRUE(signIn(c, u"sess-friends-1"_s));
        a.heard.clear();
        c.heard.clear();
    }
    // Works once for each party, because arrivals is never set back to zero.
    bool signIn(Party& p, const QString& session)
    {
        const Value object = Value::object({{u"langGroup"_s, Value("en")},
                                            {u"session"_s, Value(session)},
                                            {u"gen"_s, Value(49.0)},
                                            {u"launcPlatform"_s, Value("and")}});
        p.main.connectTo(standin.mainUrl() + u"nolt"_s, {object});
        return waitUntil([&] { return p.arrivals >= 2; });
    }
    // The answer of a command, once everything before it has been handled.
    Value ask(Party& p, const QString& name, zb::rtmp::Args args)
    {
        // If no answer comes, the failure is recorded and this default value is returned, so the
        // caller goes on.
        Value answer;
        bool back = false;
        zb::rtmp::Responder r;
        r.result = [&](const Value& v) {
            answer = v;
            back = true;
        };
        p.main.call(name, std::move(r), std::move(args));
        EXPECT_TRUE(waitUntil([&] { return back; }));
        return answer;
    }
    // Makes both lists complete: a reply comes after whatever was pushed earlier on the same
    // connection. A has to be asked first. Its reply shows that its gift command was handled, so
    // what that command pushed to C is ahead of C's reply. Without this, a line that should not
    // exist could merely be late.
    void settle()
    {
        ask(a, u"getFriends"_s, {Value(kA)});
        ask(c, u"getFriends"_s, {Value(kA)});
    }
    // Keeps the order of arrival, so last() on the result is the newest such call.
    QStringList lines(const Party& p, const QString& prefix) const
    {
        QStringList out;
        for (const QString& h : p.heard)
            if (h.startsWith(prefix))
                out << h;
        return out;
    }

    RtmpStandin standin;
    Party a, c;
};

// The client names only the gift and the recipient. A starts with 250 coins and must end with 170,
// so the 80 charged come from the server.
TEST_F(GiftDeskTest, SendingChargesTheServersPriceAndTellsBothSidesAndTheChat)
{
    a.main.call(u"newSendPresent"_s, {}, {Value(u"7"_s), Value(kC), Value(u"<b>hi</b>"_s)});
    settle();
    EXPECT_EQ(lines(a, u"sendPresent"_s), QStringList{u"sendPresent(true, 170, 280)"_s});
    EXPECT_EQ(standin.account(kA).coins, 170);
    EXPECT_EQ(
        lines(c, u"responseFMS({type=recivePresent"_s),
        QStringList{
            u"responseFMS({type=recivePresent newPresent={id=7 msg=<b>hi</b> fromId=%1}})"_s.arg(
                kA)});
    const QString line =
        u"responseFMS({type=msgToLivingroom lastMsg={typeOfMsg=presentAdd msg={fromUid=%1 toUid=%2 newPresent={id=7 msg=<b>hi</b>}}}})"_s
            .arg(kA, kC);
    // The same chat line must reach giver and recipient; its place among the other lines does not
    // matter.
    EXPECT_TRUE(a.heard.contains(line));
    EXPECT_TRUE(c.heard.contains(line));
    // Calling last() on an empty list is undefined, so this has to hold first.
    ASSERT_FALSE(standin.giftDesk().presentsOf(kC).isEmpty());
    EXPECT_EQ(standin.giftDesk().presentsOf(kC).last().toMap().value(u"fromId"_s), kA);

    // Too dear for what is left: refused with the server's balance, nothing reaches C.
    c.heard.clear();
    a.main.call(u"newSendPresent"_s, {}, {Value(u"21"_s), Value(kC), Value::null()});
    settle();
    // A's list still holds the first sale, so the newest line is the one to look at.
    EXPECT_EQ(lines(a, u"sendPresent"_s).last(), u"sendPresent(false, 170, 280)"_s);
    // Covers the chat line as well as the present: a refused gift must not be announced.
    EXPECT_TRUE(c.heard.isEmpty());
}

TEST_F(GiftDeskTest, ASetGoesToItsRecipientAndTheTopCountsItsGiver)
{
    a.main.call(u"buyGiftSet"_s, {}, {Value(u"302"_s), Value(kC)});
    settle();
    const QString told = u"reciveGiftSet(302, %1, %2, date)"_s.arg(kA, kC);
    EXPECT_EQ(lines(a, u"reciveGiftSet"_s), QStringList{told});
    EXPECT_EQ(lines(c, u"reciveGiftSet"_s), QStringList{told});
    // The set costs 120, which leaves 130, the balance that the refused purchase below has to
    // report unchanged.
    EXPECT_EQ(standin.account(kA).coins, 250 - 120);
    EXPECT_EQ(standin.giftDesk().presentsOf(kC).size(), 2);

    // Not on sale: refused, and the buyer hears his unchanged balance.
    a.main.call(u"buyGiftSet"_s, {}, {Value(u"303"_s), Value(kC)});
    settle();
    EXPECT_EQ(lines(a, u"updateCoinsAndExp"_s).last(), u"updateCoinsAndExp(130, 360)"_s);
    EXPECT_EQ(lines(c, u"reciveGiftSet"_s).size(), 1);

    // The ranking goes by coins spent on the set: A gave 120 and is first. C received the set but
    // gave none, so the place and the result are both 0.
    EXPECT_EQ(Party::show(ask(a, u"getGiftTopInfo"_s, {Value(u"302"_s)})),
              u"{topUsers=[{iid=%1}] myPlace=1 myResult=120 nextResult=0}"_s.arg(kA));
    EXPECT_EQ(Party::show(ask(c, u"getGiftTopInfo"_s, {Value(u"302"_s)})),
              u"{topUsers=[{iid=%1}] myPlace=0 myResult=0 nextResult=0}"_s.arg(kA));
}

TEST_F(GiftDeskTest, DismantleDrawsFromItsOwnOfferWhateverTheClientEchoes)
{
    // Asking for the offer comes first: the server keeps what it offered, and the draw below has
    // to come from that.
    const Value offer = ask(a, u"getDismantleData"_s, {Value(u"12"_s), Value::integer(kOwnedDate)});
    ASSERT_TRUE(offer.asArray());
    const auto options = offer.asArray()->dense;
    ASSERT_EQ(options.size(), 4u);
    // The draw may fall on any of the options, so they are kept as text and the win only has to
    // equal one of them.
    QStringList offered;
    for (const Value& o : options)
        offered << Party::show(o);
    // A made-up offer with a single option: a million coins at a chance of 100. If the server drew
    // from what it is sent, this would win.
    const Value forged = Value::array(
        {Value::object({{u"chanse"_s, Value(100.0)}, {u"coins"_s, Value::integer(1000000)}})});
    const Value won =
        ask(a, u"dismantleGift"_s, {Value(kA), Value(u"12"_s), Value::integer(kOwnedDate), forged});
    EXPECT_TRUE(offered.contains(Party::show(won))) << Party::show(won).toStdString();
    EXPECT_LT(standin.account(kA).coins, 1000000);
    // The offer is used up by the draw, so it cannot be drawn from again.
    EXPECT_TRUE(standin.giftDesk().offerOf(kA, u"12"_s, kOwnedDate).empty());

    // The gift is gone: a second try wins nothing.
    const Value again =
        ask(a, u"dismantleGift"_s, {Value(kA), Value(u"12"_s), Value::integer(kOwnedDate), forged});
    EXPECT_TRUE(again.isNull());
}

TEST_F(GiftDeskTest, SellingPaysTheServersShareOnceAndAskingReachesTheFriends)
{
    // The same sale is sent twice without waiting for the first, so the second already stands
    // behind it when the server handles it.
    a.main.call(u"getMoneyForGift"_s, {}, {Value(kC), Value(u"37"_s), Value(u"1717228800000"_s)});
    a.main.call(u"getMoneyForGift"_s, {}, {Value(kC), Value(u"37"_s), Value(u"1717228800000"_s)});
    settle();
    // 150 coins at 0.25: paid once, the second sale has nothing to sell.
    EXPECT_EQ(lines(a, u"sellGiftForMoney"_s),
              QStringList{u"sellGiftForMoney(null, 37, null, 38)"_s});

    // The settle that follows gives a wrongly sent call time to arrive, so that an empty list for
    // C means something.
    a.main.call(u"askGift"_s, {}, {Value(u"7"_s)});
    settle();
    // A's log-in names B as the one friend; C hears nothing.
    EXPECT_TRUE(lines(c, u"friendAskGift"_s).isEmpty());
}

} // namespace
