#pragma once

namespace lumo {

// The server clock: the local monotonic timer plus an offset that each server time re-anchors.
// Until the first anchor it reads as the local timer itself.
class Server {
public:
    static double time();
    static void setTime(double serverMs);
    static double offset();
    static void reset();
};

} // namespace lumo
