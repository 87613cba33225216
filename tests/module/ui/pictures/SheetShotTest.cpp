// A sheet of every kind of avatar, rendered offscreen and kept in build/shots/avatars.png:
// photos, face crops, letter avatars in four scripts, offline, blurred tiles.
#include "PictureFixture.h"
#include "module/core/Settings.h"
#include "module/ui/pictures/Avatar.h"
#include "module/ui/pictures/AvatarGenerator.h"
#include "module/ui/pictures/BitmapImageWithLoader.h"
#include "module/ui/pictures/BlureImage.h"
#include "module/ui/pictures/SmartAvatar.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace lumo;
using namespace lumo::test;
using namespace Qt::StringLiterals;

namespace {

// A file that can't be opened gives an empty array rather than a failure here, so a missing
// fixture reaches the loader as an answer without bytes.
QByteArray photoBytes(const QString& name)
{
    QFile f(QStringLiteral(ZB_SOURCE_DIR "/tools/standin/fixtures/images/photos/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Draws only the background and the row labels; the pictures are laid over it from C++. The
// numbers here and in place() must agree: x 16 + label 170 + spacing 14 = 200, where column 0
// starts, and row height 64 + spacing 10 = 74, the step between rows.
const char* const SHEET = R"qml(
import QtQuick
import Lumo.Ui
Rectangle {
    width: 760; height: 420; color: "#30343c"
    Column {
        x: 16; y: 12; spacing: 10
        Repeater {
            model: ["Photos (avatar mode)", "Face crop / no face", "Latin, Cyrillic",
                    "Arabic, Korean", "Offline, big, blurred"]
            Row {
                spacing: 14
                Text {
                    width: 170; height: 64; text: modelData; color: "white"
                    verticalAlignment: Text.AlignVCenter; font.pixelSize: 14
                }
                Item { width: 540; height: 64 }
            }
        }
    }
}
)qml";

class Sheet : public PictureFixture {
protected:
    // Keeps the users alive past the loops that make them, since the blurred tile gets only a raw
    // pointer from user.get(). As a fixture member it also outlives the elements, which are locals
    // of the test body.
    std::vector<UserPtr> users;
};

TEST_F(Sheet, OfAvatarsIsRenderedAndKept)
{
    // Declared before the root item so that it is destroyed after it: objects created by a
    // component must not outlive their engine.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(SHEET, QUrl(u"qrc:/test/Sheet.qml"_s));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(760, 420);
    root->setParentItem(window.contentItem());
    window.show();

    std::vector<std::unique_ptr<QQuickItem>> made;
    // Takes ownership of the item through made, because setParentItem() sets only the visual
    // parent. Row 4, column 3 lands at x 200 + 3 * 74 = 422, y 12 + 4 * 74 = 308.
    const auto place = [&](int row, int column, QQuickItem* item) {
        item->setParentItem(root.get());
        item->setPosition({200 + column * 74.0, 12 + row * 74.0});
        item->setSize({64, 64});
        made.emplace_back(item);
    };
    const QString host = u"https://img.example/photos/"_s;
    const QStringList photos = {u"astronaut_100_100.jpg"_s, u"coffee_100_100.jpg"_s,
                                u"chelsea_100_100.jpg"_s};
    for (int i = 0; i < photos.size(); ++i) {
        auto* a = new Avatar;
        a->setUrl(host + photos[i]);
        place(0, i, a);
        // Needs the request to be open by now; answer() records a test failure when it finds none
        // for this exact URL.
        network.answer(host + photos[i], {photoBytes(photos[i]), {}});
    }
    // Face crops at a large resolution, where a 64-unit tile asks for the 200 photo: the
    // astronaut's face, and a cat without a human face (the centred cover).
    Settings::RESOLUTION = Resolution::LARGE;
    // These are the addresses set on the users, not necessarily the ones fetched. The open
    // requests are answered by the file name in the requested URL, so the fixture served has
    // whatever size was asked for.
    const QStringList big = {u"astronaut_640_480.jpg"_s, u"chelsea_640_480.jpg"_s};
    for (int i = 0; i < big.size(); ++i) {
        const UserPtr user = User::make(QString(32, QChar(u'a' + i)));
        user->setPhoto(host + big[i]);
        auto* s = new SmartAvatar;
        s->setRadius(64);
        s->setUser(user);
        place(1, i, s);
        users.push_back(user);
    }
    for (auto& r : network.requests)
        if (r.done)
            network.answer(r.url.toString(), {photoBytes(r.url.fileName()), {}});
    // Bare names instead of addresses, giving letter avatars. They include lower-case initials and
    // a leading space, and six of them reach x 200 + 5 * 74 + 64 = 634, inside the 760 wide sheet.
    const QStringList latin = {u"anna"_s, u"Boris"_s, u" space"_s, u"Олег"_s, u"Юлия"_s, u"ёлка"_s};
    for (int i = 0; i < latin.size(); ++i) {
        auto* a = new Avatar;
        a->setUrl(latin[i]);
        place(2, i, a);
    }
    const QStringList other = {u"سارة"_s, u"محمد"_s, u"민준"_s, u"서연"_s};
    for (int i = 0; i < other.size(); ++i) {
        auto* a = new Avatar;
        a->setUrl(other[i]);
        place(3, i, a);
    }
    {
        auto* offline = new Avatar;
        offline->setUrl(host + photos[0]);
        offline->setOnline(false);
        place(4, 0, offline);
        auto* bigAva = new Avatar;
        bigAva->setAllowBig(true);
        bigAva->setCroppedTo(128);
        bigAva->setUrl(u"Katya"_s);
        place(4, 1, bigAva);
        auto* blurred = new BitmapImageWithLoader;
        blurred->setBlur(true);
        blurred->setUrl(host + photos[0]);
        place(4, 2, blurred);
        const UserPtr user = User::make(QString(32, u'z'));
        user->setAvatar(host + photos[2]);
        auto* tile = new BlureImage;
        tile->setNoCam(true);
        tile->setUser(user.get());
        place(4, 3, tile);
        users.push_back(user);
    }
    for (auto& r : network.requests)
        if (r.done)
            network.answer(r.url.toString(), {photoBytes(r.url.fileName()), {}});
    // Decoding finishes later, so the event loop has to run before the grab. Items that are not a
    // PictureItem fail the cast and are not waited for.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& item : made)
                if (auto* p = qobject_cast<PictureItem*>(item.get()); p && !p->hasPicture())
                    return false;
            return true;
        },
        10000))
        << "every element shows a picture";
    const QImage shot = window.grabWindow();
    ASSERT_FALSE(shot.isNull());
    // Every element is drawn: its middle is not the sheet's background.
    const qreal dpr = window.effectiveDevicePixelRatio();
    for (const auto& item : made) {
        const QPointF middle = item->mapToScene({32, 32});
        EXPECT_NE(shot.pixelColor(int(middle.x() * dpr), int(middle.y() * dpr)),
                  QColor(0x30, 0x34, 0x3c))
            << item->metaObject()->className() << " at " << middle.x() << "," << middle.y();
    }
    const QString dir = QStringLiteral(ZB_BINARY_DIR) + u"/shots"_s;
    // QImage::save() does not create missing directories.
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + u"/avatars.png"_s));
    window.hide();
    // Destroys the elements while their root, window, engine and users still exist.
    made.clear();
}

} // namespace
