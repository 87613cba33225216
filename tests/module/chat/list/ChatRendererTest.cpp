/*
 * Puts one renderer in a shown window, sends it real mouse events through QTest and reads back its
 * look, its geometry and the hooks it called. The hooks append to the fixture's lists, so a test
 * clears those lists, shows a line, clicks or presses and compares what was collected. Time passes
 * by moving the manual clock, which is how the pressed look and the long press fall due. The
 * renderer keeps a raw pointer to the line it shows, so the fixture owns that line and must detach
 * it before replacing it.
 */
#include "ListFixture.h"
#include "module/ui/pictures/Avatar.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace lumo::test {
namespace {

// A renderer alone in a shown window, and what its taps and long presses led to.
class ChatRendererTest : public ListTest {
protected:
    ChatRendererTest()
    {
        // The hooks are set on the class, not on one renderer, and capture this fixture. The base
        // destructor replaces them with empty ones, so none outlives the lists it writes to.
        ChatRenderer::setHooks({[this](MessageRender* l) { actions << l; },
                                [this](const UserPtr& u) { replies << u->iid(); },
                                [this](const UserPtr& u) { dialogs << u->iid(); },
                                [this] { return dialogOnTop; }});
        // The inherited list lies in the same window at the same corner, so it is hidden to leave
        // the renderer alone under the pointer.
        list->setVisible(false);
        renderer = new ChatRenderer(window->contentItem());
        renderer->setWidth(300);
        window->show();
        // GoogleTest's ASSERT macros return from the function and do not compile in a constructor,
        // hence EXPECT here.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~ChatRendererTest() override
    {
        // The order matters: the renderer goes first because it still points at the shown line,
        // and both go before the base destructor closes the window that holds the renderer.
        delete renderer;
        shown.reset();
    }
    void show(std::unique_ptr<MessageRender> l)
    {
        // Assigning to the owner destroys the previous line, so the renderer must let go of it
        // first.
        renderer->setData(nullptr);
        shown = std::move(l);
        renderer->setData(shown.get());
    }
    // A point on the renderer's blank right side, in the window.
    QPoint blank() const { return renderer->mapToScene(QPointF(290, 4)).toPoint(); }

    ChatRenderer* renderer = nullptr;
    std::unique_ptr<MessageRender> shown;
    QList<MessageRender*> actions;
    QStringList replies, dialogs;
    bool dialogOnTop = false;
};

TEST_F(ChatRendererTest, AvatarShowsOnlyAbove290AndTakesItsWidthFromTheText)
{
    show(line(kAnna, u" hello"_s));
    renderer->setWidth(290);
    EXPECT_FALSE(renderer->withAvatar());
    EXPECT_FALSE(renderer->avatar()->isVisible());
    // Taken at 290, the last width without an avatar, as the base for the comparison one point
    // later.
    const int without = shown->contentWidth();
    renderer->setWidth(291);
    EXPECT_TRUE(renderer->withAvatar());
    EXPECT_TRUE(renderer->avatar()->isVisible());
    // The renderer gained one point and the avatar took its own size. With an avatar of 40, a text
    // width of 270 would become 231.
    EXPECT_EQ(shown->contentWidth(), without + 1 - renderer->style().avatarSize);
    EXPECT_EQ(shown->x(), renderer->style().avatarSize + renderer->style().gap);
    EXPECT_EQ(renderer->avatar()->url(), anna->avatar());

    auto system = MessageRender::getSystem();
    system->addText(u"notice"_s);
    show(std::move(system));
    // A system line has no author, so a fixed picture address stands where the author's avatar
    // would be.
    EXPECT_EQ(renderer->avatar()->url(), u"https://img.test/lumo/img/eyeman_80x80.png"_s);
}

TEST_F(ChatRendererTest, LookFollowsTheAddresseeAndSurvivesAPress)
{
    struct Row {
        const char* name;
        QString to;
        bool isPrivate;
        QString look;
    };
    for (const Row& row : {Row{"public to someone", kBoris, false, u"normalMobile"_s},
                           Row{"public to me", kMe, false, u"youMobile"_s},
                           Row{"private to me", kMe, true, u"privateMobile"_s}}) {
        SCOPED_TRACE(row.name);
        show(line(kAnna, u" hey"_s, row.to, row.isPrivate));
        EXPECT_EQ(renderer->look(), row.look);
        QTest::mousePress(window.get(), Qt::LeftButton, {}, blank());
        // Moving the clock by exactly the delay is enough for the pressed look to appear.
        clock.advance(ChatRenderer::PRESSED_LOOK_MS);
        EXPECT_EQ(renderer->look(), u"overMobile"_s);
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, blank());
        // Release must bring back the look of this row, not a common default, which is why each
        // addressee case is pressed too.
        EXPECT_EQ(renderer->look(), row.look);
    }
}

TEST_F(ChatRendererTest, TapRepliesOrOpensTheDialogWithTheOtherParty)
{
    struct Row {
        const char* name;
        QString from, to;
        bool isPrivate;
        bool dialogOnTop;
        QStringList replies, dialogs;
    };
    // A public line replies to its sender, or to its addressee when the user wrote it. A private
    // line opens the dialog instead, unless a dialog is already on top.
    const Row rows[] = {
        {"public line from another", kAnna, {}, false, false, {kAnna}, {}},
        {"own public line to someone", kMe, kBoris, false, false, {kBoris}, {}},
        {"own line without addressee", kMe, {}, false, false, {}, {}},
        {"private line", kAnna, kMe, true, false, {}, {kAnna}},
        {"private line with a dialog on top", kAnna, kMe, true, true, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replies.clear();
        dialogs.clear();
        dialogOnTop = row.dialogOnTop;
        show(line(row.from, u" hey"_s, row.to, row.isPrivate));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, blank());
        EXPECT_EQ(replies, row.replies);
        EXPECT_EQ(dialogs, row.dialogs);
        // This list is not cleared between rows, so it also shows that no earlier tap opened the
        // actions.
        EXPECT_TRUE(actions.isEmpty());
    }
}

TEST_F(ChatRendererTest, LongPressOpensTheActionsAndIsNoTap)
{
    struct Row {
        const char* name;
        QPoint detour; // where the pointer goes meanwhile
        bool opens;
    };
    // The second row strays 12 points down and returns before the hold time is over, and the press
    // still counts as a long one.
    for (const Row& row : {Row{"still", {0, 0}, true}, Row{"out and back", {0, 12}, true}}) {
        SCOPED_TRACE(row.name);
        actions.clear();
        replies.clear();
        show(line(kAnna, u" hold me"_s));
        QTest::mousePress(window.get(), Qt::LeftButton, {}, blank());
        QTest::mouseMove(window.get(), blank() + row.detour);
        QTest::mouseMove(window.get(), blank());
        clock.advance(ChatRenderer::LONG_PRESS_MS);
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, blank());
        // Fatal on a mismatch, because first() on an empty list is not allowed.
        ASSERT_EQ(actions.size(), row.opens ? 1 : 0);
        EXPECT_EQ(actions.first(), shown.get());
        // The release after a long press must not be taken as a tap as well.
        EXPECT_TRUE(replies.isEmpty());
    }
    // A system line opens them too.
    actions.clear();
    auto system = MessageRender::getSystem();
    system->addText(u"system"_s);
    show(std::move(system));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, blank());
    clock.advance(ChatRenderer::LONG_PRESS_MS);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, blank());
    EXPECT_EQ(actions.size(), 1);
}

TEST_F(ChatRendererTest, PressThatMovedTenPointsIsNoTap)
{
    show(line(kAnna, u" hey"_s));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, blank());
    // Ten points exactly, from 290 to 280 across, is already too far for a tap.
    QTest::mouseMove(window.get(), blank() + QPoint(-10, 0));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, blank() + QPoint(-10, 0));
    EXPECT_TRUE(replies.isEmpty());
    // Runs past the hold time after the release, to show that the long press was called off and
    // does not fire late.
    clock.advance(ChatRenderer::LONG_PRESS_MS);
    EXPECT_TRUE(actions.isEmpty());
}

TEST_F(ChatRendererTest, SystemLineRunsItsCallbackOnATapOutsideItsLinks)
{
    int called = 0;
    auto system = MessageRender::getSystem();
    system->addText(u"tap me"_s);
    system->setClickCallback([&] { ++called; });
    show(std::move(system));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, blank());
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(replies.isEmpty());
}

TEST_F(ChatRendererTest, HeartLinesSitHigher)
{
    auto system = MessageRender::getSystem();
    system->addUserNick(boris);
    ASSERT_TRUE(system->haveHart());
    show(std::move(system));
    const double minimum = renderer->style().minHeight;
    // The text is low enough here for the minimum height to apply, so the next check can centre
    // within it and lift by 5. With a minimum of 30 and a text of 16 the line would sit at 7 - 5 =
    // 2.
    ASSERT_EQ(renderer->height(), minimum);
    EXPECT_DOUBLE_EQ(shown->y(), (minimum - shown->height()) / 2 - 5);

    auto normal = line(kBoris, u" hi"_s);
    ASSERT_TRUE(normal->haveHart());
    show(std::move(normal));
    // The height before the heart correction: text plus paddings, but at least the minimum. The
    // renderer then loses 8 points and the text rises by 8 from the centre of the full height. For
    // a full height of 40 and a text of 20, that gives a height of 32 and a y of 10 - 8 = 2.
    const double full = std::max<double>(
        shown->height() + renderer->style().paddingTop + renderer->style().paddingBottom, minimum);
    EXPECT_DOUBLE_EQ(renderer->height(), full - 8);
    EXPECT_DOUBLE_EQ(shown->y(), (full - shown->height()) / 2 - 8);
}

} // namespace
} // namespace lumo::test
