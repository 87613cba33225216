#pragma once

#include <QObject>

namespace lumo {

class FMSResponse;

// The server's calls on the signed-in user's account: the session's end and rejection, coins and
// experience, pooled users' fields, energy, the chat mute, received cards, the daily bonus and the
// broadcast reward.
class AccountCalls : public QObject {
    Q_OBJECT
public:
    // Registers the calls on the owner's client object.
    explicit AccountCalls(FMSResponse& owner);

private:
    FMSResponse& m_owner;
};

} // namespace lumo
