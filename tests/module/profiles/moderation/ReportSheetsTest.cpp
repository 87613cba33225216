/*
 * Clicks through the report sheets and complaint popups and checks which claim command, reason
 * code and picture go out. The fixture puts a user bob in the pool and replaces the claim
 * transports with lambdas that append to calls, codes and pictures. A test opens a sheet, fetches
 * it from the overlay stack with top, clicks an entry by its position and then reads those lists.
 * Popups and services are reached through static calls, so the module state is reset before and
 * after each fixture test.
 */
#include "module/profiles/moderation/ReportSheets.h"

#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/profiles/moderation/FineType.h"
#include "module/profiles/moderation/UserModeration.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"

using namespace Qt::StringLiterals;

namespace {

// Pads the tag with zeros to the full id length: "bob" becomes "bobx" and then zeros. The x marks
// where the tag ends, so "a" and "a0" give different ids. A tag that already fills the length
// would not be cut.
QString uid(const QString& tag)
{
    return QString(tag + u'x').leftJustified(User::ID_LENGTH, u'0');
}

// Gives null both for an empty stack and for a top item of another type, so a null result does not
// tell the two apart.
template <class T> T* top()
{
    // Sheets stand on the stack; the current screen is for dialogs.
    const QList<IPopUp*>& stack = PopUper::popups();
    return stack.isEmpty() ? nullptr : qobject_cast<T*>(stack.last()->popupItem());
}

// The sheets and popups on the overlay stack, with the claims' transports recorded.
class ReportSheets : public OverlayFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        My::setInfo(User::make(uid(u"me"_s)));
        bob = User::make(uid(u"bob"_s));
        bob->setName(u"Bob"_s);
        PoolUsers::addUser(bob);
        // The lambdas hold this, so they may run only while the fixture is alive. The command's
        // arguments are dropped and only its name is kept.
        UserModeration::installServices({
            .call = [this](const QString& c, const zb::rtmp::Args&, auto) { calls << c; },
            .connected = [] { return true; },
            .sendPreview =
                [this](const QString&, const QByteArray& jpeg, const QString&,
                       const zb::amf::Value& meta) {
                    codes << meta[u"userFineType"].toString();
                    pictures << jpeg;
                },
            .captureChat = {},
        });
    }
    void TearDown() override
    {
        OverlayFixture::TearDown();
        resetModuleState();
    }
    // The nickname card is drawn a little after the sheet opens.
    void drawCard() { frames(8); }

    UserPtr bob;
    // A sent preview adds one entry to codes and one to pictures, so the same index in both
    // belongs to the same claim.
    QStringList calls, codes;
    QList<QByteArray> pictures;
};

// Order matters as much as content here, because entryClicked picks a reason by its position in
// this list, counted from 1.
TEST(ReasonTable, EntriesByState)
{
    const QStringList media{u"porno"_s, u"children"_s, u"drugs"_s, u"extremism"_s, u"suicide"_s};
    EXPECT_EQ(SwipeMenueClaimChoose::codesFor(u"video"_s), media);
    EXPECT_EQ(SwipeMenueClaimChoose::codesFor(u"photo"_s), media);
    EXPECT_EQ(SwipeMenueClaimChoose::codesFor(u"nick"_s),
              (QStringList{u"porno"_s, u"spam"_s, u"strong"_s, u"extremism"_s, u"threat"_s}));
}

TEST_F(ReportSheets, NoPictureAndNoVideoGoesStraightToTheNicknameReasons)
{
    // In the nickname list entry 2 is spam, 3 is strong and 5 is threat, which is the order
    // expected in codes after the loop.
    for (int entry : {2, 3, 5}) {
        SwipeMenuClaim::showClaimMenu(bob, nullptr);
        auto* choose = top<SwipeMenueClaimChoose>();
        ASSERT_NE(choose, nullptr) << "no first sheet";
        EXPECT_EQ(choose->currentState(), u"nick"_s);
        // The card is the picture that goes with the claim, so it has to be drawn before the
        // click.
        drawCard();
        choose->entryClicked(entry);
        EXPECT_TRUE(PopUper::popups().isEmpty()) << entry;
        // Lets the closing slide finish before the next round opens a sheet on the same stack.
        frames(SlideAnimation::kFrames + 2);
    }
    EXPECT_EQ(codes, (QStringList{u"spam"_s, u"strong"_s, u"threat"_s}));
    for (const QByteArray& p : pictures)
        EXPECT_EQ(QImage::fromData(p, "JPG").size(), QSize(420, 74)) << "the nickname card";
    EXPECT_TRUE(calls.isEmpty()) << "claimOnMessage only for guests";
}

TEST_F(ReportSheets, APhotoWithoutVideoOffersTheFirstSheetWithoutAFrame)
{
    // A 10 x 10 picture serves as a marker: if opening the sheet took a frame of its own, these
    // bytes would be replaced.
    const QByteArray earlier = UserModeration::jpeg(QImage(10, 10, QImage::Format_RGB32));
    UserModeration::videoScreenshoot = earlier;
    bob->setPhoto(u"https://img.test/p.jpg"_s);
    SwipeMenuClaim::showClaimMenu(bob, nullptr);
    auto* sheet = top<SwipeMenuClaim>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->withVideo());
    EXPECT_TRUE(sheet->hasPicture());
    EXPECT_EQ(UserModeration::videoScreenshoot, earlier) << "no new frame";

    // Each kind's reason sheet sends its own claim and closes everything.
    struct Row {
        QString kind;
        int entry;
        QString command;
        QString code;
    };
    // Both kinds use the same media reasons, so entry 1 is porno and entry 3 is drugs whichever
    // sheet is open.
    const Row rows[] = {
        {u"photo"_s, 1, u"claimOnAvatar"_s, u"porno"_s},
        {u"video"_s, 3, u"claimOnVideo"_s, u"drugs"_s},
    };
    for (const Row& r : rows) {
        calls.clear();
        codes.clear();
        // The pictures are set again in each round, so a round does not depend on what the claim
        // before it left on the user.
        bob->setPhoto(u"https://img.test/p.jpg"_s);
        bob->setAvatar(u"https://img.test/a.jpg"_s);
        frames(SlideAnimation::kFrames + 2);
        SwipeMenuClaim::showClaimMenu(bob, nullptr);
        ASSERT_NE(top<SwipeMenuClaim>(), nullptr);
        top<SwipeMenuClaim>()->entryClicked(r.kind);
        // The click swaps the sheet on top, so the stack is asked again instead of using the
        // earlier pointer.
        auto* choose = top<SwipeMenueClaimChoose>();
        ASSERT_NE(choose, nullptr) << qPrintable(r.kind);
        EXPECT_EQ(choose->currentState(), r.kind);
        choose->entryClicked(r.entry);
        EXPECT_EQ(calls, QStringList{r.command}) << qPrintable(r.kind);
        EXPECT_EQ(codes, QStringList{r.code}) << qPrintable(r.kind);
        EXPECT_TRUE(PopUper::popups().isEmpty()) << qPrintable(r.kind);
    }
}

TEST_F(ReportSheets, FineButtonsSendByWhereTheyStand)
{
    const QByteArray frame = UserModeration::jpeg(QImage(200, 112, QImage::Format_RGB32));
    UserModeration::videoScreenshoot = frame;
    auto* popup = new PopupComplaint;
    popup->setUser(bob);
    PopUper::show(popup);
    // The button is a local that is never placed inside the popup. It has to find its user and
    // kind of claim from what stands on the overlay stack.
    FineButton video;
    video.setFineType(FineType::SUICIDE);
    video.click();
    EXPECT_EQ(calls, QStringList{u"claimOnVideo"_s});
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0], frame) << "the frame its caller took";
    EXPECT_TRUE(PopUper::popups().isEmpty());

    // With no complaint popup on screen a plain button sends nothing and still closes.
    PopUper::show(new PopupComplaintText);
    FineButton stray;
    stray.setFineType(FineType::DRUGS);
    stray.click();
    // The counts stay at 1, the claim from the first click, so the stray button added neither a
    // command nor a picture.
    EXPECT_EQ(calls.size(), 1);
    EXPECT_EQ(pictures.size(), 1);
    EXPECT_TRUE(PopUper::popups().isEmpty());

    // A text button sends the captured line's claim.
    ChatCapture chat;
    // A captured line pairs its record with a function that draws it. The fromId is bob's, which
    // makes him the author of the reported line.
    chat.lines.append({{{u"id"_s, u"l1"_s}, {u"fromId"_s, bob->iid()}, {u"text"_s, u"hey"_s}},
                       [] { return QImage(40, 12, QImage::Format_RGB32); }});
    chat.reported = 0;
    chat.reportedRecord = chat.lines[0].record;
    // The capture has to be taken before the click, because the text button itself is given only a
    // reason and the text flag.
    UserModeration::takeChatScreenshot(chat);
    PopUper::show(new PopupComplaintText);
    FineButton text;
    text.setFineType(FineType::SPAM);
    text.setIsText(true);
    text.click();
    EXPECT_EQ(codes.last(), u"spam"_s);
    EXPECT_TRUE(PopUper::popups().isEmpty());
}

} // namespace
