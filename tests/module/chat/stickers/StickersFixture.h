/*
 * Puts the sticker picker in a test window with its outside world replaced by local hooks. SetUp
 * installs a picture transport that draws its own images and services that write into the
 * fixture's fields. A test fills Settings::stickersPacks with pack() and codes(), makes the layers
 * and calls open(). Presses then show up in toChat, toDialog, bought and the two login counters,
 * while the three bools decide what the hooks answer.
 */
#pragma once

#include "QmlFixture.h"
#include "module/chat/stickers/PopUpStickers.h"
#include "module/core/ModuleState.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/pictures/BitmapLoaderManager.h"

#include <QBuffer>
#include <QPainter>
#include <QtQml/qqmlextensionplugin.h>

using namespace Qt::StringLiterals;

// The picker over the overlay layers with a pack table, hooks that record what they are asked
// and pictures drawn locally for every address.
class StickersFixture : public QmlFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        QmlFixture::SetUp();
        Settings::IMG_URL = u"https://img.test/lumo/img"_s;
        Settings::RESOLUTION = u"m"_s;
        // The answer is given inside the call itself. The file name alone decides the picture, so
        // the rest of the address has no effect on it.
        BitmapLoaderManager::setTransport([](const QUrl& url, auto done) {
            done({picture(url.fileName()), {}});
        });
        StickerServices s;
        // The hooks read the fields when they are called, so a test can flip signedIn or
        // buyGoesOut with the picker already open.
        s.signedIn = [this] { return signedIn; };
        s.showLogInForGuest = [this] { ++guestLogins; };
        s.showLogin = [this] { ++logins; };
        s.sendToDialog = [this](const QString& code) {
            // False tells the picker that no dialog took the code, and it then turns to
            // sendToChat.
            if (dialogOpen)
                toDialog << code;
            return dialogOpen;
        };
        s.sendToChat = [this](const QString& code) { toChat << code; };
        s.buy = [this](const QString& pack, int price) {
            // The attempt is noted even when buyGoesOut is false.
            bought << pack + u':' + QString::number(price);
            return buyGoesOut;
        };
        PopUpStickers::installServices(std::move(s));
    }
    void TearDown() override
    {
        QmlFixture::TearDown();
        BitmapLoaderManager::setTransport({});
        resetModuleState();
    }
    static QVariantMap pack(QVariant price, QStringList images, bool visible = true)
    {
        QVariantMap entry{{u"visible"_s, visible}, {u"images"_s, images}};
        // An invalid price leaves the key out, which differs from a price of 0.
        if (price.isValid())
            entry.insert(u"price"_s, price);
        return entry;
    }
    static QStringList codes(const QString& pack, int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << pack + u'_' + QString::number(i);
        return out;
    }
    // A round face with the file's name, so each sticker is told apart in the shots.
    static QByteArray picture(const QString& name)
    {
        QImage img(96, 96, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Folds the hash into 0 to 359, the hues fromHsv takes.
        const uint hue = qHash(name) % 360;
        p.setBrush(QColor::fromHsv(int(hue), 150, 230));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(6, 6, 84, 84));
        p.setPen(Qt::black);
        // "cats_3.png" loses its suffix, then all up to the last underscore, and is labelled 3.
        p.drawText(img.rect(), Qt::AlignCenter, name.section(u'.', 0, 0).section(u'_', -1));
        p.end();
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return bytes;
    }
    PopUpStickers* open(const QString& type)
    {
        // Set before the picker is made, so that it opens on this pack.
        PopUpStickers::setCurrentType(type);
        auto* picker = new PopUpStickers;
        picker->setNeedAuth(false);
        PopUper::show(picker);
        frames(30);
        QTest::qWait(20);
        return picker;
    }

    bool signedIn = true;
    bool dialogOpen = false;
    bool buyGoesOut = true;
    int guestLogins = 0, logins = 0;
    QStringList toDialog, toChat, bought;
};
