#include "module/screens/lists/RoomHistory.h"

namespace lumo {

void RoomHistory::openRoomsHistory() {}

} // namespace lumo
