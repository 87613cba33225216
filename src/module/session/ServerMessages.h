#pragma once

#include <QObject>

namespace lumo {

class FMSResponse;

// The typed messages of the server's responseFMS call, dispatched on their type.
class ServerMessages : public QObject {
    Q_OBJECT
public:
    // Registers the calls on the owner's client object.
    explicit ServerMessages(FMSResponse& owner);

private:
    FMSResponse& m_owner;
};

} // namespace lumo
