/*
 * Exercises the dialogs list against a fixture that records the requests it makes: the loading
 * state, the order and paging of rows, the preview text of the newest line, and what tapping a row
 * does. Apart from the first test, a page of log lines is put in before the list is built, so the
 * list starts from stored dialogs. The first test builds the list with nothing stored and answers
 * the recorded request by hand.
 */
#include "DialogsFixture.h"
#include "module/lang/StringStore.h"
#include "module/users/PoolUsers.h"

#include <QJsonObject>

using namespace dialogs_test;

namespace {

class DialogsList : public DialogsFixture {
protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        StringStore::instance().addBundle(
            u"en"_s, StringStore::BASE,
            QJsonObject{{u"you_msg"_s, u"You: {0}"_s}, {u"sticker"_s, u"Sticker"_s}});
        StringStore::instance().setLocaleChain({u"en"_s});
    }
    // `n` peers, peer i's newest line at time 1000 + i, each known to the pool.
    QStringList peers(int n)
    {
        QStringList log, ids;
        for (int i = 0; i < n; ++i) {
            // "p" plus 31 zero-padded digits gives ids of one length, so p1 and p10 cannot be
            // confused by a prefix match.
            const QString id = u"p%1"_s.arg(i, 31, 10, QChar(u'0'));
            ids << id;
            PoolUsers::addUser(User::make(id));
            // Times rise with i, so the last id returned has the newest line: for n = 5, ids[4] is
            // at 1766900004 and heads the list.
            log << QString::number(1766900000 + i) + id + u"> line"_s;
        }
        firstPage(log);
        return ids;
    }
    // rows() is padded with null entries up to a multiple of twenty, so its size alone does not
    // tell how many peers are visible; this counts the real ones.
    static int shown(const SwipeMenuDialogsList& list)
    {
        int n = 0;
        for (const UserPtr& u : list.rows())
            n += u != nullptr;
        return n;
    }
};

TEST_F(DialogsList, OpensAskingForTheFirstPageWhenNoneIsIn)
{
    SwipeMenuDialogsList list;
    ASSERT_EQ(req.logs.size(), 1u);
    EXPECT_FALSE(req.logs[0].isNew);
    EXPECT_EQ(req.logs[0].page, 0);
    EXPECT_EQ(list.listState(), u"loading"_s);
    PoolUsers::addUser(User::make(BOB));
    req.logs[0].reply(QStringList{u"1766900000"_s + BOB + u"> hi"_s});
    EXPECT_EQ(list.listState(), u"normal"_s);
    ASSERT_FALSE(list.rows().isEmpty());
    EXPECT_EQ(list.rows()[0]->iid(), BOB);
}

TEST_F(DialogsList, FivePeersFillTwentyEntriesNewestFirst)
{
    const QStringList ids = peers(5);
    SwipeMenuDialogsList list;
    EXPECT_TRUE(req.logs.size() == 1u) << "a page is in: nothing more is asked";
    ASSERT_EQ(list.rows().size(), 20);
    EXPECT_EQ(shown(list), 5);
    EXPECT_EQ(list.rows()[0]->iid(), ids[4]);
    EXPECT_EQ(list.rows()[4]->iid(), ids[0]);
    EXPECT_FALSE(list.loadMore()) << "every peer is shown";
}

TEST_F(DialogsList, MoreRowsTwentyAtATimeUntilEveryPeerShows)
{
    // 45 peers need three steps: 20, 40, then 45 users in 60 entries, the last 15 of them null.
    // After that loadMore() has nothing to add and returns false.
    peers(45);
    SwipeMenuDialogsList list;
    EXPECT_EQ(shown(list), 20);
    EXPECT_TRUE(list.loadMore());
    EXPECT_EQ(shown(list), 40);
    EXPECT_EQ(list.listState(), u"normal"_s);
    EXPECT_TRUE(list.loadMore());
    EXPECT_EQ(shown(list), 45);
    EXPECT_EQ(list.rows().size(), 60);
    EXPECT_FALSE(list.loadMore());
}

struct TextRow {
    const char* name;
    bool mine;
    const char* text;
    QString shown;
};
void PrintTo(const TextRow& r, std::ostream* os)
{
    *os << r.name;
}

class RowText : public DialogsList, public ::testing::WithParamInterface<TextRow> {};

TEST_P(RowText, NewestLineAsTheRowShowsIt)
{
    const TextRow& row = GetParam();
    firstPage({});
    const QString text = QString::fromUtf8(row.text);
    SwipeMenuDialog::addPrivate(BOB, row.mine ? line(ME, BOB, text, 5) : line(BOB, ME, text, 5));
    // Typed text may cause no sticker request, hence the guard. The null image answers a request
    // without giving the row a picture, so the expected label must come from the text alone.
    if (!req.stickers.empty())
        req.stickers[0].second(QImage());
    EXPECT_EQ(UserDialogPreview::getLastMessage(BOB), row.shown);
}

// Typed text carries a leading blank and a sticker name does not; that blank is what tells " hi"
// from "cats_1". Own lines pass through the "You: {0}" entry set up by the fixture.
INSTANTIATE_TEST_SUITE_P(
    Table, RowText,
    ::testing::Values(TextRow{"PeersTextLosesItsBlank", false, " hi", u"hi"_s},
                      TextRow{"OwnTextIsMarkedAsOwn", true, " hi", u"You: hi"_s},
                      TextRow{"PeersSticker", false, "cats_1", u"Sticker"_s},
                      TextRow{"OwnSticker", true, "cats_1", u"You: Sticker"_s},
                      TextRow{"MarkupIsShownAsTyped", false, " <b>x</b>", u"<b>x</b>"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogsList, ARowTapHidesTheDotMarksTheDialogReadAndOpensIt)
{
    PoolUsers::addUser(User::make(BOB));
    firstPage({u"1766900000"_s + BOB + u"> hi"_s});
    ASSERT_EQ(int(Settings::unreadDialogs), 1);
    UserPtr opened;
    SwipeMenuDialogsList::setDialogOpener([&](const UserPtr& u) { opened = u; });
    SwipeMenuDialogsList list;
    auto* row = new UserDialogPreview(&list);
    // Bob's line is incoming and unmarked, so the row starts unread; the tap must clear both the
    // row's dot and the global count.
    row->setData(list.rows().at(0).get());
    EXPECT_TRUE(row->unread());
    EXPECT_TRUE(row->isVisible());
    row->clicked();
    EXPECT_FALSE(row->unread());
    EXPECT_EQ(int(Settings::unreadDialogs), 0);
    EXPECT_EQ(opened, list.rows().at(0));

    row->setData(nullptr);
    EXPECT_FALSE(row->isVisible()) << "an empty entry hides its row";
}

} // namespace
