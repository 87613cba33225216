/*
 * Checks how lines of the activity log become text and how the viewer pages through them. The
 * first tests parse single lines into pieces and placeholder values, then turn them into HTML with
 * callbacks for user names and pictures. The later ones run the viewer against services that the
 * fixture replaces: requests are recorded together with their completion callbacks, and the test
 * answers them when it chooses. That way loading, a full page, an empty page and the end of the
 * log can each be looked at in turn.
 */
#include "module/profiles/moderation/ActivityLog.h"

#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/profiles/moderation/PopUpLogs.h"
#include "module/session/FMSRequest.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"

using namespace Qt::StringLiterals;

namespace {

const QString kAnn = u"a00000000000000000000000000000a1"_s;
const QString kBob = u"b00000000000000000000000000000b1"_s;

// The count and time functions put a mark before the plain number, so 1500 shows as #1500 and a
// time as t1766900000. An expected string then shows which function each part went through.
ActivityLog::Texts texts()
{
    return {
        .text = [](const QString& key) -> std::optional<QString> {
            static const QHash<QString, QString> bundle{
                {u"log_gift"_s, u"%to% got %gift% %str%"_s},
                {u"log_buy_gift_set"_s, u"Bought %set% with %gift% (%str%)"_s},
                {u"valentine_set"_s, u"Valentine's set"_s},
                {u"log_e_7"_s, u"Fireworks"_s},
                {u"experience"_s, u"XP"_s},
                {u"card_5"_s, u"Shield"_s},
                {u"T9"_s, u"ticket nine"_s},
            };
            // A key without text gives nullopt and not an empty string, which lets the parser tell
            // the two apart; log_x has none and appears as its own key.
            if (bundle.contains(key))
                return bundle.value(key);
            return std::nullopt;
        },
        .count = [](qint64 n) -> QString { return u"#"_s + QString::number(n); },
        .time = [](qint64 s) -> QString { return u"t"_s + QString::number(s); },
    };
}

// Flattens a line into one string of tag:text parts joined by a bar, so kind, text and order are
// compared at once.
QString pieces(const ActivityLine& line)
{
    QStringList out;
    for (const LogPiece& p : line.pieces) {
        const char* tag = "";
        switch (p.kind) {
        case LogPiece::Kind::System:
            tag = "sys";
            break;
        case LogPiece::Kind::Normal:
            tag = "n";
            break;
        case LogPiece::Kind::Gain:
            tag = "gain";
            break;
        case LogPiece::Kind::Loss:
            tag = "loss";
            break;
        case LogPiece::Kind::Coin:
            tag = "coin";
            break;
        case LogPiece::Kind::Sentence:
            tag = "s";
            break;
        }
        out << QString::fromLatin1(tag) + u':' + p.text;
    }
    return out.join(u'|');
}

// The tokens of a line and what each puts into it.
TEST(ActivityLogLine, TokensFillPlaceholdersAndWriteChanges)
{
    struct Row {
        const char* name;
        QString line;
        QString pieces;                 // what is written, in order
        QHash<QString, QString> values; // placeholder -> shown text or id
    };
    // In 250M-50 the first number is the old amount and the second the change, so the line ends in
    // = 200; with 250M50 the change is written +50 and the sum is 300. 12E3 is experience, 12 + 3
    // = 15, while E7 has no number in front and names an effect. When a kind repeats, the later
    // token wins: T9 then T10 leaves 10.
    const Row rows[] = {
        {"loss",
         u"1766900000log_x|250M-50"_s,
         u"sys:t1766900000 |coin:\uE806|n:250|loss:-50\t |n: = 200 \t |s:log_x "_s,
         {}},
        {"gain",
         u"1766900000log_x|250M50"_s,
         u"sys:t1766900000 |coin:\uE806|n:250|gain:+50\t |n: = 300 \t |s:log_x "_s,
         {}},
        {"experience",
         u"1766900000log_x|12E3"_s,
         u"sys:t1766900000 |n:\tXP |n:12|gain:+3\t |n: = 15 \t |s:log_x "_s,
         {}},
        {"effect, never experience",
         u"1766900000log_x|E7"_s,
         u"sys:t1766900000 |s:log_x "_s,
         {{u"effect"_s, u"Fireworks"_s}}},
        {"gift set",
         u"1766900000log_buy_gift_set|G12|valentine"_s,
         u"sys:t1766900000 |s:Bought %set% with %gift% (%str%) "_s,
         {{u"gift"_s, u"12"_s}, {u"set"_s, u"Valentine's set"_s}, {u"str"_s, u"valentine"_s}}},
        {"two users: the second wins",
         u"1766900000log_gift|"_s + kAnn + u'|' + kBob,
         u"sys:t1766900000 |s:%to% got %gift% %str% "_s,
         {{u"to"_s, kBob}, {u"from"_s, kBob}}},
        {"card, sticker, rating, ticket",
         u"1766900000log_x|C5|Sgood|Rtop|T9|T10"_s,
         u"sys:t1766900000 |s:log_x "_s,
         {{u"card"_s, u"5"_s},
          {u"sticker"_s, u"'good'"_s},
          {u"rating"_s, u"top"_s},
          {u"ticketID"_s, u"10"_s}}},
        {"a sticker after a card replaces it",
         u"1766900000log_x|C5|Sok"_s,
         u"sys:t1766900000 |s:log_x "_s,
         {{u"card"_s, u"5"_s}, {u"sticker"_s, u"'ok'"_s}}},
        {"count and text",
         u"1766900000log_x|1500|hello"_s,
         u"sys:t1766900000 |s:log_x "_s,
         {{u"count"_s, u"#1500"_s}, {u"str"_s, u"hello"_s}}},
        {"31 and 33 characters are no users",
         u"1766900000log_x|"_s + kAnn.left(31) + u'|' + kAnn + u'x',
         u"sys:t1766900000 |s:log_x "_s,
         {{u"str"_s, kAnn + u'x'}}},
        {"M without numbers is text",
         u"1766900000log_x|MOSCOW"_s,
         u"sys:t1766900000 |s:log_x "_s,
         {{u"str"_s, u"MOSCOW"_s}}},
    };
    for (const Row& r : rows) {
        const ActivityLine line = ActivityLog::parse(r.line, texts());
        ASSERT_TRUE(line.valid) << r.name;
        EXPECT_EQ(pieces(line), r.pieces) << r.name;
        // Just the values a row lists are checked; further ones in the line do not fail it.
        for (auto it = r.values.begin(); it != r.values.end(); ++it) {
            ASSERT_TRUE(line.values.contains(it.key())) << r.name << ' ' << qPrintable(it.key());
            const LogValue& v = line.values.value(it.key());
            // A value holds either shown text or an id to be resolved later, so the field to
            // compare depends on its kind.
            EXPECT_EQ(v.kind == LogValue::Kind::Text ? v.text : v.id, it.value())
                << r.name << ' ' << qPrintable(it.key());
        }
    }
    // A line has to begin with a time of ten digits. The second one has nine, the third has ten
    // letters in that place, and the first is empty.
    for (const QString& bad : {u""_s, u"176690000log_x"_s, u"abcdefghijlog|1M1"_s})
        EXPECT_FALSE(ActivityLog::parse(bad, texts()).valid) << qPrintable(bad);
}

TEST(ActivityLogLine, UsersAreCollectedOnceAndOutsideTextIsEscaped)
{
    const QString capital = u"B00000000000000000000000000000b1"_s;
    // Ann stands in two lines but is listed once, and the id with a capital B brings no entry of
    // its own. The expected order has Bob ahead of Ann.
    EXPECT_EQ(ActivityLog::userIds({u"1766900000log_x|"_s + kAnn + u'|' + capital,
                                    u"1766900000log_y|"_s + kBob + u'|' + kAnn, kBob + u"|x"_s}),
              (QStringList{kBob, kAnn}));

    const ActivityLine line =
        ActivityLog::parse(u"1766900000log_gift|"_s + kBob + u"|G\"><script>|<b>hi</b>"_s, texts());
    // The name comes from the first callback and the picture's address from the second. Both the
    // looked-up name and the parts of the log line carry markup here, and all of it must come out
    // as text.
    const QString html = ActivityLog::toHtml(
        line,
        [](const QString& uid) -> QString {
            return uid == kBob ? u"Bob & <i>co</i>"_s : QString();
        },
        [](const QString& id) -> QString { return u"https://img.test/"_s + id + u".png"_s; });
    EXPECT_TRUE(html.contains(u"Bob &amp; &lt;i&gt;co&lt;/i&gt;"_s)) << qPrintable(html);
    EXPECT_TRUE(html.contains(u"&lt;b&gt;hi&lt;/b&gt;"_s));
    EXPECT_FALSE(html.contains(u"<script>"_s));
    EXPECT_FALSE(html.contains(u"<b>"_s));
    EXPECT_TRUE(html.contains(u"width=\"44\" height=\"44\""_s));

    // The line has no user, so %to% has no value and shows as "to". The empty callbacks also show
    // that the HTML can be made without them.
    const ActivityLine missing = ActivityLog::parse(u"1766900000log_gift|G1"_s, texts());
    EXPECT_TRUE(ActivityLog::toHtml(missing, {}, {}).contains(u"to got"_s))
        << "a missing value shows as its bare name";
}

// The viewer against a log service and a side API the test answers.
class Logs : public OverlayFixture {
protected:
    // Resets the module first, then signs in Ann as the reader and pools Bob as the user whose log
    // is read. Ann is no moderator until a test makes her one.
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        My::setInfo(User::make(kAnn));
        bob = User::make(kBob);
        bob->setName(u"Bob"_s);
        PoolUsers::addUser(bob);
        PopUpLogs::installServices({
            .getLogs =
                [this](auto done, const QString& uid, int page) {
                    // The callback is kept and not called, so the viewer stays in its loading
                    // state until the test answers.
                    asked.append({uid, page, std::move(done)});
                },
            .accountData =
                [this](const QString& uid, const QString& sid, auto done) {
                    account << uid + u' ' + sid;
                    accountDone = std::move(done);
                },
            .loadUsers =
                [this](const QStringList& ids, auto done) {
                    loaded << ids;
                    // Answers at once, so the lines are ready as soon as a page has been
                    // delivered.
                    done();
                },
            .openCard = {},
            .openGift = {},
            .count = {},
        });
    }
    void TearDown() override
    {
        OverlayFixture::TearDown();
        resetModuleState();
    }
    // The user has to be set before start(), which sends the request for page 0. The fixture's
    // object is the parent, so the viewer is deleted with it.
    PopUpLogs* open()
    {
        auto* logs = new PopUpLogs;
        logs->setParent(&owner);
        logs->setUser(bob);
        logs->start();
        return logs;
    }
    // One recorded request. Calling done delivers the page: a list of lines, or nullopt when the
    // log has no more.
    struct Ask {
        QString uid;
        int page;
        std::function<void(PopUpLogs::Page)> done;
    };
    UserPtr bob;
    QList<Ask> asked;
    QStringList account, loaded;
    std::function<void(const QVariant&)> accountDone;
};

TEST_F(Logs, PagesNewestFirstUntilOneComesBackNull)
{
    PopUpLogs* logs = open();
    EXPECT_EQ(logs->currentState(), u"loading"_s);
    EXPECT_TRUE(account.isEmpty()) << "only moderators ask for the account";
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].uid, kBob);
    EXPECT_EQ(asked[0].page, 0);
    // Five lines go in, oldest first. The empty one and the unreadable one are dropped, and the
    // other three are shown in reverse, so third comes first.
    asked[0].done(QStringList{u"1766900001first"_s, u""_s, u"1766900002second|"_s + kAnn,
                              u"garbage"_s, u"1766900003third"_s});
    EXPECT_EQ(logs->currentState(), u"normal"_s);
    EXPECT_EQ(loaded, QStringList{kAnn});
    ASSERT_EQ(logs->lines().size(), 3) << "empty and unreadable lines stay out";
    EXPECT_TRUE(logs->lines()[0].contains(u"third"_s));
    EXPECT_TRUE(logs->lines()[2].contains(u"first"_s));
    EXPECT_TRUE(logs->moreShown());

    logs->moreClicked();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].page, 1);
    // An empty list and nullopt differ: the first leaves the button for more in place, so the next
    // click asks for page 2, and the second takes it away.
    asked[1].done(QStringList{});
    EXPECT_TRUE(logs->moreShown()) << "an empty page is no end";
    logs->moreClicked();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[2].page, 2);
    asked[2].done(std::nullopt);
    EXPECT_FALSE(logs->moreShown());
    EXPECT_EQ(logs->lines().size(), 3);
    // After the end another click must not send a request, so the count stays at 3.
    logs->moreClicked();
    EXPECT_EQ(asked.size(), 3);
}

TEST_F(Logs, EmptyFirstPageAndTheModeratorsHeader)
{
    PopUpLogs* empty = open();
    asked[0].done(std::nullopt);
    EXPECT_EQ(empty->currentState(), u"no_logs"_s);

    // The moderator flag and the session are set before the second viewer starts, because it asks
    // for the account while opening.
    My::setAdmin(true);
    FMSRequest::setSession(u"sess-moderator-1"_s);
    PopUpLogs* logs = open();
    // Exactly one entry also proves that the first viewer, opened before the flag was set, did not
    // ask.
    ASSERT_EQ(account, QStringList{kBob + u" sess-moderator-1"_s});
    accountDone(QVariantMap{{u"email"_s, u"bob@mail.test"_s}, {u"fio"_s, u"Bob B."_s}});
    EXPECT_EQ(logs->email(), u"bob@mail.test"_s);
    // The first viewer's request is still in the list, so the new one is the last.
    asked.last().done(QStringList{});
    EXPECT_EQ(logs->currentState(), u"admin"_s);
    EXPECT_TRUE(logs->lines().isEmpty());
    EXPECT_TRUE(logs->moreShown());
}

} // namespace
