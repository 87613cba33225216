#include "DeviceFakes.h"
#include "QmlFixture.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/chat/actions/PopUpMessageActions.h"
#include "module/chat/input/ChatInput.h"
#include "module/chat/translator/PopUpTranslator.h"
#include "module/core/ModuleState.h"
#include "module/lang/LumoPreloader.h"
#include "module/session/FMSRequest.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "platform/rtmp/Connection.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ChatPlugin)

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace lumo;
using namespace Qt::StringLiterals;
using zb::amf::Value;
using zb::standin::RtmpStandin;

namespace {

const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kBob = u"b00000000000000000000000000000b1"_s;

// ---- whom a line's actions address ----

struct PartyCase {
    const char* name;
    // Sender, addressee and expected result, seen by the user "me"; an empty string stands for a
    // missing id.
    const char* from;
    const char* to;
    const char* want;
};

class OtherParty : public ::testing::TestWithParam<PartyCase> {};

// A line sent by "me" yields its addressee, or "me" again when it has none. A line from anyone
// else yields the sender, even if it was meant for a third user: bob to ann gives bob. With no
// sender the result is empty, whoever the addressee is.
TEST_P(OtherParty, IsTheAddresseeOfOwnLinesElseTheSender)
{
    const PartyCase& c = GetParam();
    MessageModel line;
    line.setFromId(QString::fromLatin1(c.from));
    line.setToId(QString::fromLatin1(c.to));
    EXPECT_EQ(PopUpMessageActions::otherParty(line, u"me"_s), QString::fromLatin1(c.want));
}

INSTANTIATE_TEST_SUITE_P(Lines, OtherParty,
                         ::testing::Values(PartyCase{"OwnLineToBob", "me", "bob", "bob"},
                                           PartyCase{"OwnLineToNobody", "me", "", "me"},
                                           PartyCase{"BobsLineToMe", "bob", "me", "bob"},
                                           PartyCase{"BobsLineToAnn", "bob", "ann", "bob"},
                                           PartyCase{"SystemLine", "", "", ""},
                                           PartyCase{"SystemLineWithAnAddressee", "", "me", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the dialog on the overlay stack, with the session connected to the stand-in ----

class MessageActions : public QmlFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        QmlFixture::SetUp();
        me = User::make(kMe);
        me->setName(u"Myself"_s);
        PoolUsers::addUser(me);
        My::setInfo(me);
        bob = User::make(kBob);
        bob->setName(u"Bobby"_s);
        PoolUsers::addUser(bob);
        ASSERT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        FMSRequest::start();
        FMSRequest::connectFMS();
        ASSERT_TRUE(zb::test::waitUntil([] { return FMSRequest::checkConnection(); }));

        MessageActionsServices s;
        // Each service adds one entry, so a comparison with calls checks order and arguments
        // together. The suffix makes the flag visible: an entry without " private" means isPrivate
        // came in false.
        s.changedUser = [this](const UserPtr& user, bool isPrivate) {
            calls << u"changedUser "_s + user->iid() + (isPrivate ? u" private"_s : QString());
        };
        s.openDialog = [this](const UserPtr& user) { calls << u"dialog "_s + user->iid(); };
        s.takeChatScreenshot = [this](MessageRender* line) {
            calls << u"evidence "_s + line->info()->text();
        };
        s.showComplaint = [this] {
            calls << u"complaint"_s;
            // Any dialog of another class stands in for the reasons.
            PopUper::show(new PopUpTranslator);
        };
        PopUpMessageActions::installServices(std::move(s));
        // A bare item takes the place of the translator's view, so the tests can read the page's
        // url with no real view behind it.
        PopUpTranslator::setViewMaker([](QQuickItem* area) { return new QQuickItem(area); });
        makeLayers();
    }
    void TearDown() override
    {
        lines.clear();
        PopUpTranslator::setViewMaker({});
        QmlFixture::TearDown();
        resetModuleState();
    }
    MessageRender* line(const QString& from, const QString& to, const QString& text,
                        const QString& postId = {})
    {
        auto model = MessageModel::make();
        model->setFromId(from);
        model->setToId(to);
        model->setText(text);
        model->setId(postId);
        // The vector owns the render and the caller gets a plain pointer. Adding more lines moves
        // only the unique_ptrs, so earlier pointers stay valid until TearDown clears the vector.
        lines.push_back(MessageRender::generate(model));
        lines.back()->render(300); // as the list lays it out
        return lines.back().get();
    }
    PopUpMessageActions* open(MessageRender* l)
    {
        PopUpMessageActions* dialog = PopUpMessageActions::open(l);
        frames(30);
        return dialog;
    }
    QList<IPopUp*> stack() const { return PopUper::popups(); }
    // Null means either an empty stack or a top dialog of another class; a test that must tell
    // them apart looks at stack() as well.
    template <class T> T* top() const
    {
        IPopUp* shown = PopUper::currentScreen();
        return qobject_cast<T*>(shown ? shown->popupItem() : nullptr);
    }
    // Also proves a count of zero: once the later goInRoom is answered, an earlier deletion would
    // have been counted, so 0 is not just a command still on its way. Result and status both end
    // the wait, so the kind of answer does not matter.
    int deletions()
    {
        // A command with a reply behind the deletion: once answered, the deletion is there.
        bool answered = false;
        zb::rtmp::Responder r;
        r.result = [&answered](const Value&) { answered = true; };
        r.status = [&answered](const Value&) { answered = true; };
        FMSRequest::call(u"goInRoom"_s, r, {Value::null()});
        EXPECT_TRUE(zb::test::waitUntil([&answered] { return answered; }));
        return standin.callCount(u"universalSendAdmin"_s);
    }

    zb::test::TempDataDir dataDir;
    RtmpStandin standin;
    UserPtr me, bob;
    QStringList calls;
    std::vector<std::unique_ptr<MessageRender>> lines;
};

// The signed-in user wrote this line, so the actions turn to its addressee, Bob. The final
// comparison covers reply too: it left no entry in calls, while privateDialog reported the changed
// user first, without the private flag, and then asked for the dialog.
TEST_F(MessageActions, ReplyAndDialogOnTheOwnLineAddressTheOtherUser)
{
    MessageRender* own = line(kMe, kBob, u" hi"_s);
    PopUpMessageActions* dialog = open(own);
    EXPECT_EQ(dialog->user(), bob);
    EXPECT_TRUE(dialog->canAddress());
    dialog->reply();
    frames(30);
    EXPECT_EQ(top<PopUpMessageActions>(), nullptr) << "reply closes the dialog";

    open(own)->privateDialog();
    EXPECT_EQ(calls, (QStringList{u"changedUser "_s + kBob, u"dialog "_s + kBob}));
}

// With no sender there is no user to address. Both actions are called all the same, to show that
// the methods themselves do nothing then and do not depend on a disabled button.
TEST_F(MessageActions, LineWithoutASenderAddressesNobody)
{
    PopUpMessageActions* dialog = open(line({}, {}, u"system"_s));
    EXPECT_FALSE(dialog->canAddress());
    EXPECT_EQ(dialog->user(), nullptr);
    dialog->reply();
    open(line({}, {}, u"system"_s))->privateDialog();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MessageActions, CopyTakesTheShownTextWithItsHeader)
{
    // Must exist before copy() runs, since it records what is written to the clipboard during its
    // lifetime.
    zb::device::test::RecordingClipboard clipboard;
    MessageRender* l = line(kBob, {}, u" hello there"_s);
    open(l)->copy();
    // Equality alone would also hold for a rawText without a header, so the name and the words are
    // looked for separately.
    EXPECT_EQ(clipboard.text, l->rawText());
    EXPECT_TRUE(clipboard.text.contains(u"Bobby"_s)) << clipboard.text.toStdString();
    EXPECT_TRUE(clipboard.text.contains(u"hello there"_s)) << clipboard.text.toStdString();
}

TEST_F(MessageActions, TranslateOpensThePageForTheStoredText)
{
    LumoPreloader::setDFLT_LANG(u"ar"_s);
    open(line(kBob, {}, u" a b#c/\u00E9"_s))->translate();
    frames(30);
    auto* page = top<PopUpTranslator>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->url(), PopUpTranslator::translationUrl(u" a b#c/\u00E9"_s, u"ar"_s));
    // The literal checks the builder itself, which the comparison above would not. The stored text
    // keeps its leading space, giving %20; # becomes %23 and / becomes %2F, so neither can be
    // taken for a separator; the accented letter is escaped as its two UTF-8 bytes, %C3%A9.
    EXPECT_TRUE(page->url().endsWith(u"#auto/ar/%20a%20b%23c%2F%C3%A9"_s))
        << page->url().toStdString();
    EXPECT_EQ(stack().size(), 1) << "the actions closed first";
}

struct DeleteCase {
    const char* name;
    bool admin;
    const char* postId;
    int sent;
};

class Deletion : public MessageActions, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(Deletion, GoesToTheServerOnlyAndChangesNothingHere)
{
    const DeleteCase& c = GetParam();
    My::setAdmin(c.admin);
    MessageRender* l = line(kBob, {}, u" spam"_s, QString::fromLatin1(c.postId));
    const QString before = l->rawText();
    PopUpMessageActions* dialog = open(l);
    EXPECT_EQ(dialog->canDelete(), c.sent > 0);
    // Called even where canDelete is false, so the method has to hold back by itself both without
    // the admin flag and without a post id.
    dialog->deletePost();
    EXPECT_EQ(deletions(), c.sent);
    if (c.sent) {
        const auto& calls = standin.calls();
        const auto it = std::find_if(calls.begin(), calls.end(),
                                     [](const auto& x) { return x.name == u"universalSendAdmin"; });
        // Stops the test before the iterator and the two arguments are used: an object with the
        // post id, then the name of the operation.
        ASSERT_NE(it, calls.end());
        ASSERT_EQ(it->args.size(), 2u);
        EXPECT_EQ(it->args[0][u"postId"].toString(), QString::fromLatin1(c.postId));
        EXPECT_EQ(it->args[1].toString(), u"deletePostId"_s);
    }
    // The text here is unchanged even after a deletion that was sent; sending the command does not
    // touch the local line.
    EXPECT_EQ(l->rawText(), before);
    EXPECT_TRUE(standin.catalogueFaults().empty());
}

INSTANTIATE_TEST_SUITE_P(Posts, Deletion,
                         ::testing::Values(DeleteCase{"ModeratorWithAPostId", true, "p17", 1},
                                           DeleteCase{"ModeratorWithoutOne", true, "", 0},
                                           DeleteCase{"NotAModerator", false, "p17", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageActions, ComplaintStaysOverTheActionsAndItsCrossBringsThemBack)
{
    PopUpMessageActions* dialog = open(line(kBob, {}, u" rude"_s));
    dialog->complain();
    frames(30);
    // The evidence is taken before the complaint opens, while no second dialog covers the line.
    // The double space is right: one ends the label, the other begins the stored text " rude".
    EXPECT_EQ(calls, (QStringList{u"evidence  rude"_s, u"complaint"_s}));
    ASSERT_EQ(stack().size(), 2);
    // The front of the stack is the lowest popup. After close() the same object must be on top
    // again, so the actions were kept underneath and not built anew.
    EXPECT_EQ(stack().front()->popupItem(), dialog);
    PopUper::close();
    frames(30);
    EXPECT_EQ(top<PopUpMessageActions>(), dialog);
}

} // namespace
