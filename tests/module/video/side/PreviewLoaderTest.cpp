/*
 * Checks the preview cache, the JPEG helpers and the batching loader, the last against a local
 * preview service. An ask is answered from the cache inside the call or else queues its id; when
 * BATCH_MS has passed on an open connection the queued ids leave as one request, and the reply
 * fills the cache and calls the waiting callbacks. Uploads and pushed pictures go through the same
 * connection and cache. Timers move only with clock.advance(), while network traffic is awaited
 * with until(), so a typical test connects, asks, advances and then waits. The cache and the
 * loader are static, so their state has to be reset between tests.
 */
#include "module/video/side/PreviewLoader.h"

#include "SideFixture.h"
#include "module/session/side/AMSPreviewer.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/video/side/PoolPreviews.h"
#include "platform/rtmp/Connection.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>

using namespace lumo;
using zb::amf::Value;
using zb::standin::SideApps;

namespace {

const QString kCamera = QStringLiteral("b00000000000000000000000000000b1"); // a fixture JPEG
const QString kBlue = QStringLiteral("e00000000000000000000000000000e1");   // another
const QString kPng = QStringLiteral("f00000000000000000000000000000f1");    // PNG bytes
const QString kNobody = QStringLiteral("z00000000000000000000000000000z1"); // none at all

QImage solid(int w, int h, QColor c)
{
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(c);
    return i;
}

// Reads the dimensions through the image reader without decoding the pixels. The bytes are taken
// by value because QBuffer needs a non-const array that lives as long as the reader.
QSize jpegSize(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    return reader.size();
}

// ---- the cache ----

class Pool : public ::testing::Test {
protected:
    // Resetting on both sides keeps pictures of earlier tests out and leaves none behind for later
    // ones.
    Pool() { resetModuleState(); }
    ~Pool() override { resetModuleState(); }
    // As a member it is built before the constructor's body and destroyed after the destructor's,
    // so both resets run while the manual clock exists.
    zb::test::ManualClock clock{1000};
};

TEST_F(Pool, SweepDropsOnlyPicturesIdleTooLongAndOnlyWhenOverFull)
{
    const QImage p = solid(4, 3, Qt::red);
    PoolPreviews::addPreview(QStringLiteral("stale"), p);
    PoolPreviews::addPreview(QStringLiteral("read"), p);
    clock.advance(2000);
    for (int i = 0; i < 299; ++i)
        PoolPreviews::addPreview(QString::number(i), p);
    EXPECT_FALSE(PoolPreviews::getPreview(QStringLiteral("read")).isNull()); // renews it
    // Two named pictures plus 299 numbered ones make 301, one more than the cache holds before a
    // sweep removes anything.
    ASSERT_EQ(PoolPreviews::length(), 301);

    // "stale" was last used 1000 ms more than the limit ago, "read" 1000 ms less.
    clock.advance(PoolPreviews::IDLE_MS - 1000);
    PoolPreviews::autoClean();
    EXPECT_EQ(PoolPreviews::length(), 300);
    EXPECT_FALSE(PoolPreviews::hasPreview(QStringLiteral("stale")));
    EXPECT_TRUE(PoolPreviews::hasPreview(QStringLiteral("read")));

    // At 300 nothing goes, however old.
    clock.advance(10 * PoolPreviews::IDLE_MS);
    // Every picture is now far past the idle limit, yet 300 is not over full, so the sweep leaves
    // them all.
    PoolPreviews::autoClean();
    EXPECT_EQ(PoolPreviews::length(), 300);

    // The timer sweeps on its own once the cache is over full again.
    PoolPreviews::addPreview(QStringLiteral("new"), p);
    // The new picture makes 301 again and the sweep is now due by timer. It does not stop at 300:
    // all 300 idle pictures go and only the fresh one stays.
    clock.advance(PoolPreviews::SWEEP_MS);
    EXPECT_EQ(PoolPreviews::length(), 1);
    EXPECT_TRUE(PoolPreviews::hasPreview(QStringLiteral("new")));
}

TEST_F(Pool, ReplacingKeepsTheLengthAndDeletingLowersIt)
{
    PoolPreviews::addPreview(QStringLiteral("a"), solid(2, 2, Qt::red));
    PoolPreviews::addPreview(QStringLiteral("b"), solid(2, 2, Qt::red));
    // The different size shows below that the second picture replaced the first instead of being
    // ignored.
    PoolPreviews::addPreview(QStringLiteral("a"), solid(3, 3, Qt::blue));
    EXPECT_EQ(PoolPreviews::length(), 2);
    EXPECT_EQ(PoolPreviews::getPreview(QStringLiteral("a")).size(), QSize(3, 3));
    PoolPreviews::deletePreview(QStringLiteral("a"));
    // Deleting an unknown id must not lower the length: two pictures less "a" leaves one.
    PoolPreviews::deletePreview(QStringLiteral("missing"));
    EXPECT_EQ(PoolPreviews::length(), 1);
    EXPECT_TRUE(PoolPreviews::getPreview(QStringLiteral("a")).isNull());
}

TEST_F(Pool, HalfSizeCutsFractionsAndDrawsOnWhite)
{
    // Integer halves: 641 / 2 gives 320 and 481 / 2 gives 240, the same as for 640 × 480, while a
    // single pixel halves to nothing and gives an empty image.
    const struct {
        QSize in, out;
    } sizes[] = {{{641, 481}, {320, 240}}, {{640, 480}, {320, 240}}, {{1, 1}, {0, 0}}};
    for (const auto& s : sizes)
        EXPECT_EQ(PreviewLoader::halfSize(solid(s.in.width(), s.in.height(), Qt::red)).size(),
                  s.out);
    // JPEG has no transparency, so see-through pixels have to land on a defined colour, here
    // white.
    QImage clear(40, 40, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_EQ(PreviewLoader::halfSize(clear).pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(PreviewLoader::halfSize(solid(40, 40, Qt::red)).pixel(5, 5), qRgb(255, 0, 0));
}

TEST_F(Pool, OnlyJpegsOfBoundedSizeDecode)
{
    const QByteArray good = PreviewLoader::encode(solid(64, 48, Qt::green));
    // One pixel over the limit on one side only, which is enough to be refused although the bytes
    // are a valid JPEG.
    const QByteArray wide = PreviewLoader::encode(solid(PreviewLoader::MAX_SIDE + 1, 8, Qt::green));
    // The fixture holds PNG bytes under a .jpg name, so it has to be refused by content.
    QFile png(QStringLiteral(ZB_SOURCE_DIR "/tools/standin/fixtures/side/previews/") + kPng +
              QStringLiteral(".jpg"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const struct {
        const char* name;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"jpeg", good, {64, 48}},   {"too wide", wide, {}},
        {"png", png.readAll(), {}}, {"cut", good.left(good.size() / 3), {}},
        {"empty", {}, {}},          {"marker only", QByteArray("\xff\xd8\xff", 3), {}},
    };
    // An empty expected size means the bytes must not decode. A default QSize is -1 × -1 while a
    // null QImage reports 0 × 0, hence the mapping in the size check.
    for (const auto& c : cases) {
        const QImage picture = PreviewLoader::decode(c.bytes);
        EXPECT_EQ(picture.isNull(), c.size.isEmpty()) << c.name;
        EXPECT_EQ(picture.size(), c.size.isEmpty() ? QSize(0, 0) : c.size) << c.name;
    }
}

// ---- the loader against the stand-in's preview service ----

class Loader : public SideFixture {
protected:
    // The session is set before anything connects. Connecting is left to each test, because some
    // need the loader while it is still offline.
    Loader()
    {
        FMSRequest::setSession(kSession);
        PreviewLoader::init();
    }
    bool connect()
    {
        AMSPreviewer::connectToAMS();
        return until([] { return AMSPreviewer::isConnected(); });
    }
    // Picks the picture requests out of all calls the service has seen, in order of arrival; its
    // size is the number of batches sent so far.
    std::vector<SideApps::Seen> asks()
    {
        std::vector<SideApps::Seen> out;
        for (const auto& s : standin.side().calls())
            if (s.command == u"loadPreviews")
                out.push_back(s);
        return out;
    }
    // The first argument of a request is the array of ids, returned here in the order they were
    // sent.
    static QStringList ids(const SideApps::Seen& s)
    {
        QStringList out;
        for (const Value& v : s.args.at(0).asArray()->dense)
            out.append(v.toString());
        return out;
    }
};

TEST_F(Loader, ACachedIdIsAnsweredInsideTheCall)
{
    PoolPreviews::addPreview(kCamera, solid(4, 4, Qt::red));
    // No connection is made and the clock stands still, so only an answer given inside load() can
    // set this.
    bool answered = false;
    PreviewLoader::load(kCamera, [&](const QImage& p) { answered = !p.isNull(); });
    EXPECT_TRUE(answered);
    EXPECT_EQ(PreviewLoader::queuedIds(), 0);
}

TEST_F(Loader, ThreeAsksForOneIdGoOutOnceAndAreAnsweredInOrderWithOnePicture)
{
    Settings::RESOLUTION = Resolution::LARGE;
    ASSERT_TRUE(connect());
    std::vector<std::pair<int, QImage>> answers;
    for (int i = 0; i < 3; ++i)
        PreviewLoader::load(kCamera,
                            [&answers, i](const QImage& p) { answers.emplace_back(i, p); });
    clock.advance(PreviewLoader::BATCH_MS);
    ASSERT_TRUE(until([&] { return answers.size() == 3; }));
    // Three asks share one request, and the id appears in it once.
    ASSERT_EQ(asks().size(), 1u);
    EXPECT_EQ(ids(asks()[0]), QStringList{kCamera});
    EXPECT_TRUE(asks()[0].args.at(1).toBool()); // not a small screen: large pictures
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(answers[size_t(i)].first, i);
        EXPECT_EQ(answers[size_t(i)].second, answers[0].second);
    }
    // Answers come from the service's fixture, not from a picture the test put in the cache.
    EXPECT_EQ(answers[0].second.size(), QSize(160, 120));
}

TEST_F(Loader, IdsWithoutAPictureOrWithOneThatDoesNotDecodeAreAnsweredWithNone)
{
    Settings::RESOLUTION = Resolution::SMALL;
    ASSERT_TRUE(connect());
    QHash<QString, QImage> single;
    for (const QString& id : {kCamera, kBlue, kPng, kNobody})
        PreviewLoader::load(id, [&single, id](const QImage& p) { single.insert(id, p); });
    // Empty until the group callback runs, which tells "not answered yet" from "answered with
    // nothing".
    std::optional<QHash<QString, QImage>> group;
    const auto missing = PreviewLoader::loadPreviews(
        QStringList{kNobody, kBlue, kPng}, [&](const QHash<QString, QImage>& r) { group = r; });
    ASSERT_TRUE(missing);
    // The return value lists the ids not in the cache, in the order asked. None has arrived yet,
    // so all three are missing, even those already queued by the single asks.
    EXPECT_EQ(*missing, (QStringList{kNobody, kBlue, kPng}));
    clock.advance(PreviewLoader::BATCH_MS);
    ASSERT_TRUE(until([&] { return group && single.size() == 4; }));
    ASSERT_EQ(asks().size(), 1u);
    // Single and group asks share one batch. Ids keep the order in which they were first asked
    // for, and the group's repeats add nothing.
    EXPECT_EQ(ids(asks()[0]), (QStringList{kCamera, kBlue, kPng, kNobody}));
    EXPECT_FALSE(asks()[0].args.at(1).toBool());
    EXPECT_FALSE(single[kCamera].isNull());
    EXPECT_FALSE(single[kBlue].isNull());
    EXPECT_TRUE(single[kPng].isNull());
    EXPECT_TRUE(single[kNobody].isNull());
    EXPECT_EQ(group->size(), 3);
    EXPECT_FALSE(group->value(kBlue).isNull());
    // value() also gives a null image for an absent key, so contains() is needed to show that the
    // id was answered, with no picture.
    EXPECT_TRUE(group->contains(kPng) && group->value(kPng).isNull());
    EXPECT_TRUE(group->contains(kNobody) && group->value(kNobody).isNull());
    // A picture that does not decode is not cached.
    EXPECT_FALSE(PoolPreviews::hasPreview(kPng));
}

TEST_F(Loader, GroupAsksAnswerAtOnceWhenAllAreCachedElseAfterTheMissingArrive)
{
    PoolPreviews::addPreview(kBlue, solid(4, 4, Qt::blue));
    std::optional<QHash<QString, QImage>> now;
    // With nothing missing the return value is empty. The map form takes its keys as the ids.
    EXPECT_FALSE(PreviewLoader::loadPreviews(QVariantMap{{kBlue, true}},
                                             [&](const QHash<QString, QImage>& r) { now = r; }));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->size(), 1);

    ASSERT_TRUE(connect());
    std::optional<QHash<QString, QImage>> later;
    const auto missing = PreviewLoader::loadPreviews(
        QStringList{kBlue, kCamera}, [&](const QHash<QString, QImage>& r) { later = r; });
    EXPECT_EQ(missing, QStringList{kCamera});
    // One of the two pictures is already cached, but a group is answered as a whole, so nothing
    // comes yet.
    EXPECT_FALSE(later);
    clock.advance(PreviewLoader::BATCH_MS);
    ASSERT_TRUE(until([&] { return later.has_value(); }));
    EXPECT_FALSE(later->value(kBlue).isNull());
    EXPECT_FALSE(later->value(kCamera).isNull());
    // Only the missing id is requested; the cached one stays out of the batch.
    EXPECT_EQ(ids(asks().at(0)), QStringList{kCamera});
}

// The service never answers in time: the batch answers none instead of leaving its views
// waiting, and the late reply still fills the cache without answering twice.
TEST_F(Loader, ABatchWithoutAnAnswerInTimeAnswersNoneAndALateReplyOnlyFillsTheCache)
{
    ASSERT_TRUE(connect());
    int calls = 0;
    // Starts as a real picture, so that a null image afterwards can only have come from the
    // callback.
    QImage got = solid(1, 1, Qt::red);
    PreviewLoader::load(kCamera, [&](const QImage& p) {
        ++calls;
        got = p;
    });
    clock.advance(PreviewLoader::BATCH_MS);
    EXPECT_EQ(PreviewLoader::batchesInFlight(), 1);
    // There is no until() between the two advances, so the time runs out before the reply has been
    // taken in. The batch is closed and its callback gets a null image.
    clock.advance(PreviewLoader::BATCH_TIMEOUT_MS);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(got.isNull());
    EXPECT_EQ(PreviewLoader::batchesInFlight(), 0);
    ASSERT_TRUE(until([] { return PoolPreviews::hasPreview(kCamera); }));
    // Gives a wrong second answer the chance to arrive before the count is checked again.
    settle();
    EXPECT_EQ(calls, 1);
}

TEST_F(Loader, AnAskForAnIdInFlightIsAnsweredByThatBatchWhenItBringsThePicture)
{
    ASSERT_TRUE(connect());
    QImage first, second;
    PreviewLoader::load(kCamera, [&](const QImage& p) { first = p; });
    clock.advance(PreviewLoader::BATCH_MS);
    // The batch with this id has already left, so the ask is queued anew instead of joining it.
    PreviewLoader::load(kCamera, [&](const QImage& p) { second = p; });
    EXPECT_EQ(PreviewLoader::queuedIds(), 1);
    ASSERT_TRUE(until([&] { return !first.isNull() && !second.isNull(); }));
    EXPECT_EQ(PreviewLoader::queuedIds(), 0);
    // A further batch period passes with an empty queue, so no second request may follow.
    clock.advance(PreviewLoader::BATCH_MS);
    settle();
    EXPECT_EQ(asks().size(), 1u);
}

// A completed batch answers its own single asks, then its own group asks, then the newer
// asks its pictures now satisfy: singles, then groups. Newer asks it cannot satisfy wait.
TEST_F(Loader, ABatchAnswersItsOwnAsksFirstThenTheNewerOnesItSatisfies)
{
    ASSERT_TRUE(connect());
    QStringList order;
    // Labels record who was answered and with what: "+" or "-" for a single ask with or without a
    // picture, and the number of entries for a group.
    const auto single = [&order](const char* label) {
        return [&order, label](const QImage& p) {
            order.append(QString::fromLatin1(label) +
                         (p.isNull() ? QStringLiteral("-") : QStringLiteral("+")));
        };
    };
    const auto group = [&order](const char* label) {
        return [&order, label](const QHash<QString, QImage>& r) {
            order.append(QString::fromLatin1(label) + QString::number(r.size()));
        };
    };
    PreviewLoader::load(kCamera, single("a"));
    PreviewLoader::loadPreviews(QStringList{kCamera, kBlue}, group("b"));
    // Splits the asks: "a" and "b" leave in this batch, everything below is newer and waits in the
    // queue.
    clock.advance(PreviewLoader::BATCH_MS);
    PreviewLoader::load(kCamera, single("c"));
    PreviewLoader::loadPreviews(QStringList{kCamera}, group("d"));
    PreviewLoader::loadPreviews(QStringList{kCamera, kNobody}, group("waits"));
    PreviewLoader::load(kNobody, single("waits"));
    ASSERT_TRUE(until([&] { return order.size() == 4; }));
    // "c" and "d" need only the camera picture this batch brought, so they are answered with it.
    // The two labelled "waits" also need an id it did not carry.
    EXPECT_EQ(order, (QStringList{QStringLiteral("a+"), QStringLiteral("b2"), QStringLiteral("c+"),
                                  QStringLiteral("d1")}));
    EXPECT_EQ(PreviewLoader::queuedIds(), 2);
    clock.advance(PreviewLoader::BATCH_MS);
    ASSERT_TRUE(until([&] { return order.size() == 6; }));
    // The group was asked before the single, yet the single is answered first. The group still
    // counts 2, since the id without a picture keeps its entry.
    EXPECT_EQ(order.mid(4), (QStringList{QStringLiteral("waits-"), QStringLiteral("waits2")}));
}

TEST_F(Loader, NothingGoesOutWhileDisconnectedAndTheQueueWaitsForTheConnection)
{
    QImage got;
    PreviewLoader::load(kCamera, [&](const QImage& p) { got = p; });
    // Five batch periods without a connection neither send the queue nor drop it.
    clock.advance(5 * PreviewLoader::BATCH_MS);
    settle();
    EXPECT_TRUE(asks().empty());
    EXPECT_EQ(PreviewLoader::queuedIds(), 1);
    ASSERT_TRUE(connect());
    clock.advance(PreviewLoader::BATCH_MS);
    ASSERT_TRUE(until([&] { return !got.isNull(); }));
}

TEST_F(Loader, AnUploadCachesAndSendsBothSizesAndIsAnswered)
{
    ASSERT_TRUE(connect());
    QSignalSpy analytics(PreviewLoader::events(), &PreviewEvents::analyticsEvent);
    std::optional<bool> done;
    // Odd sides make the two uploaded sizes distinct: the half is 320 × 240, the full one stays
    // 641 × 481.
    const QImage selfie = solid(641, 481, Qt::darkCyan);
    PreviewLoader::sendPreview(kUser, selfie, [&](bool ok) { done = ok; });
    // The picture is cached inside the call, before the service answers. It equals the original
    // exactly, so it has not been through the lossy JPEG encoding.
    EXPECT_EQ(PoolPreviews::getPreview(kUser), selfie);
    ASSERT_TRUE(until([&] { return done.has_value(); }));
    EXPECT_TRUE(*done);
    const auto& up = side().calls().back();
    ASSERT_EQ(up.command, u"sendPreview");
    ASSERT_EQ(up.args.size(), 3u);
    EXPECT_EQ(up.args[0].toString(), kUser);
    EXPECT_EQ(jpegSize(up.args[1].toByteArray()), QSize(320, 240));
    EXPECT_EQ(jpegSize(up.args[2].toByteArray()), QSize(641, 481));
    // Of the two sizes sent, the service keeps the last argument, the full one, as the user's
    // preview.
    EXPECT_EQ(side().preview(kUser), up.args[2].toByteArray());

    std::optional<bool> cached;
    const QByteArray jpeg = PreviewLoader::encode(solid(80, 60, Qt::red));
    // Ready-made JPEG bytes are returned unchanged and sent as one picture, so this call has two
    // arguments where the upload above had three.
    EXPECT_EQ(PreviewLoader::sendByteArray(kUser, jpeg, [&](bool ok) { cached = ok; }), jpeg);
    ASSERT_TRUE(until([&] { return cached.has_value(); }));
    EXPECT_TRUE(*cached);
    EXPECT_EQ(side().calls().back().args.size(), 2u);
    ASSERT_EQ(analytics.count(), 2);
    EXPECT_EQ(analytics.at(0).at(1).toString(), u"sendNewGen");
    EXPECT_EQ(analytics.at(1).at(1).toString(), u"sendCached");
}

// The service takes a preview only from its own user's session; a refused upload is never
// answered, and the waiting start hears of it in time instead of waiting for good.
TEST_F(Loader, AnUploadThatIsNeverAnsweredFailsInTimeAndTheNextOneStillGoesThrough)
{
    ASSERT_TRUE(connect());
    QSignalSpy failed(PreviewLoader::events(), &PreviewEvents::uploadFailed);
    const QByteArray before = side().preview(kOther);
    std::optional<bool> forged;
    PreviewLoader::sendPreview(kOther, solid(64, 48, Qt::red), [&](bool ok) { forged = ok; });
    ASSERT_TRUE(until([&] { return !side().refusals().empty(); }));
    // The connection the service dropped comes back meanwhile.
    ASSERT_TRUE(until([] { return AMSPreviewer::reconnectPending(); }));
    // These 8000 ms bring the connection back but also count towards the upload's own limit, which
    // is why only the rest is advanced further down.
    clock.advance(8000);
    ASSERT_TRUE(until([] { return AMSPreviewer::isConnected(); }));
    // Tests whether the optional is set, not the answer in it: the new connection must not settle
    // the old upload. Once it is set, the value is read with *forged.
    EXPECT_FALSE(forged);
    clock.advance(PreviewLoader::UPLOAD_TIMEOUT_MS - 8000);
    ASSERT_TRUE(forged);
    EXPECT_FALSE(*forged);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(side().preview(kOther), before);
    EXPECT_EQ(PreviewLoader::uploadsInFlight(), 0);

    std::optional<bool> own;
    PreviewLoader::sendPreview(kUser, solid(64, 48, Qt::blue), [&](bool ok) { own = ok; });
    ASSERT_TRUE(until([&] { return own.has_value(); }));
    EXPECT_TRUE(*own);

    // While the service is down nothing goes out and the caller hears so at once.
    AMSPreviewer::close();
    std::optional<bool> down;
    PreviewLoader::sendPreview(kUser, solid(64, 48, Qt::blue), [&](bool ok) { down = ok; });
    // No waiting in between, so the refusal has to come from inside sendPreview(). It is reported
    // through uploadFailed as well, which makes two.
    ASSERT_TRUE(down);
    EXPECT_FALSE(*down);
    EXPECT_EQ(failed.count(), 2);
}

TEST_F(Loader, PushedPreviewsReplaceTheCachedOneAndNonJpegsAreDropped)
{
    ASSERT_TRUE(connect());
    PoolPreviews::addPreview(kCamera, solid(4, 4, Qt::red));
    side().pushPreview(kCamera, PreviewLoader::encode(solid(30, 20, Qt::blue)));
    // The size is what tells the pushed picture from the 4 × 4 one cached under the same id.
    ASSERT_TRUE(until([] { return PoolPreviews::getPreview(kCamera).size() == QSize(30, 20); }));
    side().pushPreview(kBlue, side().preview(kPng));
    settle();
    EXPECT_FALSE(PoolPreviews::hasPreview(kBlue));
    // Only the replaced camera picture is left; the PNG pushed under the other id added nothing.
    EXPECT_EQ(PoolPreviews::length(), 1);
}

TEST_F(Loader, EveryConnectionUploadsTheSelfieAgain)
{
    My::setInfo(
        User::createFromGAE({{QStringLiteral("name"), QStringLiteral("Me")}}, kUser, false));
    // User and selfie are both set before the first connection, so connecting alone has to trigger
    // the upload.
    My::setSelfie(solid(120, 90, Qt::magenta));
    ASSERT_TRUE(connect());
    ASSERT_TRUE(until(
        [&] { return side().count(SideApps::PREVIEW_APP, QStringLiteral("sendPreview")) == 1; }));
    side().dropAll(SideApps::PREVIEW_APP);
    ASSERT_TRUE(until([] { return AMSPreviewer::reconnectPending(); }));
    // Lets the reconnect delay run out. The second upload must follow from the new connection, as
    // the test sets no selfie again.
    clock.advance(20000);
    ASSERT_TRUE(until(
        [&] { return side().count(SideApps::PREVIEW_APP, QStringLiteral("sendPreview")) == 2; }));
    EXPECT_TRUE(side().refusals().empty());
    EXPECT_EQ(jpegSize(side().preview(kUser)), QSize(120, 90));
}

} // namespace
