#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Server.h"

#include <functional>
#include <vector>

#include <QHash>
#include <QString>
#include <QVariantMap>

namespace zb::standin {

// The card game as the media server keeps it: every user's cards, the buffs in force with who
// put them there, and the global buffs. "sendCard" spends a card of the sender's own and puts
// it on the target ("addBuff" to everyone, "applyGameCard" to the target, "useGameCard" on the
// chat it was played in); "buyCards" takes the price from the stand-in's own balance and tells
// the new balance and count; "getBuffOwner" names who put a buff on a user. Nothing the client
// says about prices, counts or rights is taken.
class CardGame {
public:
    struct Wallet {
        qint64 coins = 0;
        qint64 experience = 0;
        bool admin = false;
    };
    struct Hooks {
        std::function<QString(const rtmp::ServerClient&)> userOf;
        std::function<std::vector<rtmp::ServerClient*>(const QString& uid)> clientsOf;
        std::function<std::vector<rtmp::ServerClient*>()> everyone;
        std::function<Wallet(const QString& uid)> wallet;
        std::function<void(const QString& uid, const Wallet&)> setWallet;
        std::function<void(const QString& chat, const QString& handler, const rtmp::Args&)>
            sendOnChat;
        std::function<void(const QString& command, const QString& reason)> refuse;
        std::function<double()> now; // server ms
    };
    struct Buff {
        double start = 0;
        QString owner;
    };

    // `catalogue`: card id to record, as connectedToAms sends it.
    CardGame(Hooks hooks, QVariantMap catalogue);

    static bool handles(const QString& command);
    amf::Value command(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args);

    // A user's cards from his log-in, unless the game already holds his.
    void signedIn(const QString& uid, const QVariantMap& cards);
    int count(const QString& uid, int card) const;
    void setCount(const QString& uid, int card, int count) { m_cards[uid][card] = count; }
    const QHash<int, Buff>& buffsOf(const QString& uid) const;

    // Global buffs, card id to start (server ms), as connectedToAms carries them.
    void setGlobalBuff(int card, double start) { m_global[card] = start; }
    amf::Value globalBuffs() const;
    // The personal buffs of every user, as connectedToAms carries them.
    amf::Value buffs() const;

    bool hasBuffs() const { return !m_buffs.isEmpty() || !m_global.isEmpty(); }
    // A game tick: buffs that ran out go, and every client hears "tickGame".
    void tick();

private:
    void sendCard(rtmp::ServerClient& from, const rtmp::Args& args);
    void buyCards(rtmp::ServerClient& from, const rtmp::Args& args);
    amf::Value buffOwner(const rtmp::Args& args) const;
    QVariantMap card(int id) const { return m_catalogue.value(QString::number(id)).toMap(); }
    // The sender's count as the server has it, after a play it refused.
    void correct(rtmp::ServerClient& from, const QString& uid, int card);

    Hooks m_hooks;
    QVariantMap m_catalogue;
    QHash<QString, QHash<int, int>> m_cards;
    QHash<QString, QHash<int, Buff>> m_buffs;
    QHash<int, double> m_global;
};

} // namespace zb::standin
