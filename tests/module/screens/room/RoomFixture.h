/*
 * Gives the room tests a screen of fixed size on top of the navigation fixture, with helpers that
 * make broadcast records and read back which users have tiles.
 */
#pragma once

#include "NavFixture.h"
#include "module/screens/room/RoomBroadcast.h"
#include "module/screens/room/RoomRecords.h"
#include "module/screens/room/RoomScreen.h"
#include "module/users/PoolUsers.h"
#include "module/video/stream/BroadcastData.h"

#include <memory>

inline const QString kThird = QStringLiteral("c00000000000000000000000000000c1");

// The frame's state with one room screen of 760 x 650.
class RoomFixture : public NavFixture {
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        screen = std::make_unique<RoomScreen>();
        screen->setSize(QSizeF(760, 650));
    }
    void TearDown() override
    {
        // The screen goes before the base fixture takes down the state beneath it.
        screen.reset();
        NavFixture::TearDown();
    }
    static BroadcastPtr record(const QString& uid, const QString& room, bool noCam = false)
    {
        auto r = std::make_shared<live::BroadcastData>();
        r->setUser(PoolUsers::getUserOrEmptyModel(uid));
        r->setRoomId(room);
        r->setNoCam(noCam);
        return r;
    }
    // Lists the tiles in the screen's own order, in which the main tile comes first, so a test can
    // see a swap as well as a missing tile.
    QStringList shownUids() const
    {
        QStringList out;
        for (RoomBroadcast* t : screen->tiles())
            out << t->uid();
        return out;
    }

    std::unique_ptr<RoomScreen> screen;
};
