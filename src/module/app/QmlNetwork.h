#pragma once

class QQmlEngine;

namespace lumo {

// Gives the engine's own loads (pictures, QML over the network) the client's HTTP set-up: the
// deployment's extra CA, verified peers, the transfer timeout and the reply size limit.
void installQmlNetwork(QQmlEngine* engine);

} // namespace lumo
