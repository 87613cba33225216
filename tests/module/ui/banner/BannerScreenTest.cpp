/*
 * Drives banners the way a user does, with mouse events in a real window, and checks what the
 * picture loader answers for files, resources and network addresses. Click tests follow one path:
 * show a banner, let it settle, click, then advance the clock to the end of the slide, where
 * callbacks run. The loader tests use no window or simulated clock; they run the real event loop
 * until the callback has been called or a time limit is reached. The shot tests render a banner to
 * an image file and check two pixels of it.
 */
#include "BannerFixture.h"
#include "LocalHttpsServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {
// Runs the real event loop until the condition holds or the time is up. A timeout is not reported,
// so callers have to check the result afterwards. The short sleep keeps the loop from using a
// whole processor core.
void waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(2);
    }
}
} // namespace

// ---- Clicks -------------------------------------------------------------------------------------

enum class Spot { Body, Picture };

struct ClickCase {
    const char* name;
    // Whether the request carries an action for the body and one for the picture.
    bool action, imageAction;
    Spot spot;
    // How often each action is expected to have run once the slide is over.
    int actions, imageActions;
};
void PrintTo(const ClickCase& c, std::ostream* os)
{
    *os << c.name;
}

class BannerClicks : public BannerFixture, public ::testing::WithParamInterface<ClickCase> {};

// A click closes the banner at once, but its action waits for the end of the slide. Both counters
// are therefore checked one millisecond before that end and again at it.
TEST_P(BannerClicks, CloseTheBannerAndRunTheRightActionAfterTheSlide)
{
    const ClickCase& c = GetParam();
    makeWindow();
    int actions = 0, imageActions = 0;
    UpMessager::show(
        QStringLiteral("You got a gift"), QStringLiteral("Gift"),
        c.action ? UpMessager::Action([&] { ++actions; }) : UpMessager::Action(), picture(),
        c.imageAction ? UpMessager::Action([&] { ++imageActions; }) : UpMessager::Action());
    UpMessage* banner = UpMessager::current();
    settle();
    QQuickItem* image = banner->part(QStringLiteral("image"));
    ASSERT_TRUE(image);
    // The body point lies near the lower right corner, away from the picture, so the two spots
    // cannot be mistaken for each other.
    click(c.spot == Spot::Picture ? centreOf(image)
                                  : at(banner, {banner->width() - 40, banner->height() - 20}));
    EXPECT_TRUE(banner->isClosing());
    clock.advance(UpMessage::kSlideMs - 1);
    EXPECT_EQ(actions + imageActions, 0);
    clock.advance(1);
    EXPECT_EQ(actions, c.actions);
    EXPECT_EQ(imageActions, c.imageActions);
    EXPECT_FALSE(UpMessager::isUpMessage());
}

// With both actions present a click on the picture runs just the picture's own. Without one the
// click passes through to the body, so the third row expects 1 and 0. In the last row the
// picture's action is set but the body was hit, so nothing runs.
INSTANTIATE_TEST_SUITE_P(
    Rows, BannerClicks,
    ::testing::Values(ClickCase{"BodyRunsTheAction", true, true, Spot::Body, 1, 0},
                      ClickCase{"PictureRunsOnlyThePictureAction", true, true, Spot::Picture, 0, 1},
                      ClickCase{"PictureWithoutItsActionReachesTheBody", true, false, Spot::Picture,
                                1, 0},
                      ClickCase{"BodyWithoutActionOnlyCloses", false, true, Spot::Body, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class BannerScreen : public BannerFixture {};

TEST_F(BannerScreen, ClickDuringTheSlideInKeepsTheBannerButRunsItsAction)
{
    makeWindow();
    int actions = 0;
    UpMessager::show(QStringLiteral("Daily bonus"), std::nullopt, [&] { ++actions; });
    UpMessage* banner = UpMessager::current();
    // Stop about four frames of 16 ms before the slide ends: the banner is still moving, but far
    // enough down for its lower edge to be clickable.
    frames(UpMessage::kSlideMs / 16 - 4);
    ASSERT_TRUE(banner->isSliding());
    click(at(banner, {banner->width() / 2, banner->height() - 8}));
    EXPECT_FALSE(banner->isClosing());
    // The action still comes one slide time after the click, although this click did not start a
    // slide-out.
    clock.advance(UpMessage::kSlideMs);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(UpMessager::current(), banner);
}

// The click has two effects: it dismisses the banner and is still delivered to the item behind it,
// so a user does not have to click twice.
TEST_F(BannerScreen, ClickElsewhereClosesTheBannerAndReachesItsTarget)
{
    makeWindow();
    UpMessager::show(QStringLiteral("Hello"));
    UpMessage* banner = UpMessager::current();
    settle();
    auto* behind = layer->findChild<QObject*>(QStringLiteral("behind"));
    click(QPoint(100, 500));
    EXPECT_TRUE(banner->isClosing());
    EXPECT_EQ(behind->property("clicks").toInt(), 1);
}

TEST_F(BannerScreen, ModalBannerSwallowsClicksBesideItAndStays)
{
    makeWindow();
    // The last argument given here makes the banner modal. It then gets a dimmer, which is a
    // separate child of the layer and covers it completely, not a part of the banner itself.
    UpMessager::show(QStringLiteral("Wait"), std::nullopt, {}, {}, {}, std::nullopt, nullptr, true);
    UpMessage* banner = UpMessager::current();
    ASSERT_TRUE(banner->dimmer());
    EXPECT_EQ(banner->dimmer()->parentItem(), layer);
    EXPECT_EQ(banner->dimmer()->size(), layer->size());
    settle();
    // The opacity reaches its full value with the end of the slide-in, so it is compared after
    // settling.
    EXPECT_DOUBLE_EQ(banner->dimmer()->opacity(), UpMessage::kDimmerAlpha);
    auto* behind = layer->findChild<QObject*>(QStringLiteral("behind"));
    click(QPoint(100, 500));
    EXPECT_EQ(behind->property("clicks").toInt(), 0);
    EXPECT_FALSE(banner->isClosing());

    click(at(banner, {banner->width() / 2, banner->height() - 8}));
    EXPECT_TRUE(banner->isClosing());
    // Half way through the slide-out the dimmer is already fading along with the banner, instead
    // of vanishing in one step at the end.
    framesFor(UpMessage::kSlideMs / 2);
    EXPECT_LT(banner->dimmer()->opacity(), UpMessage::kDimmerAlpha);
    framesFor(UpMessage::kSlideMs);
    EXPECT_FALSE(UpMessager::isUpMessage());
    // The dimmer has to go with the banner. If it stayed, it would go on swallowing clicks meant
    // for the chat, which the last click would show.
    EXPECT_EQ(banner->dimmer(), nullptr);
    click(QPoint(100, 500));
    EXPECT_EQ(behind->property("clicks").toInt(), 1);
}

TEST_F(BannerScreen, SwipeUpClosesWithoutTheAction)
{
    makeWindow();
    int actions = 0;
    UpMessager::show(QStringLiteral("Swipe me"), std::nullopt, [&] { ++actions; });
    UpMessage* banner = UpMessager::current();
    settle();
    const QPoint from = at(banner, {banner->width() / 2, banner->height() - 10});
    // The swipe is sent as six moves of 10 pixels, 60 in total, because a drag is recognised from
    // movement between press and release. The release must not count as a click, or the action
    // would run.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(window.get(), from - QPoint(0, 10 * i));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, from - QPoint(0, 60));
    EXPECT_TRUE(banner->isClosing());
    clock.advance(UpMessage::kSlideMs);
    EXPECT_EQ(actions, 0);
}

TEST_F(BannerScreen, ButtonsRunTheirCallbackAfterTheSlide)
{
    makeWindow();
    int allowed = 0, actions = 0;
    UpMessager::show(
        QStringLiteral("The camera is off"), QStringLiteral("Camera"), [&] { ++actions; }, {}, {},
        QList<ButtonModel>{{QStringLiteral("Later"), {}},
                           {QStringLiteral("Allow"), [&] { ++allowed; }}});
    UpMessage* banner = UpMessager::current();
    settle();
    // Buttons are found by position in the list: button0 is the first entry and button1 the
    // second.
    QQuickItem* later = findItem(banner, QStringLiteral("button0"));
    QQuickItem* allow = findItem(banner, QStringLiteral("button1"));
    ASSERT_TRUE(later && allow);
    EXPECT_EQ(later->property("label").toString(), QStringLiteral("Later"));
    EXPECT_EQ(allow->property("label").toString(), QStringLiteral("Allow"));
    EXPECT_EQ(allow->property("styleName").toString(), QStringLiteral("linkButton"));
    EXPECT_NEAR(later->width(), allow->width(), 2.0); // the row is shared equally

    click(centreOf(allow));
    EXPECT_TRUE(banner->isClosing());
    // The click closes the banner at once, while the callback is still waiting for the slide.
    EXPECT_EQ(allowed, 0);
    clock.advance(UpMessage::kSlideMs);
    EXPECT_EQ(allowed, 1);
    EXPECT_EQ(actions, 0); // the click stopped at the button
}

// An empty callback is allowed and must not be called. The click also must not fall through to the
// body, whose action would otherwise run.
TEST_F(BannerScreen, ButtonWithoutCallbackOnlyCloses)
{
    makeWindow();
    int actions = 0;
    UpMessager::show(
        QStringLiteral("Sure?"), std::nullopt, [&] { ++actions; }, {}, {},
        QList<ButtonModel>{{QStringLiteral("No"), {}}});
    UpMessage* banner = UpMessager::current();
    settle();
    QQuickItem* no = findItem(banner, QStringLiteral("button0"));
    ASSERT_TRUE(no);
    click(centreOf(no));
    EXPECT_TRUE(banner->isClosing());
    clock.advance(UpMessage::kSlideMs);
    EXPECT_EQ(actions, 0);
    EXPECT_FALSE(UpMessager::isUpMessage());
}

TEST_F(BannerScreen, PartsFollowTheRequest)
{
    makeWindow();
    auto* content = new QQuickItem;
    // The item needs a size of its own, as a plain QQuickItem has none by default.
    content->setSize(QSizeF(200, 30));
    QPointer<QQuickItem> guard(content);
    UpMessager::show(QStringLiteral("Terms"), std::nullopt, {}, picture(), {}, std::nullopt,
                     content);
    UpMessage* banner = UpMessager::current();
    settle();
    EXPECT_FALSE(banner->part(QStringLiteral("title"))->isVisible());
    // The banner takes the item into its own tree, which also ties the item's lifetime to it.
    EXPECT_EQ(content->parentItem(), banner->part(QStringLiteral("contentGroup")));
    QQuickItem* image = banner->part(QStringLiteral("image"));
    EXPECT_EQ(image->height(), 62);
    // Top 24 and height 62 put the lower edge at 86. Hovering gives 22 + 64, which is 86 again, so
    // the picture grows upwards and what lies below it does not move.
    EXPECT_EQ(image->y(), 24);
    EXPECT_GT(banner->height(), 62 + 24);
    EXPECT_EQ(banner->y(), 0);

    // Hovering the picture lifts it.
    QTest::mouseMove(window.get(), centreOf(image));
    EXPECT_TRUE(banner->imageOver());
    EXPECT_EQ(image->height(), 64);
    EXPECT_EQ(image->y(), 22);
    QTest::mouseMove(window.get(), at(banner, {banner->width() - 30, banner->height() / 2}));
    EXPECT_FALSE(banner->imageOver());
    EXPECT_EQ(image->height(), 62);

    UpMessager::close();
    // Delivers the pending deferred deletes now, as no event loop runs between the close and the
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()); // the content went with its banner
}

// Banner texts come from the server: markup in them is shown as it stands, never as links.
TEST_F(BannerScreen, TitleAndTextShowMarkupAsPlainText)
{
    makeWindow();
    const QString markup = QStringLiteral("<a href=\"https://evil.test/\">free coins</a>");
    UpMessager::show(markup, markup);
    UpMessage* banner = UpMessager::current();
    settle();
    for (const char* part : {"title", "mainText"}) {
        SCOPED_TRACE(part);
        QQuickItem* label = banner->part(QString::fromLatin1(part));
        ASSERT_TRUE(label);
        // A QML Text left at its default format guesses from the content and would treat this
        // string as rich text. The raw string must also stay unchanged, as escaping it would show
        // up as visible entities.
        EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_EQ(label->property("text").toString(), markup);
        QString link;
        // Asks the label for a link near its left edge at half height, where the words of the
        // anchor would be if it had been parsed.
        QMetaObject::invokeMethod(label, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, 5),
                                  Q_ARG(qreal, label->height() / 2));
        EXPECT_TRUE(link.isEmpty()) << link.toStdString();
    }
}

// ---- The default picture loader
// -------------------------------------------------------------------

enum class Answer { Picture, Failed, Silent };

struct LoadCase {
    const char* name;
    // A function and not a string, because the temporary directory exists only once the test runs,
    // long after the table was built.
    std::function<QString(const QString& dir)> url;
    Answer answer;
};
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class DefaultLoader : public ::testing::TestWithParam<LoadCase> {
protected:
    // The loader is reached through the static UpMessager, so reset it before and after to keep
    // one row's state from reaching the next.
    void SetUp() override { UpMessager::reset(); }
    void TearDown() override { UpMessager::reset(); }
};

// Three outcomes are told apart: called with an image, called with an empty optional, and not
// called at all. The last one is not an error report; it makes the request disappear.
TEST_P(DefaultLoader, AnswersByWhatTheAddressHolds)
{
    const LoadCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(dir.filePath(QStringLiteral("small.png"))));
    // One pixel over the limit in width but just 2 high, so it is the length of a side that is
    // tested and not the number of pixels.
    QImage wide(UpMessager::kMaxPictureSide + 1, 2, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    ASSERT_TRUE(wide.save(dir.filePath(QStringLiteral("wide.png"))));
    // Named like a picture on purpose: the content decides, not the file extension.
    QFile text(dir.filePath(QStringLiteral("note.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all");
    text.close();

    int calls = 0;
    std::optional<QImage> got;
    UpMessager::loadPicture(c.url(dir.path()), [&](std::optional<QImage> picture) {
        ++calls;
        got = std::move(picture);
    });
    // Waiting for a call that is not expected would use up the full time limit, so the silent row
    // handles the pending events once and then checks that nothing came.
    if (c.answer != Answer::Silent)
        waitUntil([&] { return calls > 0; });
    else
        QCoreApplication::processEvents();
    switch (c.answer) {
    case Answer::Picture:
        // Must be an assertion that stops the test, as the image is read right after it.
        ASSERT_EQ(calls, 1);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->size(), QSize(40, 30));
        break;
    case Answer::Failed:
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(got.has_value());
        break;
    case Answer::Silent:
        EXPECT_EQ(calls, 0);
        break;
    }
}

// Building the address with QUrl takes care of the escaping and of drive letters, which joining
// strings would get wrong.
QString fileUrl(const QString& dir, const char* name)
{
    return QUrl::fromLocalFile(dir + QLatin1Char('/') + QLatin1String(name)).toString();
}

// A loopback port with nobody listening: bound, read back and released.
QString refusedHttps()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, so the test does not depend on a fixed number
    // being unused.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("https://127.0.0.1:%1/a.png").arg(port);
}

// Unreadable, refused, oversized and unsupported addresses end in a reported failure, after which
// a banner would appear without its picture. The readable file that holds no picture is the one
// silent row.
INSTANTIATE_TEST_SUITE_P(
    Rows, DefaultLoader,
    ::testing::Values(
        LoadCase{"PictureFile", [](const QString& d) { return fileUrl(d, "small.png"); },
                 Answer::Picture},
        LoadCase{"MissingFileFails", [](const QString& d) { return fileUrl(d, "none.png"); },
                 Answer::Failed},
        LoadCase{"TooLargePictureFails", [](const QString& d) { return fileUrl(d, "wide.png"); },
                 Answer::Failed},
        LoadCase{"NotAPictureCallsNothing", [](const QString& d) { return fileUrl(d, "note.png"); },
                 Answer::Silent},
        LoadCase{"MissingResourceFails",
                 [](const QString&) { return QStringLiteral("qrc:/no/such.png"); }, Answer::Failed},
        LoadCase{"PlainHttpIsNotFetched",
                 [](const QString&) { return QStringLiteral("http://127.0.0.1/a.png"); },
                 Answer::Failed},
        LoadCase{"RelativeAddressFails", [](const QString&) { return QStringLiteral("a.png"); },
                 Answer::Failed},
        LoadCase{"HttpsUnreachableFails", [](const QString&) { return refusedHttps(); },
                 Answer::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Shots
// ------------------------------------------------------------------------------------------

class BannerShots : public BannerFixture {
protected:
    // Saves the settled banner as an image and checks that something was drawn. The assertions in
    // here end this helper and not the calling test, so it is best left as the last step of a
    // test.
    void shoot(const QString& name)
    {
        settle();
        window->update();
        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString dir = QStringLiteral(ZB_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(shot.save(dir + QLatin1Char('/') + name));
        // The card is dark where it lies, the chat beside it stays light.
        UpMessage* banner = UpMessager::current();
        // A point 14 pixels in from the lower right corner, meant to hit the card's background
        // rather than text, a picture or the rounded edge.
        const QPoint inCard = at(banner, {banner->width() - 14, banner->height() - 14});
        EXPECT_LT(qGray(shot.pixel(inCard)), 80) << name.toStdString();
        EXPECT_GT(qGray(shot.pixel(QPoint(20, 600))), 200);
    }
};

// The longer text and the title share the card with a picture here, so the saved image shows how
// they are laid out side by side.
TEST_F(BannerShots, TitleTextAndPicture)
{
    makeWindow();
    UpMessager::show(
        QStringLiteral("Anna sent you a rose. Say thank you in the chat or send one back!"),
        QStringLiteral("A gift for you"), {}, picture(96, 96));
    shoot(QStringLiteral("banner-picture.png"));
}

// The same layout check for a card with a button row and no picture.
TEST_F(BannerShots, TwoButtons)
{
    makeWindow();
    UpMessager::show(
        QStringLiteral("Turn on the camera so others can see you."), QStringLiteral("Camera"), {},
        {}, {}, QList<ButtonModel>{{QStringLiteral("Later"), {}}, {QStringLiteral("Allow"), {}}});
    shoot(QStringLiteral("banner-buttons.png"));
}

// ---- The default loader over https
// ---------------------------------------------------------------

struct HttpsCase {
    const char* name;
    // The HTTP status the local server sends with its reply.
    int status;
    // Whether the reply holds a PNG or a short HTML page.
    bool pictureBody;
    Answer answer;
};
void PrintTo(const HttpsCase& c, std::ostream* os)
{
    *os << c.name;
}

class DefaultLoaderHttps : public ::testing::TestWithParam<HttpsCase> {
protected:
    void SetUp() override { UpMessager::reset(); }
    void TearDown() override { UpMessager::reset(); }
};

TEST_P(DefaultLoaderHttps, AnswersByTheReply)
{
    const HttpsCase& c = GetParam();
    lumo::test::LocalHttpsServer server;
    // Starts as an error page and is used like that unless the row wants a picture. The PNG is
    // written over it from the first byte and is longer than these 22 bytes, so no HTML is left
    // behind it.
    QByteArray body = "<html>not found</html>";
    if (c.pictureBody) {
        QBuffer buffer(&body);
        buffer.open(QIODevice::WriteOnly);
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::green);
        ASSERT_TRUE(img.save(&buffer, "PNG"));
    }
    server.reply(QStringLiteral("/presents/big/1/7.png"), body, c.status);
    int calls = 0;
    std::optional<QImage> got;
    UpMessager::loadPicture(QStringLiteral("https://%1/presents/big/1/7.png").arg(server.host()),
                            [&](std::optional<QImage> picture) {
                                ++calls;
                                got = std::move(picture);
                            });
    // Make sure that the request arrived. Otherwise the silent row would pass even if the loader
    // had not asked for anything.
    ASSERT_TRUE(server.waitForRequests(1));
    // The silent row uses up its 300 ms in full, giving a wrong call the chance to show up; the
    // other rows stop as soon as the answer is in.
    waitUntil([&] { return calls > 0; }, c.answer == Answer::Silent ? 300 : 5000);
    EXPECT_EQ(calls, c.answer == Answer::Silent ? 0 : 1);
    EXPECT_EQ(got.has_value(), c.answer == Answer::Picture);
    if (got) {
        EXPECT_EQ(got->size(), QSize(40, 30));
    }
}

// The same HTML body gives two results: with status 404 the load counts as failed and is reported,
// with 200 it is a reply that is not a picture, and the callback is not called.
INSTANTIATE_TEST_SUITE_P(Rows, DefaultLoaderHttps,
                         ::testing::Values(HttpsCase{"Picture", 200, true, Answer::Picture},
                                           HttpsCase{"NotFoundFails", 404, false, Answer::Failed},
                                           HttpsCase{"NotAPictureCallsNothing", 200, false,
                                                     Answer::Silent}),
                         [](const auto& info) { return std::string(info.param.name); });
