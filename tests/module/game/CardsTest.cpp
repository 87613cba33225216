/*
 * Checks the card catalogue: how records are built from the loosely typed server table, how a new
 * import replaces the old one, which texts, colours, chances and links are derived from a record,
 * and which signals a used card sets off. Tests fill the catalogue through importCards, a map from
 * id strings to field maps, and read it back with getCard or find. The text tests also need string
 * templates and a locale, which their fixture loads before importing its cards. Settings and
 * deployment values are set directly where an address is built, and the tests that set a
 * deployment put back an empty one at their end.
 */
#include "GameFixture.h"
#include "module/core/Settings.h"
#include "module/lang/StringStore.h"
#include "module/lang/TimeUtils.h"
#include "platform/config/Deployment.h"

#include <QJsonObject>
#include <QSignalSpy>

using namespace lumo;
using namespace Qt::StringLiterals;
using namespace lumo::test;

namespace {

class CardsTest : public GameTest {};

// ---- import ----

struct ImportRow {
    QString name;
    QVariantMap cards;
    // Each row looks at different fields, so it brings its own checks. The function must return
    // void for the ASSERT macros, and a failed ASSERT leaves only this function, not the calling
    // test.
    std::function<void()> check;
};

class CardImport : public GameTest, public ::testing::WithParamInterface<ImportRow> {};

TEST_P(CardImport, BuildsRecordsFromTheServerTable)
{
    // The checks read the global catalogue, so the import has to come first.
    Cards::importCards(GetParam().cards);
    GetParam().check();
}

// Each row pairs a raw table with the checks for one rule of the import. The values mix types on
// purpose, such as a fraction for an integer field or a number for a flag.
const ImportRow kImportRows[] = {
    {u"EveryFieldTakesItsType"_s,
     {{u"8"_s, card({{u"energy"_s, -5.7},
                     {u"price"_s, 120},
                     {u"amount"_s, 3},
                     {u"likes"_s, 40.5},
                     {u"duration"_s, 60000},
                     {u"nosale"_s, true},
                     {u"adminCard"_s, 1},
                     {u"deadly"_s, true},
                     {u"confuse"_s, false},
                     {u"level"_s, 4},
                     {u"targets"_s, 2},
                     {u"actions"_s, codes({8, 22})},
                     {u"bad"_s, true},
                     {u"indelible"_s, true},
                     {u"protection"_s, 0.5},
                     {u"attack"_s, 1.25},
                     {u"energyCost"_s, 2}})}},
     [] {
         const CardPtr c = Cards::getCard(8);
         ASSERT_TRUE(c);
         EXPECT_EQ(c->type, 8);
         // Cut towards zero: -5.7 gives -5, where rounding down would give -6.
         EXPECT_EQ(c->energy, -5);
         EXPECT_EQ(c->price, 120);
         EXPECT_EQ(c->amount, 3);
         EXPECT_DOUBLE_EQ(c->likes, 40.5);
         EXPECT_DOUBLE_EQ(c->duration, 60000);
         EXPECT_TRUE(c->nosale);
         // The table holds the number 1 here, which is accepted as true.
         EXPECT_TRUE(c->adminCard);
         EXPECT_TRUE(c->deadly);
         EXPECT_FALSE(c->confuse);
         EXPECT_EQ(c->level, 4);
         EXPECT_EQ(c->targets, 2);
         EXPECT_TRUE(c->getAction(22));
         // getAction asks whether a code is in the list, and 7 is not among 8 and 22.
         EXPECT_FALSE(c->getAction(7));
         EXPECT_TRUE(c->bad);
         EXPECT_TRUE(c->indelible);
         EXPECT_DOUBLE_EQ(c->protection, 0.5);
         EXPECT_DOUBLE_EQ(c->attack, 1.25);
         EXPECT_DOUBLE_EQ(c->energyCost, 2);
     }},
    {u"UnknownKeyIgnoredAndFractionalPriceCut"_s,
     {{u"3"_s, card({{u"price"_s, 99.9}, {u"colour"_s, u"red"_s}})}},
     [] {
         const CardPtr c = Cards::getCard(3);
         ASSERT_TRUE(c);
         // Cut, not rounded: 99.9 gives 99. The unknown colour key does not spoil the record.
         EXPECT_EQ(c->price, 99);
         // The record names no type, so it comes from the key.
         EXPECT_EQ(c->type, 3);
     }},
    {u"AbsentFieldsKeepTheirDefaults"_s,
     {{u"4"_s, QVariantMap()}},
     [] {
         const CardPtr c = Cards::getCard(4);
         ASSERT_TRUE(c);
         // NaN marks a number the server did not send and keeps it apart from a real 0. It
         // compares unequal to everything, itself included, so it has to be tested with isnan.
         EXPECT_TRUE(std::isnan(c->likes));
         EXPECT_TRUE(std::isnan(c->duration));
         EXPECT_TRUE(std::isnan(c->energyCost));
         EXPECT_FALSE(c->lasts());
         EXPECT_FALSE(c->getAction(0)); // no list at all
     }},
    {u"TypeInsideTheRecordWins"_s,
     {{u"5"_s, card({{u"type"_s, 6}})}},
     [] {
         // The key still decides where the record is found: it is looked up as 5 although its type
         // says 6.
         ASSERT_TRUE(Cards::getCard(5));
         EXPECT_EQ(Cards::getCard(5)->type, 6);
     }},
    {u"BadEntriesAreLeftOutAndTheRestStays"_s,
     {{u"abc"_s, card({{u"price"_s, 1}})},
      {u""_s, card({{u"price"_s, 1}})},
      {u"9"_s, QVariant(QStringLiteral("not a record"))},
      {u"10"_s, QVariant(7)},
      {u"11"_s, card({{u"price"_s, 5}})}},
     [] {
         // Only card 11 is left of five entries. Two have keys that are not numbers, one of them
         // empty, and two have values that are not maps; none of them stops the import.
         EXPECT_EQ(Cards::list().size(), 1);
         EXPECT_TRUE(Cards::getCard(11));
         EXPECT_FALSE(Cards::getCard(9));
         EXPECT_FALSE(Cards::getCard(10));
     }},
    {u"WrongTypedFieldsKeepTheirDefaults"_s,
     {{u"12"_s, card({{u"price"_s, u"100"_s},
                      {u"deadly"_s, u"yes"_s},
                      {u"duration"_s, QVariantMap()},
                      {u"actions"_s, u"8,22"_s},
                      {u"level"_s, QVariantList{1}}})}},
     [] {
         const CardPtr c = Cards::getCard(12);
         ASSERT_TRUE(c);
         // Strings are not parsed into numbers: "100" leaves the price at 0, just as the text
         // "8,22" gives no action codes. The record itself is kept, only the wrongly typed fields
         // fall back.
         EXPECT_EQ(c->price, 0);
         EXPECT_FALSE(c->deadly);
         EXPECT_TRUE(std::isnan(c->duration));
         EXPECT_FALSE(c->getAction(8));
         EXPECT_EQ(c->level, 0);
     }},
    {u"ActionCodesThatAreNotNumbersAreDropped"_s,
     {{u"13"_s, card({{u"actions"_s, QVariantList{8, QStringLiteral("x"), QVariant(), 22.0}}})}},
     [] {
         const CardPtr c = Cards::getCard(13);
         ASSERT_TRUE(c);
         // The string and the null value are dropped, 22.0 is taken as 22, and the order of the
         // rest is kept.
         EXPECT_EQ(c->actions, (QList<int>{8, 22}));
     }},
    {u"HugeNumbersAreHeldInRange"_s,
     {{u"14"_s, card({{u"price"_s, 1e300}, {u"energy"_s, -1e300}})}},
     [] {
         const CardPtr c = Cards::getCard(14);
         ASSERT_TRUE(c);
         // Converting 1e300 straight to int is undefined in C++, so out-of-range numbers have to
         // be clamped to the limits before the conversion.
         EXPECT_EQ(c->price, std::numeric_limits<int>::max());
         EXPECT_EQ(c->energy, std::numeric_limits<int>::min());
     }},
    {u"IdsFarApartAreAllFound"_s,
     {{u"5000"_s, card({{u"price"_s, 1}})},
      {u"-3"_s, card({{u"price"_s, 2}})},
      {u"4095"_s, card({{u"price"_s, 3}})}},
     [] {
         // The ids are sparse and one is negative, so the lookup may not assume a dense range
         // starting at 0. The ids next to them must give null, not a neighbour's record.
         ASSERT_TRUE(Cards::find(5000) && Cards::find(-3) && Cards::find(4095));
         EXPECT_EQ(Cards::find(5000)->price, 1);
         EXPECT_EQ(Cards::find(-3)->price, 2);
         EXPECT_EQ(Cards::find(4095)->price, 3);
         EXPECT_FALSE(Cards::find(4094));
         EXPECT_FALSE(Cards::find(4096));
         EXPECT_FALSE(Cards::find(-1));
     }},
    {u"EmptyTableEmptiesTheCatalogue"_s, {}, [] { EXPECT_TRUE(Cards::list().isEmpty()); }},
};

INSTANTIATE_TEST_SUITE_P(Rows, CardImport, ::testing::ValuesIn(kImportRows),
                         [](const auto& info) { return info.param.name.toStdString(); });

TEST_F(CardsTest, ImportReplacesTheCatalogueWithNewRecords)
{
    // Watches from before the first import, so both imports are counted, one signal for each.
    QSignalSpy changed(Cards::notifier(), &CardsNotifier::catalogueChanged);
    Cards::importCards({{u"1"_s, card({{u"price"_s, 10}})}, {u"2"_s, card({})}});
    // Held across the second import to show that records are replaced and not edited in place: the
    // held one still says 10 while a new lookup says 20.
    const CardPtr held = Cards::getCard(1);
    Cards::importCards({{u"1"_s, card({{u"price"_s, 20}})}});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(held->price, 10); // a holder keeps the old values
    ASSERT_TRUE(Cards::getCard(1));
    EXPECT_NE(Cards::getCard(1), held);
    EXPECT_EQ(Cards::getCard(1)->price, 20);
    // Card 2 is absent from the second table, so it goes; an import does not merge with what was
    // there.
    EXPECT_FALSE(Cards::getCard(2));
    EXPECT_FALSE(Cards::find(2)); // the rules' index follows the catalogue
    // Both lookups must lead to the same record object, or the rules and the other readers could
    // see different values.
    EXPECT_EQ(Cards::find(1), Cards::getCard(1).get());
}

// ---- derived texts ----

class CardTextsTest : public GameTest {
protected:
    CardTextsTest()
    {
        // The {0} is where the value goes; deadly_param has none because it is only a flag. card_5
        // is the title shown in links, and no other card gets one.
        QJsonObject texts{
            {u"energy_param"_s, u"energy {0}"_s}, {u"every_time_param"_s, u"every {0}"_s},
            {u"deadly_param"_s, u"kills"_s},      {u"protection_param"_s, u"shield {0}"_s},
            {u"attack_param"_s, u"attack {0}"_s}, {u"card_5"_s, u"Wash"_s}};
        StringStore::instance().addBundle(QStringLiteral("en"), StringStore::BASE, texts);
        // Makes "en", the locale of the bundle just added, the only one in the chain.
        StringStore::instance().setLocaleChain({QStringLiteral("en")});
        // The cards differ in one respect at a time: 1 and 2 in having a duration, 2 and 3 in the
        // sign of the energy and in deadliness, 4 and 5 in protection below and above 1. Card 6
        // has an explicit duration of 0, to be treated like card 1 in the confuse test.
        Cards::importCards({
            {u"1"_s, card({{u"energy"_s, -5}})},
            {u"2"_s, card({{u"energy"_s, -5}, {u"duration"_s, 60000}})},
            {u"3"_s, card({{u"energy"_s, 20}, {u"duration"_s, 60000}, {u"deadly"_s, true}})},
            {u"4"_s, card({{u"protection"_s, 0.5}})},
            {u"5"_s, card({{u"protection"_s, 2}, {u"attack"_s, 1.5}})},
            {u"6"_s, card({{u"energy"_s, -5}, {u"duration"_s, 0}})},
        });
    }
};

TEST_F(CardTextsTest, ProfitTextJoinsItsParts)
{
    // Built with the same formatter and tick constant, so the test does not depend on how a
    // duration is worded.
    const QString every = QStringLiteral("every ") + TimeUtils::getDurationStr(Cards::TICK_MS);
    EXPECT_EQ(Cards::getCardProfits(1),
              QStringLiteral("energy -5")); // no period without a duration
    EXPECT_EQ(Cards::getCardProfits(2), QString(QStringLiteral("energy -5 ") + every));
    // A gain gets an explicit plus sign, and the parts come in a fixed order: energy, period,
    // deadliness.
    EXPECT_EQ(Cards::getCardProfits(3),
              QString(QStringLiteral("energy +20 ") + every + QStringLiteral(" kills")));
    // Protection is shown as the inverse in percent: 100 / 0.5 = 200, and for the next card 100 /
    // 2 = 50. Attack is shown directly, 1.5 * 100 = 150.
    EXPECT_EQ(Cards::getCardProfits(4), QStringLiteral("shield 200"));
    EXPECT_EQ(Cards::getCardProfits(5), QStringLiteral("shield 50 attack 150"));
    // An unknown card gives an empty text.
    EXPECT_EQ(Cards::getCardProfits(99), QString());
}

TEST_F(CardTextsTest, ProfitColourByDeadlinessThenProtection)
{
    // Card 3 gives energy, yet deadliness decides its colour first.
    EXPECT_EQ(Cards::profitColor(*Cards::getCard(3)), Cards::PROFIT_DEADLY);
    EXPECT_EQ(Cards::profitColor(*Cards::getCard(4)), Cards::PROFIT_GOOD);
    // Not deadly, but a protection of 2 is above 1 and so works against the holder; card 4 with
    // 0.5 gets the good colour.
    EXPECT_EQ(Cards::profitColor(*Cards::getCard(5)), Cards::PROFIT_DEADLY);
    // Energy plays no part in the colour: a card that only costs energy stays plain.
    EXPECT_EQ(Cards::profitColor(*Cards::getCard(1)), Cards::PROFIT_PLAIN);
}

TEST_F(CardTextsTest, ConfuseChanceFallsWithMyLevel)
{
    // The values fit 70 * e^(-level / 4) cut to a whole number: level 4 gives 25.75 and so 25,
    // level 16 gives 1.28 and so 1, level 17 gives 0.998 and so 0.
    const std::pair<int, int> byLevel[] = {{0, 70}, {1, 54}, {2, 42}, {3, 33}, {4, 25},
                                           {5, 20}, {10, 5}, {16, 1}, {17, 0}, {40, 0}};
    // The chance depends on the signed-in user's level, which the loop changes through `me`.
    signIn();
    for (const auto& [level, chance] : byLevel) {
        me->setLvl(level);
        EXPECT_EQ(Cards::getConfuseChanse(1), chance) << "level " << level;
        EXPECT_EQ(Cards::getConfuseChanse(6), chance) << "duration 0 is instant";
    }
    // Only instant cards that take energy can confuse. Card 2 takes energy but lasts, card 3 gives
    // it, and 99 is not in the catalogue; all three give 0.
    EXPECT_EQ(Cards::getConfuseChanse(2), 0); // lasting card
    EXPECT_EQ(Cards::getConfuseChanse(3), 0); // gives energy
    EXPECT_EQ(Cards::getConfuseChanse(99), 0);
}

TEST_F(CardTextsTest, CardReferencesBecomeLinks)
{
    const QString link = QStringLiteral("<a styleName='cardLink' href='event:5'>«Wash»</a>");
    // A reference is digits between two percent signs. The lone sign after 50 must not pair with
    // the one that opens the next reference, or the second link would be lost. Whatever is not a
    // known card stays in the text as it was.
    const struct {
        QString name;
        QString in;
        QString out;
    } rows[] = {
        {u"twice and a percent sign"_s, QStringLiteral("%5% or 50% off, then %5%"),
         link + QStringLiteral(" or 50% off, then ") + link},
        {u"unknown id unchanged"_s, QStringLiteral("use %77% now"), QStringLiteral("use %77% now")},
        {u"zero is no card"_s, QStringLiteral("%0%"), QStringLiteral("%0%")},
        {u"not a number"_s, QStringLiteral("%x5% and %5x%"), QStringLiteral("%x5% and %5x%")},
        {u"empty"_s, QString(), QString()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Cards::replaceCardToLink(row.in), row.out) << qPrintable(row.name);
}

// ---- local effects ----

TEST_F(CardsTest, UsedCardEffectsByAction)
{
    // The address of the sound is built from this static host.
    zb::config::setDeployment(
        QJsonObject{{u"hosts"_s, QJsonObject{{u"static"_s, u"static.example"_s}}}});
    Cards::importCards({{u"7"_s, card({{u"actions"_s, codes({7})}})},
                        {u"12"_s, card({})},
                        {u"13"_s, card({{u"actions"_s, codes({7})}})}});
    QSignalSpy tidied(Cards::notifier(), &CardsNotifier::roomTidied);
    QSignalSpy sound(Cards::notifier(), &CardsNotifier::weddingSoundDue);

    Cards::onUseGameCard(kOther, kMe, 7, QStringLiteral("room-a"));
    Cards::onUseGameCard(kOther, kMe, 12, QStringLiteral("room-b"));
    Cards::onUseGameCard(kOther, kMe, 99, QStringLiteral("room-c")); // not in the catalogue
    // One signal from three calls: only card 7 carries the tidy action, and the room passed with
    // that call has to arrive unchanged.
    ASSERT_EQ(tidied.count(), 1);
    EXPECT_EQ(tidied.at(0).at(0).toString(), QStringLiteral("room-a"));
    // Card 12 has no action at all, so it is the card's id that sets off the sound.
    ASSERT_EQ(sound.count(), 1);
    EXPECT_EQ(sound.at(0).at(0).toString(),
              QStringLiteral("https://static.example/lumo/sounds/corvana.mp3"));
    // The deployment outlives the test, so it is emptied for the tests that run after it.
    zb::config::setDeployment({});
}

TEST_F(CardsTest, TidyOnTheWeddingCardClearsAndPlaysNothing)
{
    // The host is set here as well, so that the missing sound below cannot be put down to a
    // missing address.
    zb::config::setDeployment(
        QJsonObject{{u"hosts"_s, QJsonObject{{u"static"_s, u"static.example"_s}}}});
    // The wedding card gets the tidy action, so both effects could apply; tidying must win and the
    // sound stay silent.
    Cards::importCards({{u"12"_s, card({{u"actions"_s, codes({7})}})}});
    QSignalSpy tidied(Cards::notifier(), &CardsNotifier::roomTidied);
    QSignalSpy sound(Cards::notifier(), &CardsNotifier::weddingSoundDue);
    Cards::onUseGameCard(kOther, kMe, 12, QStringLiteral("room-a"));
    EXPECT_EQ(tidied.count(), 1);
    EXPECT_EQ(sound.count(), 0);
    zb::config::setDeployment({});
}

TEST_F(CardsTest, PictureAddressByResolution)
{
    // The address is put together from these two settings and the id, with the resolution as a
    // folder. This test imports no cards, so the id need not be in the catalogue.
    Settings::IMG_URL = QStringLiteral("https://img.example/lumo/img");
    Settings::RESOLUTION = QStringLiteral("m");
    EXPECT_EQ(Cards::pictureUrl(57), QStringLiteral("https://img.example/lumo/img/cards/m/57.png"));
}

} // namespace
