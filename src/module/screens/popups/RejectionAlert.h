#pragma once

class QObject;

namespace lumo {

// The alert of a rejected main connection: "connection_faild" as head and body, no button,
// not closable. A newer one replaces it on the overlay stack.
void showRejectionAlert(QObject* owner);

} // namespace lumo
