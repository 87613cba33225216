/*
 * Renders the chat input bar and the line actions dialog at four window sizes in English and
 * Arabic, and saves each state as a PNG. SetUp turns the ShotCase into strings, layout direction,
 * users and a window; the tests then drive the input or open the dialog, and shoot grabs the
 * window. The pictures are written, not compared with earlier ones, so beyond a few state checks a
 * person has to look at them. Users, settings, strings and popups are reached through static
 * calls, so module state is reset at both ends of a test.
 */
#include "QmlFixture.h"
#include "module/chat/actions/PopUpMessageActions.h"
#include "module/chat/input/ChatInput.h"
#include "module/core/ModuleState.h"
#include "module/lang/StringStore.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtQml/qqmlextensionplugin.h>

// Static QML plugins have to be named in the program to be linked in and registered; the bar's
// import of Lumo.Chat relies on this.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ChatPlugin)

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kBob = u"b00000000000000000000000000000b1"_s;

struct ShotCase {
    const char* name;
    int w, h;
    const char* lang;
};
// GoogleTest finds this by argument lookup and prints the case name instead of the struct's raw
// bytes.
void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.name;
}

// The input bar at the foot of the screen and the line actions over it, in the bundle's
// language; right to left for Arabic.
class ChatShots : public QmlFixture, public ::testing::WithParamInterface<ShotCase> {
protected:
    void SetUp() override
    {
        resetModuleState();
        QmlFixture::SetUp();
        const ShotCase& c = GetParam();
        const QString lang = QString::fromLatin1(c.lang);
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        StringStore::instance().addBundle(lang, StringStore::BASE,
                                          QJsonDocument::fromJson(file.readAll()).object());
        StringStore::instance().setLocaleChain({lang});
        // The direction belongs to the whole application and the bar's QML reads it for mirroring.
        // TearDown puts left to right back, or an Arabic case would carry over into the next test.
        QGuiApplication::setLayoutDirection(lang == u"ar"_s ? Qt::RightToLeft : Qt::LeftToRight);
        me = User::make(kMe);
        me->setName(u"Myself"_s);
        PoolUsers::addUser(me);
        My::setInfo(me);
        My::setAdmin(true);
        bob = User::make(kBob);
        bob->setName(lang == u"ar"_s ? u"بوريس"_s : u"Bobby"_s);
        PoolUsers::addUser(bob);
        Settings::W = c.w;
        Settings::H = c.h;
        makeLayers();
        bar = create<QQuickItem>(QByteArrayLiteral(
            "import QtQuick\nimport Lumo.Chat\n"
            "Rectangle { color: '#EDEFF2'\n"
            "  LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft\n"
            "  LayoutMirroring.childrenInherit: true\n"
            "  ChatInput { objectName: 'input'; anchors.left: parent.left;"
            " anchors.right: parent.right; anchors.bottom: parent.bottom; height: 42;"
            " messageCost: 5 } }"));
        ASSERT_NE(bar, nullptr);
        // An item without a visual parent is not drawn, and the Rectangle has no size of its own,
        // so both are given here. The z of -1 keeps it under siblings at the default 0.
        bar->setParentItem(window->contentItem());
        bar->setZ(-1);
        bar->setSize(window->contentItem()->size());
        input = bar->findChild<ChatInput*>(u"input"_s);
        ASSERT_NE(input, nullptr);
    }
    void TearDown() override
    {
        // The open dialog was given a raw pointer to a render, so popups close before the renders
        // are destroyed.
        PopUper::closeAll();
        lines.clear();
        QmlFixture::TearDown();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        resetModuleState();
    }
    void shoot(const QString& what)
    {
        // Lets pending changes and animations run before the grab. The file name joins state and
        // case: input_typed with ar_320x568 gives chat_input_typed_ar_320x568.png.
        frames(40);
        QCoreApplication::processEvents();
        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString dir = QStringLiteral(ZB_SHOTS_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(dir + u"/chat_"_s + what + u'_' +
                              QString::fromLatin1(GetParam().name) + u".png"_s));
    }

    UserPtr me, bob;
    QQuickItem* bar = nullptr;
    ChatInput* input = nullptr;
    std::vector<std::unique_ptr<MessageRender>> lines;
};

TEST_P(ChatShots, InputEmptyTypedRefusedAndOffline)
{
    // No session here: the input is offline from the start.
    EXPECT_FALSE(input->online());
    shoot(u"input_offline"_s);
    ChatInput::setDirectToUser(bob);
    ChatInput::setInputText(
        ChatInput::addresseePrefix() +
        (QString::fromLatin1(GetParam().lang) == u"ar"_s ? u"مرحبا"_s : u"hello there"_s));
    shoot(u"input_typed"_s);
    input->sendMsg();
    EXPECT_FALSE(input->refusal().isEmpty()) << "the offline line says why";
    EXPECT_FALSE(ChatInput::inputText().isEmpty()) << "the refused text stays";
    shoot(u"input_refused"_s);
}

// SetUp made the user an admin and the line has a post id, the two things deletion needs, so the
// dialog is shot with deletion allowed.
TEST_P(ChatShots, LineActions)
{
    auto model = MessageModel::make();
    model->setFromId(kBob);
    model->setText(u" hi"_s);
    model->setId(u"p1"_s);
    lines.push_back(MessageRender::generate(model));
    lines.back()->render(300);
    PopUpMessageActions::open(lines.back().get());
    shoot(u"actions"_s);
    ASSERT_FALSE(PopUper::popups().isEmpty());
}

// Adjacent literals are joined, so the argument must be a string literal: SIZES("ar") begins with
// a case named ar_320x568. Two languages by four sizes give eight cases, and with four shots each
// 32 pictures.
#define SIZES(lang)                                                                                \
    ShotCase{lang "_320x568", 320, 568, lang}, ShotCase{lang "_360x640", 360, 640, lang},          \
        ShotCase{lang "_760x650", 760, 650, lang}, ShotCase                                        \
    {                                                                                              \
        lang "_1280x720", 1280, 720, lang                                                          \
    }

INSTANTIATE_TEST_SUITE_P(Languages, ChatShots, ::testing::Values(SIZES("en"), SIZES("ar")),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
