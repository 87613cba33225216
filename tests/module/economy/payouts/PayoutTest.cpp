// Payouts: what the rules accept and how the sum is written, the request and what the
// stand-in's side API makes of it, and the two menus.
#include "CardsFixture.h"
#include "LocalHttpServer.h"
#include "module/economy/payouts/PayoutMenus.h"
#include "module/economy/payouts/PayoutRequest.h"
#include "module/economy/payouts/PayoutRules.h"
#include "module/lang/Str.h"
#include "module/session/FMSRequest.h"
#include "module/ui/banner/UpMessage.h"
#include "module/ui/banner/UpMessager.h"
#include "platform/net/Http.h"
#include "sideapi/PayoutDesk.h"

#include <cmath>
#include <limits>

#include <QUrlQuery>

using namespace Qt::StringLiterals;
using zb::test::LocalHttpServer;

namespace {

// The mark for an unknown balance. It equals nothing, itself included, so the tests look for it
// with isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- the rules ----

struct AccountCase {
    const char* name;
    const char* text;
    PayoutKind kind;
    // The text expected back, which can differ from the input, as when blanks around it are
    // trimmed.
    const char* wallet; // nullptr: refused
};
void PrintTo(const AccountCase& c, std::ostream* os)
{
    *os << c.name;
}
class Accounts : public ::testing::TestWithParam<AccountCase> {};

// The kind picks the rule, and both rules give either the cleaned account or no value.
TEST_P(Accounts, TakenOrRefused)
{
    const AccountCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const auto got = c.kind == PayoutKind::PayPal ? PayoutRules::paypalAddress(text)
                                                  : PayoutRules::yandexWallet(text);
    if (!c.wallet) {
        // The message reads the value only when the check fails, and then there is one to read.
        EXPECT_FALSE(got) << qPrintable(*got);
    } else {
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, QString::fromUtf8(c.wallet));
    }
}

// The wallet cases stand on both sides of each limit: 10 digits refused, 11 and 20 taken, 21
// refused. An address needs an at sign and a dot in the part after it, and words joined to it
// without a blank count as part of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Accounts,
    ::testing::Values(
        AccountCase{"PlainAddress", "ann@mail.org", PayoutKind::PayPal, "ann@mail.org"},
        AccountCase{"TrimmedAddress", "  ann@mail.org \n", PayoutKind::PayPal, "ann@mail.org"},
        AccountCase{"AddressAmongWords", "mine:ann@mail.org,thanks", PayoutKind::PayPal,
                    "mine:ann@mail.org,thanks"},
        AccountCase{"UnicodeAddress", "анна@почта.рф", PayoutKind::PayPal, "анна@почта.рф"},
        AccountCase{"QuotedLocalPart", "\"ann\"@mail.org", PayoutKind::PayPal, "\"ann\"@mail.org"},
        AccountCase{"NoDotPart", "ann@mailorg", PayoutKind::PayPal, nullptr},
        AccountCase{"NoAtSign", "ann.mail.org", PayoutKind::PayPal, nullptr},
        AccountCase{"ThreeCharacters", "a@b", PayoutKind::PayPal, nullptr},
        AccountCase{"TenDigits", "4100123456", PayoutKind::Yandex, nullptr},
        AccountCase{"ElevenDigits", "41001234567", PayoutKind::Yandex, "41001234567"},
        AccountCase{"TwentyDigits", "41001234567890123456", PayoutKind::Yandex,
                    "41001234567890123456"},
        AccountCase{"TwentyOneDigits", "410012345678901234567", PayoutKind::Yandex, nullptr},
        AccountCase{"DigitsWithALetter", "4100123456a7", PayoutKind::Yandex, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Blanks end the address, so the words around it are left out, unlike the joined words in the case
// above.
TEST(PayoutAddress, OnlyTheAddressIsTakenFromTheText)
{
    EXPECT_EQ(PayoutRules::paypalAddress(u"send to ann@mail.org please"_s), u"ann@mail.org"_s);
}

struct SumCase {
    const char* name;
    double money;
    bool enough;
    // When this is null the balance has no amount at all, and the yandex text is not read either.
    const char* paypal; // nullptr: no balance
    const char* yandex;
};
void PrintTo(const SumCase& c, std::ostream* os)
{
    *os << c.name;
}
class Sums : public ::testing::TestWithParam<SumCase> {};

// Both texts are written from one amount. PayPal gets two decimals and Yandex drops the zeros at
// the end, so 150.5 becomes 150.50 and 150.5.
TEST_P(Sums, BalanceAndItsTwoForms)
{
    const SumCase& c = GetParam();
    EXPECT_EQ(PayoutRules::enough(c.money), c.enough);
    const auto minor = PayoutRules::balanceMinor(c.money);
    if (!c.paypal) {
        EXPECT_FALSE(minor);
        return;
    }
    ASSERT_TRUE(minor);
    EXPECT_EQ(PayoutRules::sumText(*minor, PayoutKind::PayPal), QString::fromLatin1(c.paypal));
    EXPECT_EQ(PayoutRules::sumText(*minor, PayoutKind::Yandex), QString::fromLatin1(c.yandex));
}

// 150.1 has no exact binary form and still must not come out as 150.09, while 99.999 must be cut
// to 99.99 and not rounded up to the threshold of 100. A change to the rounding has to keep both.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sums,
    ::testing::Values(SumCase{"Whole", 150, true, "150.00", "150"},
                      SumCase{"Half", 150.5, true, "150.50", "150.5"},
                      SumCase{"Cents", 150.05, true, "150.05", "150.05"},
                      SumCase{"TenthsSurviveTheBinaryForm", 150.1, true, "150.10", "150.1"},
                      SumCase{"ExactlyEnough", 100, true, "100.00", "100"},
                      SumCase{"JustShort", 99.99, false, "99.99", "99.99"},
                      SumCase{"ThousandthsNeverRoundUp", 99.999, false, "99.99", "99.99"},
                      SumCase{"NoBalance", kNaN, false, nullptr, nullptr},
                      SumCase{"Negative", -5, false, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Characters the kind does not take are dropped and the rest close up, then the length is cut to
// 20 for a wallet and 129 for an address.
TEST(PayoutInput, KeepsWhatTheKindTakes)
{
    EXPECT_EQ(PayoutRules::accepted(u"ann @mail .org"_s, PayoutKind::PayPal), u"ann@mail.org"_s);
    EXPECT_EQ(PayoutRules::accepted(u"4100 12-34a5"_s, PayoutKind::Yandex), u"410012345"_s);
    EXPECT_EQ(PayoutRules::accepted(QString(30, u'7'), PayoutKind::Yandex).size(), 20);
    EXPECT_EQ(PayoutRules::accepted(QString(200, u'a'), PayoutKind::PayPal).size(), 129);
}

// ---- the request and the menus ----

const QString kSession = u"sess-user-1"_s;

// Sends real requests to a loopback server and can pass what arrived on to the side API, so both
// ends are tested against the same bytes.
class Payouts : public CardsFixture {
protected:
    void SetUp() override
    {
        CardsFixture::SetUp();
        zb::net::setLimits({});
        Settings::protocol = u"http"_s;
        // The settings end in /lumo/, but payout requests arrive at /payouts/ from the root, so
        // only the host and port of this address count for them.
        Settings::INFO_URL = u"://127.0.0.1:"_s + QString::number(server.port()) + u"/lumo/"_s;
        FMSRequest::setSession(kSession);
        // By default each payout is taken. A test that wants a refusal sets another reply before
        // it sends.
        server.reply("/payouts/", "ok", 200, "text/plain");
    }
    // The request as the stand-in's side API reads it.
    static zb::standin::HttpRequest forDesk(const LocalHttpServer::Request& r)
    {
        zb::standin::HttpRequest out;
        out.method = r.method;
        out.url = QUrl(QString::fromUtf8(r.target));
        for (auto it = r.headers.cbegin(); it != r.headers.cend(); ++it)
            out.headers.insert(it.key(), it.value());
        out.body = r.body;
        return out;
    }
    // The value is fully decoded because an at sign may travel as %40. A field that is not in the
    // body gives an empty text, which the key check below relies on.
    static QString field(const LocalHttpServer::Request& r, const char* name)
    {
        return QUrlQuery(QString::fromUtf8(r.body))
            .queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    }
    // Opens the form directly in the given state, so the balance check of the payout menu is not
    // part of these tests.
    SwipeMenuPayourRequest* form(const char* state)
    {
        auto* f = new SwipeMenuPayourRequest;
        f->setCurrentState(QString::fromLatin1(state));
        PopUper::show(f);
        return f;
    }

    // The banners shown or waiting for their turn.
    static QStringList banners()
    {
        // The banner on show comes first and the waiting ones after it, so a test need not care
        // whether its banner has had its turn yet.
        QStringList out;
        if (UpMessage* shown = UpMessager::current())
            out << shown->text();
        for (const UpMessageQueueItem& item : UpMessager::messageQueue())
            out << item.text;
        return out;
    }

    LocalHttpServer server;
};

TEST_F(Payouts, ARequestCarriesTheBalanceOnceAndTheStandinTakesIt)
{
    My::setMoney(1520.75);
    bool answered = false;
    // The return value tells only that the request went out. Whether the payout was taken comes
    // later, through the callback.
    ASSERT_TRUE(PayoutRequest::send(PayoutKind::PayPal, u"ann@mail.org"_s,
                                    [&](bool taken) { answered = taken; }));
    EXPECT_TRUE(PayoutRequest::pending());
    // Refused because the first is still pending, and the single request counted below confirms
    // that it was not put off and sent later.
    EXPECT_FALSE(PayoutRequest::send(PayoutKind::PayPal, u"ann@mail.org"_s))
        << "a second send waits for the reply";
    ASSERT_TRUE(LocalHttpServer::waitFor([&] { return answered; }));
    ASSERT_EQ(server.requests().size(), 1);
    const auto& r = server.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/payouts/");
    EXPECT_TRUE(r.query.isEmpty()) << "the session travels in the body";
    EXPECT_EQ(field(r, "session_id"), kSession);
    EXPECT_EQ(field(r, "wallet"), u"ann@mail.org"_s);
    EXPECT_EQ(field(r, "sum"), u"1520.75"_s);
    EXPECT_FALSE(field(r, "idempotency_key").isEmpty());
    // After a taken payout the old amount no longer holds, so the balance becomes unknown and
    // can't be sent a second time.
    EXPECT_TRUE(std::isnan(My::money())) << "the balance is the server's to tell again";
    EXPECT_FALSE(PayoutRequest::pending());

    // The side API of the stand-in, with the same balance: taken once, and once only.
    zb::standin::PayoutDesk desk({[](const QString& s) { return s == kSession; },
                                  [] { return std::optional<double>(1520.75); }});
    EXPECT_EQ(desk.answer(forDesk(r)).status, 200);
    // The same request again carries the same idempotency key. It is answered with 200 but not
    // paid twice, so the list of payouts still has one entry.
    EXPECT_EQ(desk.answer(forDesk(r)).status, 200) << "a repeat of the key gets the first answer";
    EXPECT_EQ(desk.paid().size(), 1);
}

TEST_F(Payouts, ARefusedRequestKeepsTheBalanceAndNoSessionSendsNothing)
{
    server.reply("/payouts/", "{}", 500);
    My::setMoney(150);
    // taken starts as true so that the false seen later must come from the callback.
    bool done = false, taken = true;
    ASSERT_TRUE(PayoutRequest::send(PayoutKind::Yandex, u"41001234567"_s, [&](bool t) {
        done = true;
        taken = t;
    }));
    ASSERT_TRUE(LocalHttpServer::waitFor([&] { return done; }));
    EXPECT_FALSE(taken);
    EXPECT_EQ(My::money(), 150) << "the user can try again";
    EXPECT_EQ(field(server.requests().first(), "sum"), u"150"_s);

    // Each refusal has one cause. Here the balance of 150 is enough and only the session is
    // missing, and in the next the session is back but 99.999 falls short of 100.
    FMSRequest::setSession({});
    EXPECT_FALSE(PayoutRequest::send(PayoutKind::Yandex, u"41001234567"_s));
    My::setMoney(99.999);
    FMSRequest::setSession(kSession);
    EXPECT_FALSE(PayoutRequest::send(PayoutKind::Yandex, u"41001234567"_s));
    // Gives a request that should not exist 100 ms to arrive before the count is checked.
    LocalHttpServer::waitFor([] { return false; }, 100);
    EXPECT_EQ(server.requests().size(), 1);
}

struct DeskCase {
    const char* name;
    const char* body;
    int status;
};
void PrintTo(const DeskCase& c, std::ostream* os)
{
    *os << c.name;
}
class Desk : public ::testing::TestWithParam<DeskCase> {};

TEST_P(Desk, ChecksTheForm)
{
    // One known session and a balance of 150, against which the bodies below are right or wrong.
    zb::standin::PayoutDesk desk({[](const QString& s) { return s == u"sess-user-1"_s; },
                                  [] { return std::optional<double>(150); }});
    zb::standin::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(u"/payouts/"_s);
    r.headers.insert("content-type", "application/x-www-form-urlencoded");
    r.body = GetParam().body;
    EXPECT_EQ(desk.answer(r).status, GetParam().status);
}

// An unknown session gives 401, a missing key 400, and a bad wallet or a sum other than the
// balance 422. The first two cases show that 150.00 and 150 both match a balance of 150.
INSTANTIATE_TEST_SUITE_P(
    Cases, Desk,
    ::testing::Values(
        DeskCase{"PayPal", "session_id=sess-user-1&wallet=a%40b.org&sum=150.00&idempotency_key=k",
                 200},
        DeskCase{"Yandex", "session_id=sess-user-1&wallet=41001234567&sum=150&idempotency_key=k",
                 200},
        DeskCase{"UnknownSession", "session_id=null&wallet=a%40b.org&sum=150.00&idempotency_key=k",
                 401},
        DeskCase{"TenDigits", "session_id=sess-user-1&wallet=4100123456&sum=150&idempotency_key=k",
                 422},
        DeskCase{"NoAtSign", "session_id=sess-user-1&wallet=a.b.org&sum=150&idempotency_key=k",
                 422},
        DeskCase{"WrongSum", "session_id=sess-user-1&wallet=41001234567&sum=151&idempotency_key=k",
                 422},
        DeskCase{"NoKey", "session_id=sess-user-1&wallet=41001234567&sum=150", 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Payouts, MenuOpensTheFormFromAHundredAndShowsTheNoteBelow)
{
    My::setMoney(99.99);
    auto* menu = new SwipeMenuPayout;
    PopUper::show(menu);
    EXPECT_EQ(menu->balanceText(), u"99.99"_s) << "never rounded up to the threshold";
    // Below the threshold the click opens no form and the menu itself turns to the note.
    menu->rowClicked(u"paypal"_s);
    EXPECT_EQ(menu->currentState(), u"noMoney"_s);
    // The same menu is clicked again without being reopened, so the balance is read at each click.
    // Exactly 100 is enough.
    My::setMoney(100);
    menu->rowClicked(u"yandex"_s);
    // The newest popup is last in the list, so this is the form the click opened over the menu.
    auto* f = qobject_cast<SwipeMenuPayourRequest*>(PopUper::popups().last()->popupItem());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->currentState(), u"yandexNormal"_s);
    EXPECT_EQ(f->maxChars(), 20);
}

TEST_F(Payouts, FormErrorsClearOnTypingAndASendClosesBothMenus)
{
    My::setMoney(150);
    auto* f = form("paypalNormal");
    f->setInputText(u"ann@mailorg"_s);
    // The address has no dot after the at sign, so the form stays open with the error and nothing
    // is sent.
    f->sendClicked();
    EXPECT_EQ(f->currentState(), u"paypalError"_s);
    EXPECT_TRUE(f->errorShown());
    f->setInputText(u"ann @mail.org"_s);
    EXPECT_EQ(f->currentState(), u"paypalNormal"_s) << "typing hides the error at once";
    EXPECT_EQ(f->inputText(), u"ann@mail.org"_s) << "no blank in the PayPal kind";
    f->sendClicked();
    // The form closes when the request goes out, without waiting for the reply, and the banner
    // tells the user to wait.
    EXPECT_TRUE(PopUper::popups().isEmpty());
    EXPECT_EQ(banners(), QStringList{Str::getBase(u"get_money_wait"_s)});
    ASSERT_TRUE(LocalHttpServer::waitFor([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(field(server.requests().first(), "wallet"), u"ann@mail.org"_s);
    EXPECT_EQ(field(server.requests().first(), "sum"), u"150.00"_s);

    // Ten digits fail the check before anything is sent, so it does not matter here whether the
    // first request has been answered.
    auto* y = form("yandexNormal");
    y->setInputText(u"4100123456"_s);
    y->sendClicked();
    EXPECT_EQ(y->currentState(), u"yandexError"_s) << "ten digits";
    // The letter is dropped on input, which leaves eleven digits, and the change of text also
    // clears the error.
    y->setInputText(u"41001234567x"_s);
    EXPECT_EQ(y->inputText(), u"41001234567"_s);
    EXPECT_EQ(y->currentState(), u"yandexNormal"_s);
}

} // namespace
