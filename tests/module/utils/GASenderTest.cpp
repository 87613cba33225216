// What each analytics operation puts on the tracker, in order: the parameters it sets and the
// hits it sends, including when no tracker is there and when the tracker fails.
#include "module/utils/GASender.h"

#include "module/core/ModuleState.h"
#include "platform/config/Deployment.h"

#include <functional>
#include <stdexcept>

#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;
using zb::analytics::Hit;

namespace {

// Every call as one line: "set <parameter>=<value>", "<type> <fields as JSON>", or
// "exception <description> <fatal>"; impressions and products by name.
struct RecordingTracker final : zb::analytics::Tracker {
    // The calls kept in the order they arrive, so a test can tell a parameter set before a hit
    // from one set after it.
    QStringList calls;
    QList<Hit> hits;
    // Makes trackException() and send() throw. set() does not look at it and goes on recording.
    bool failing = false;
    void trackException(const QString& description, bool fatal) override
    {
        // The throw comes before anything is recorded, so a failed call leaves no line in calls
        // and no entry in hits.
        if (failing)
            throw std::runtime_error("tracker down");
        calls << u"exception %1 %2"_s.arg(description, fatal ? u"fatal"_s : u"non-fatal"_s);
    }
    void set(const QString& parameter, const QString& value) override
    {
        calls << u"set %1=%2"_s.arg(parameter, value);
    }
    void send(const Hit& hit) override
    {
        if (failing)
            throw std::runtime_error("tracker down");
        hits << hit;
        // The fields are written in key order, not in the order the sender filled them in, which
        // is why the expected lines read action, category, label, value.
        QString line = hit.type + u' ' +
                       QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(hit.fields))
                                             .toJson(QJsonDocument::Compact));
        // Only a hit with a product action gets this tail, so plain events, screen views and
        // social hits stay as type and JSON. The counts stand in for the products themselves;
        // tests that need their ids read hits.
        if (!hit.productAction.isEmpty())
            line += u" %1(%2) impressions %3 in '%4', products %5"_s.arg(
                hit.productAction, hit.productActionList, QString::number(hit.impressions.size()),
                hit.impressionList, QString::number(hit.products.size()));
        calls << line;
    }
};

// Gives each test its own recorder, installed in the module's shared state on the way in and taken
// out on the way out.
class GASenderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset also drops the installed tracker, so it has to come before setTracker(); the
        // other way round the tests would record nothing.
        resetModuleState();
        GASender::setTracker(&tracker);
    }
    void TearDown() override
    {
        // GASender has been given the address of a member of this fixture. The reset takes it away
        // before the fixture is destroyed.
        resetModuleState();
        // The deployment is shared by the whole process. Without this the product ids set by one
        // test would show up in the next.
        zb::config::setDeployment({});
    }
    RecordingTracker tracker;
};

// One row of the table: an operation and the full transcript it must leave. The operation is
// stored as a function so that it runs inside the test, once SetUp() has installed the recorder.
struct HitCase {
    const char* name;
    std::function<void()> call;
    QStringList calls;
};
// Found by GoogleTest through the namespace of HitCase. It makes a failure show the row's name
// instead of the raw bytes of the struct.
void PrintTo(const HitCase& c, std::ostream* os)
{
    *os << c.name;
}

class Hits : public GASenderFixture, public ::testing::WithParamInterface<HitCase> {};

TEST_P(Hits, SetAndSendWhatTheOperationAsks)
{
    GetParam().call();
    // Whole lists are compared, so an extra call, a missing one or two in the wrong order all
    // fail.
    EXPECT_EQ(tracker.calls, GetParam().calls);
}

// The line that opens the transcript of events, exceptions, screen views and social hits: the
// parameter is set to an empty value before the hit goes out. The impressions operations set it to
// their list name instead.
const QString kClearList = u"set &pal="_s;

// Two neighbouring literals with no comma between them join into one expected line.
// CoinsImpressions therefore expects two entries, not three: the set call, then the hit whose JSON
// is followed by " detail(click-coins) impressions 7 in 'click-coins', products 7". The lambda at
// the end turns each row's name into a test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, Hits,
    ::testing::Values(
        HitCase{"EventWithLabelAndValue",
                [] { GASender::trackEvent(u"gifts"_s, u"buy"_s, u"g17"_s, 250); },
                {kClearList,
                 uR"(event {"action":"buy","category":"gifts","label":"g17","value":250})"_s}},
        HitCase{"EventWithoutLabelAndValue",
                [] { GASender::trackEvent(u"share"_s, u"click"_s); },
                {kClearList, uR"(event {"action":"click","category":"share"})"_s}},
        // An empty label counts as none; a value of 0 is a value.
        HitCase{"EmptyLabelIsNoneAndZeroIsSent",
                [] { GASender::trackEvent(u"photo"_s, u"upload"_s, QString(), 0); },
                {kClearList, uR"(event {"action":"upload","category":"photo","value":0})"_s}},
        HitCase{"EmptyCategoryAndActionAreLeftOut",
                [] { GASender::trackEvent(QString(), QString(), u"l"_s); },
                {kClearList, uR"(event {"label":"l"})"_s}},
        HitCase{"Exception",
                [] { GASender::trackException(u"Reconnect headphones!"_s, false); },
                {kClearList, u"exception Reconnect headphones! non-fatal"_s}},
        HitCase{"ScreenViewKeepsTheNameOnTheTracker",
                [] { GASender::trackScreenView(u"posters"_s); },
                {kClearList, u"set &cd=posters"_s, u"screenview {}"_s}},
        HitCase{"ScreenViewWithoutName",
                [] { GASender::trackScreenView(); },
                {kClearList, u"set &cd="_s, u"screenview {}"_s}},
        HitCase{"Social",
                [] { GASender::trackSocial(u"FB"_s, u"share"_s, u"room"_s); },
                {kClearList, uR"(social {"action":"share","network":"FB","target":"room"})"_s}},
        HitCase{"SocialWithoutTarget",
                [] { GASender::trackSocial(u"VK"_s, u"like"_s); },
                {kClearList, uR"(social {"action":"like","network":"VK"})"_s}},
        HitCase{"CoinsImpressions",
                [] { GASender::trackEnhancedEcommerceCoinsImpressions(u"click-coins"_s); },
                {u"set &pal=click-coins"_s,
                 uR"(event {"action":"detail","category":"ecommerce","label":"click-coins"})"_s
                 u" detail(click-coins) impressions 7 in 'click-coins', products 7"_s}},
        // An empty list name still sends all seven packs.
        HitCase{"CoinsImpressionsWithoutListName",
                [] { GASender::trackEnhancedEcommerceCoinsImpressions(); },
                {u"set &pal="_s, uR"(event {"action":"detail","category":"ecommerce","label":""})"_s
                                 u" detail() impressions 7 in '', products 7"_s}},
        HitCase{"VipImpressions",
                [] { GASender::trackEnhancedEcommerceVipImpressions(u"buy-vip"_s); },
                {u"set &pal=buy-vip"_s,
                 uR"(event {"action":"detail","category":"ecommerce","label":"buy-vip"})"_s
                 u" detail(buy-vip) impressions 2 in 'buy-vip', products 2"_s}},
        // The list an impression left on the tracker is cleared before the next hit.
        HitCase{"EventAfterImpressionsCarriesNoList",
                [] {
                    // Leaves &pal=buy-vip on the tracker, where it would stay for later hits.
                    GASender::trackEnhancedEcommerceVipImpressions(u"buy-vip"_s);
                    // Has to set &pal to empty before its own hit, so the transcript is four
                    // lines: set, impressions hit, set to empty, event.
                    GASender::trackEvent(u"vip"_s, u"buy"_s, u"month"_s, 8);
                },
                {u"set &pal=buy-vip"_s,
                 uR"(event {"action":"detail","category":"ecommerce","label":"buy-vip"})"_s
                 u" detail(buy-vip) impressions 2 in 'buy-vip', products 2"_s,
                 kClearList,
                 uR"(event {"action":"buy","category":"vip","label":"month","value":8})"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// The catalogue as the shops show it: names, categories, prices and one of each.
TEST(GASenderCatalogue, CoinPacksAndVipOffers)
{
    // The catalogue is read straight from GASender, so this test needs neither the fixture nor a
    // tracker. Ids are not compared here, because a deployment can replace them.
    const QList<zb::analytics::Product> coins = GASender::coinProducts();
    // Stops the test on a wrong count, since the loop below indexes all seven entries.
    ASSERT_EQ(coins.size(), 7);
    const struct {
        const char* name;
        double price;
    } packs[] = {{"500 coins", 3},        {"5,000 coins", 13},    {"15,000 coins", 24},
                 {"70,000 coins", 59},    {"150,000 coins", 119}, {"400,000 coins", 239},
                 {"1,000,000 coins", 399}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(coins[i].name, QLatin1String(packs[i].name));
        // Comparing doubles exactly is fine here: whole prices such as 399 have an exact
        // representation.
        EXPECT_EQ(coins[i].price, packs[i].price) << packs[i].name;
        EXPECT_EQ(coins[i].category, u"inapp"_s);
        EXPECT_EQ(coins[i].quantity, 1);
    }
    const QList<zb::analytics::Product> vip = GASender::vipProducts();
    // Guards the two indexed reads that follow; the monthly offer comes first and the yearly one
    // second.
    ASSERT_EQ(vip.size(), 2);
    EXPECT_EQ(vip[0].name, u"VIP status (month)"_s);
    EXPECT_EQ(vip[0].price, 8);
    EXPECT_EQ(vip[1].name, u"VIP status (year)"_s);
    EXPECT_EQ(vip[1].price, 50);
    for (const auto& p : vip)
        EXPECT_EQ(p.category, u"subs"_s);
}

// Product ids are deployment settings; a product the deployment leaves out keeps its key.
TEST_F(GASenderFixture, ProductIdsComeFromTheDeployment)
{
    // Names just two of the products, one from each list, so the same test covers replaced ids and
    // ids left alone.
    zb::config::setDeployment(
        QJsonObject{{u"analyticsProducts"_s, QJsonObject{{u"coins_5000"_s, u"com.maker.coins5k"_s},
                                                         {u"vip_year"_s, u"com.maker.vip12"_s}}}});
    GASender::trackEnhancedEcommerceCoinsImpressions(u"buy-gift"_s);
    GASender::trackEnhancedEcommerceVipImpressions(u"buy-vip"_s);
    // Each impressions call sends one hit, so hits[0] holds the coin packs and hits[1] the VIP
    // offers.
    ASSERT_EQ(tracker.hits.size(), 2);
    // The first pack is missing from the deployment above, so its key coins_500 serves as its id.
    EXPECT_EQ(tracker.hits[0].impressions[0].id, u"coins_500"_s);
    EXPECT_EQ(tracker.hits[0].impressions[1].id, u"com.maker.coins5k"_s);
    // The hit carries the same list twice, as impressions and as products, so replaced ids must
    // appear in both.
    EXPECT_EQ(tracker.hits[0].products, tracker.hits[0].impressions);
    EXPECT_EQ(tracker.hits[1].products[1].id, u"com.maker.vip12"_s);
}

// Before the bridge hands a tracker over, hits are dropped, not kept for later.
TEST_F(GASenderFixture, NothingIsSentOrQueuedWithoutATracker)
{
    // Takes away the recorder SetUp() installed; each kind of operation is then tried once without
    // a tracker.
    GASender::setTracker(nullptr);
    GASender::trackEvent(u"gifts"_s, u"buy"_s);
    GASender::trackException(u"boom"_s, false);
    GASender::trackScreenView(u"x"_s);
    GASender::trackSocial(u"FB"_s, u"share"_s);
    GASender::trackEnhancedEcommerceCoinsImpressions(u"click-coins"_s);
    GASender::trackEnhancedEcommerceVipImpressions(u"buy-vip"_s);
    // Puts the same recorder back. Hits held in a queue would come out now or with the next event,
    // and the transcript would be longer than the two lines expected.
    GASender::setTracker(&tracker);
    GASender::trackEvent(u"share"_s, u"copy"_s);
    EXPECT_EQ(tracker.calls,
              (QStringList{kClearList, uR"(event {"action":"copy","category":"share"})"_s}));
}

// A failing tracker never stops the feature that sends an event; an exception report lets the
// failure through, so the uncaught-error handler can report it in turn.
TEST_F(GASenderFixture, EventsSwallowTrackerErrorsExceptionReportsDoNot)
{
    tracker.failing = true;
    // The recorder accepts the set call and throws from send(), so the error has to be caught
    // inside trackEvent().
    EXPECT_NO_THROW(GASender::trackEvent(u"gifts"_s, u"buy"_s, u"g1"_s, 1));
    EXPECT_THROW(GASender::trackException(u"boom"_s, false), std::runtime_error);
}

TEST_F(GASenderFixture, BandwidthCheckRunsTheInstalledProbe)
{
    GASender::bandwidthCheck(); // no probe: nothing
    int probes = 0;
    // The probe refers to the local counter, so it must be dropped before this test ends; the
    // reset below does that.
    GASender::setBandwidthProbe([&] { ++probes; });
    GASender::bandwidthCheck();
    GASender::bandwidthCheck();
    EXPECT_EQ(probes, 2);
    // Clears the probe and the tracker together: the call after it leaves the count at 2, and
    // tracker() is null.
    resetModuleState();
    GASender::bandwidthCheck();
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(GASender::tracker(), nullptr);
}

} // namespace
