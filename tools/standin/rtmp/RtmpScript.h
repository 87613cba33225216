#pragma once

#include <QJsonValue>
#include <QString>

namespace zb::standin {

class RtmpStandin;

// The "rtmp" member of a script line: one operation object or an array of them, run in order.
//   {"op": "reject", "count": 1}                      refuse the next connects to "lumo"
//   {"op": "drop", "connection": "main" | "stream"}   close every main or stream connection
//   {"op": "push", "name": "...", "args": [...]}      call a client method on every main connection
//       "connection": "stream" | "profiles" pushes to the stream or profile connections instead
//   {"op": "message", "type": "...", ...fields}        a `responseFMS` message {type, ...fields}
//   {"op": "slot", "object": "...", "key": "...", "value": ...}   change a shared-object slot
//   {"op": "send", "object": "...", "handler": "...", "args": [...]}  a message on a shared object
// Pushed calls and sent messages must fit the catalogue's client objects (FMSResponse,
// LiveResp, the profile service's; the chat and newcomer shared objects); "unchecked": true
// lets a malformed one through, for bad-input tests.
//   {"op": "login", "session": "...", "loginned": {...}}  the log-in answer; no "loginned":
//   authError
//   {"op": "loadUsers", "fails": true}                answer "loadUsers" with its error
//   {"op": "loginFromConnect", "on": false}           a known session in the connect logs in or not
//   {"op": "silence", "uid": "...", "on": true}       the user's public lines get "cantMsg"
// Empty when every operation ran; otherwise what was wrong, and none of them ran.
QString applyRtmpScript(RtmpStandin& standin, const QJsonValue& operations);

} // namespace zb::standin
