/*
 * Gives the dialog tests a signed-in user, a clock moved by hand and services that answer only
 * when told to. The lambdas installed in SetUp put each request and its callback into req; a test
 * answers by calling the callback, at once, late, with null or not at all. The helper line builds
 * messages, firstPage plays the opening exchange with the log, and texts reads a dialog back in
 * stored order. Because the store and the wall origin are static, both are set up before and given
 * back after each test.
 */
#pragma once

#include "ManualClock.h"
#include "TempDir.h"
#include "module/chat/dialogs/SwipeMenuDialog.h"
#include "module/chat/dialogs/SwipeMenuDialogsList.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "platform/time/Clock.h"

#include <vector>

#include <QStringList>

#include <gtest/gtest.h>

namespace dialogs_test {

using namespace lumo;
using namespace Qt::StringLiterals;

inline const QString ME = u"a00000000000000000000000000000a1"_s;
inline const QString BOB = u"b00000000000000000000000000000b1"_s;
inline const QString CAT = u"c00000000000000000000000000000c1"_s;
// The wall clock at the fixture's start: 2026-12-28 00:00:00 UTC.
constexpr qint64 WALL_MS = 1798416000000;

// NaN stands for "no time", which leaves the timestamp unset and lets the store choose one; any
// real number, 0 included, is a time in seconds.
inline MessageModelPtr line(const QString& from, const QString& to, const QString& text,
                            double time = std::numeric_limits<double>::quiet_NaN())
{
    auto m = MessageModel::make();
    m->setIsPrivate(true);
    m->setFromId(from);
    m->setToId(to);
    m->setText(text);
    if (!std::isnan(time))
        m->setTimestamp(time);
    return m;
}

// The log service, the main connection, the side API and the pictures, answered by the test.
struct Requests {
    // One request to the log. A newest request carries since, in seconds, and page -1; an older
    // one carries its page and since 0. Both kinds share one list, so its order is the order of
    // asking.
    struct Log {
        bool isNew = false;
        QString name;
        double since = 0;
        int page = 0;
        SwipeMenuDialog::PageCallback reply;
    };
    std::vector<Log> logs;
    // First is the id the question is about: the peer's for friends, the signed-in user's own for
    // fans.
    std::vector<std::pair<QString, SwipeMenuDialog::ListCallback>> friends;
    std::vector<std::pair<QString, SwipeMenuDialog::ListCallback>> fans;
    std::vector<std::pair<QString, std::function<void(const QImage&)>>> stickers;
    QStringList shownPeers; // peers whose lines the user sees where he is
};

class DialogsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        // Fixes the start of wall time, so times taken by the store can be worked out exactly;
        // they change only through clock.advance.
        zb::time::setWallOrigin(WALL_MS);
        signIn(ME);
        SwipeMenuDialog::Services s;
        s.getNewLogs = [this](SwipeMenuDialog::PageCallback r, const QString& log, double since) {
            req.logs.push_back({true, log, since, -1, std::move(r)});
        };
        s.getLogs = [this](SwipeMenuDialog::PageCallback r, const QString& log, int page) {
            req.logs.push_back({false, log, 0, page, std::move(r)});
        };
        s.getFriends = [this](SwipeMenuDialog::ListCallback r, const QString& uid) {
            req.friends.emplace_back(uid, std::move(r));
        };
        s.getFans = [this](SwipeMenuDialog::ListCallback r, const QString& own) {
            req.fans.emplace_back(own, std::move(r));
        };
        s.sticker = [this](const QString& name, std::function<void(const QImage&)> done) {
            req.stickers.emplace_back(name, std::move(done));
        };
        s.showsPeer = [this](const QString& peer) { return req.shownPeers.contains(peer); };
        SwipeMenuDialog::installServices(std::move(s));
        // The key is the part of a sticker's name before the underscore: cats_1 counts as a
        // sticker, dogs_1 does not.
        Settings::stickersPacks = QVariantMap{{u"cats"_s, true}};
    }
    void TearDown() override
    {
        resetModuleState();
        // Drops the fixed origin, which would otherwise reach later tests in the same process.
        zb::time::setWallOrigin(std::nullopt);
    }
    // Can be called again within a test to change accounts; it clears nothing in the dialog store,
    // and some tests depend on that.
    static void signIn(const QString& uid)
    {
        My::setInfo(User::createFromGAE({{u"iid"_s, uid}, {u"name"_s, u"Marta"_s}}, uid, true));
    }
    // The first page answered with these log lines, so live lines are past the start.
    void firstPage(const QStringList& lines = {u"1766900000" + BOB + u"> hi"_s})
    {
        SwipeMenuDialog::loadPrivs(true);
        // Guards back() on an empty list. A failure leaves only this helper, and the test goes on.
        // Note that firstPage({}) answers with an empty page, not with the default line.
        ASSERT_FALSE(req.logs.empty());
        req.logs.back().reply(lines);
    }
    static QStringList texts(const QString& peer)
    {
        QStringList out;
        for (const MessageModelPtr& m : SwipeMenuDialog::dialog(peer))
            out << m->text();
        return out;
    }

    zb::test::ManualClock clock;
    zb::test::TempDataDir data;
    Requests req;
};

} // namespace dialogs_test
