#pragma once

#include <QObject>

namespace lumo {

class FMSResponse;

// The server's calls on cards and buffs: the game tick, buffs added, removed and cleared, and cards
// used on the signed-in user.
class CardCalls : public QObject {
    Q_OBJECT
public:
    // Registers the calls on the owner's client object.
    explicit CardCalls(FMSResponse& owner);

private:
    FMSResponse& m_owner;
};

} // namespace lumo
