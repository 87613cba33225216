#pragma once

#include <QObject>

namespace lumo {

class FMSResponse;

// The server's calls that feed the features: gifts and gift sets, broadcasts and their bandwidth,
// one-to-one calls, followers, claims, moderators' actions, the paid VIP support and the
// moderators' claims poll.
class FeatureCalls : public QObject {
    Q_OBJECT
public:
    // Registers the calls on the owner's client object.
    explicit FeatureCalls(FMSResponse& owner);

private:
    FMSResponse& m_owner;
};

} // namespace lumo
