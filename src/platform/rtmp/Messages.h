#pragma once

#include "platform/amf/Result.h"
#include "platform/amf/Value.h"

#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zb::rtmp {

// How values are written: AMF0, or AMF3 behind the AVM+ switch in the AMF3 message forms.
enum class Encoding { Amf0 = 0, Amf3 = 3 };

// A command message (types 20 and 17): name, transaction id, command object, arguments.
struct Command {
    QString name;
    double transactionId = 0;
    amf::Value commandObject = amf::Value::null();
    std::vector<amf::Value> args;
};

amf::Result<Command> decodeCommand(QByteArrayView payload, bool amf3Form,
                                   const amf::Limits& limits);
// Name and transaction id stay AMF0; with Encoding::Amf3 the rest goes behind the switch.
amf::Status encodeCommand(const Command& command, Encoding encoding, QByteArray& out);

// A data message (types 18 and 15): a handler name and values, e.g. "@setDataFrame".
amf::Result<std::vector<amf::Value>> decodeData(QByteArrayView payload, bool amf3Form,
                                                const amf::Limits& limits);
amf::Status encodeData(const std::vector<amf::Value>& values, Encoding encoding, QByteArray& out);

// Shared-object event types.
enum class SoEventType : quint8 {
    Use = 1,
    Release = 2,
    RequestChange = 3,
    Change = 4,
    Success = 5,
    SendMessage = 6,
    Status = 7,
    Clear = 8,
    Remove = 9,
    RequestRemove = 10,
    UseSuccess = 11,
};

struct SoEvent {
    SoEventType type = SoEventType::Use;
    QString key;                  // slot name; handler name of SendMessage; code of Status
    amf::Value value;             // RequestChange, Change
    std::vector<amf::Value> args; // SendMessage
    QString level;                // Status
};

// A shared-object message (types 19 and 16): one object's name, version and events.
struct SoMessage {
    QString name;
    quint32 version = 0;
    bool persistent = false;
    std::vector<SoEvent> events;
};

amf::Result<SoMessage> decodeSoMessage(QByteArrayView payload, bool amf3Form,
                                       const amf::Limits& limits);
amf::Status encodeSoMessage(const SoMessage& message, Encoding encoding, QByteArray& out);

// FLV tag body facts: a video keyframe, and the codec configurations a decoder needs first.
bool isVideoKeyframe(QByteArrayView videoTagBody);
bool isAvcSequenceHeader(QByteArrayView videoTagBody);
bool isAacSequenceHeader(QByteArrayView audioTagBody);

// The levels of an info object.
inline const QString kStatus = QStringLiteral("status");
inline const QString kError = QStringLiteral("error");

// The info object of a status or an error: {level, code, description}.
amf::Value statusInfo(const QString& level, const QString& code, const QString& description = {});

} // namespace zb::rtmp
