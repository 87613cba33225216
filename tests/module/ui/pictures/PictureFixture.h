#pragma once

#include "ManualClock.h"
#include "module/core/ModuleState.h"
#include "module/ui/pictures/BitmapLoaderManager.h"

#include <functional>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace lumo::test {

// A network that answers only when the test says so, and counts what was asked.
class FakeNetwork {
public:
    struct Request {
        QUrl url;
        std::function<void(Fetched)> done;
    };

    PictureTransport transport()
    {
        return [this](const QUrl& url, std::function<void(Fetched)> done) {
            requests.push_back({url, std::move(done)});
        };
    }
    int count(const QString& url) const
    {
        int n = 0;
        for (const Request& r : requests)
            n += r.url.toString() == url;
        return n;
    }
    // Answers the oldest open request for the URL.
    void answer(const QString& url, Fetched result)
    {
        for (Request& r : requests) {
            if (r.done && r.url.toString() == url) {
                auto done = std::exchange(r.done, {});
                done(std::move(result));
                return;
            }
        }
        ADD_FAILURE() << "no open request for " << url.toStdString();
    }

    std::vector<Request> requests;
};

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A w x h photo in three bands: red, green in the middle, blue; the bands' widths are the
// columns a centred square crop of the photo keeps (green) and cuts (red and blue).
inline QImage bandedPhoto(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    const int side = std::min(w, h);
    const int cut = (w - side) / 2;
    QPainter p(&image);
    p.fillRect(0, 0, w, h, Qt::green);
    p.fillRect(0, 0, cut, h, Qt::red);
    p.fillRect(w - cut, 0, cut, h, Qt::blue);
    return image;
}

class PictureFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        BitmapLoaderManager::setTransport(network.transport());
    }
    void TearDown() override { resetModuleState(); }

    // Answers the URL with picture bytes and waits for the worker's decode to land.
    void deliver(const QString& url, const QByteArray& bytes, std::function<bool()> landed)
    {
        network.answer(url, {bytes, {}});
        EXPECT_TRUE(QTest::qWaitFor(landed, 5000)) << "no answer for " << url.toStdString();
    }

    zb::test::ManualClock clock;
    FakeNetwork network;
};

} // namespace lumo::test
