#pragma once

#include <QString>

namespace lumo {

// The room an accepted call meets in. The room comes from the peer (through the server), so it
// is taken only when the caller or the callee owns it and, for a private room, both are among
// its companions; anything else is the callee's own room.
struct CallRoom {
    static QString choose(const QString& proposed, const QString& callerId,
                          const QString& calleeId);
};

} // namespace lumo
