#pragma once

#include "platform/rtmp/Peer.h"

#include <functional>

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace lumo {

class FMSResponse;

// What the card calls ask of parts above them; the start-up installs the answers. Without
// them a card's English name is its key and the side API is posted to directly.
struct CardCallServices {
    std::function<QString(const QString& key)> englishText; // Lumo::getSettingsString
    // POST to the side API, no reply read (JSONAPI::POST).
    std::function<void(const QString& method, const QVariantMap& form)> postSideApi;
};

// The server's calls on cards and buffs: the game tick, buffs added, removed and cleared, and cards
// used on the signed-in user.
class CardCalls : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 BAN_LINE_DELAY_MS = 1500;
    static inline const QString SEND_BAN_PUSH = QStringLiteral("send_ban_push");
    static inline const QString CARD_ON_YOU = QStringLiteral("user_uses_sticker_on_you");
    static inline const QString CARD_TO_USER = QStringLiteral("user_send_sticker_to_user");

    // Registers the calls on the owner's client object.
    explicit CardCalls(FMSResponse& owner);

    static void installServices(CardCallServices services);

    // The calls as the server makes them; a call whose arguments cannot be read is ignored.
    zb::amf::Value tickGame(const zb::rtmp::Args& args);
    zb::amf::Value addBuff(const zb::rtmp::Args& args);
    zb::amf::Value delBuff(const zb::rtmp::Args& args);
    zb::amf::Value clearBuffs(const zb::rtmp::Args& args);
    zb::amf::Value applyGameCard(const zb::rtmp::Args& args);

    void tickGame();
    void addBuff(int card, double start, const QString& toId, const QString& fromId,
                 const QString& roomId);
    // A card used on the signed-in user; also run by the client for a card played on oneself.
    void applyGameCard(const QString& fromId, int card, const QString& roomId);
    // The log-in's step for the signed-in user's buffs: the LED row, the mirror and the ban.
    void showOwnBuffs();

signals:
    void cardDetailsDue(int card); // PopUper::show of PopUpCardInfo with this card
    void ownRoomDue();             // RoomsManager::goInMyRoom
    void banSilenceLineDue();      // ChatInput::addBanSilenceMsg, 1500 ms after the ban

private:
    void holdInOwnRoom();
    void emitBanSilenceLine();

    FMSResponse& m_owner;
};

} // namespace lumo
