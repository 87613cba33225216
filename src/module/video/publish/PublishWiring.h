#pragma once

class QObject;

namespace lumo {

// Connects the session's notices to the publisher: the stream connection about to open drops
// the own stream, its success publishes it again for a signed-in user with a camera, each
// measured bandwidth and the room's bandwidth re-tune the camera. After FMSRequest::start();
// the connections end with `owner`.
void wirePublishing(QObject* owner);

// What the stream connection's success does for the own stream: for a signed-in user (id set
// and not "n") whose camera is set and not muted, publish again on the stream connection.
void republishAfterLiveConnect();

} // namespace lumo
