/*
 * Translates RTMP command, data and shared-object payloads to and from structs, and builds status
 * objects. The decoders take a whole message body and return either a value or an error with its
 * offset; the encoders append to the caller's buffer and stop at the first value that can't be
 * written. In the AMF3 forms a leading byte comes first, and the names used for routing stay AMF0
 * while later values go behind the AVM+ switch. Shared-object messages add a second framing level,
 * a type and a length for each event. The last functions test the first bytes of media tags.
 */
#include "platform/rtmp/Messages.h"

#include "platform/amf/Amf0.h"

namespace zb::rtmp {

using amf::Error;
using amf::ErrorCode;
using amf::Status;
using amf::Value;

namespace {

// The decoder itself accepted these values, but their type or place is wrong for the message; such
// cases share one error code.
Error malformed(qsizetype offset, QString message)
{
    return Error{ErrorCode::BadMarker, offset, std::move(message)};
}

// Overwrites four bytes that must already exist, most significant first; it doesn't grow the
// buffer.
void patchBe32(QByteArray& out, qsizetype at, quint32 v)
{
    out[at] = char(v >> 24);
    out[at + 1] = char(v >> 16);
    out[at + 2] = char(v >> 8);
    out[at + 3] = char(v);
}

} // namespace

amf::Result<Command> decodeCommand(QByteArrayView payload, bool amf3Form, const amf::Limits& limits)
{
    if (amf3Form) {
        if (payload.isEmpty())
            return Error{ErrorCode::Truncated, 0, QStringLiteral("empty command")};
        // The leading byte of the AMF3 form is dropped without being examined. The empty check
        // above must come first, since sliced(1) needs at least one byte.
        payload = payload.sliced(1);
    }
    amf::Amf0Decoder decoder(payload, limits);
    Command command;
    auto name = decoder.read();
    if (!name)
        return name.error();
    if (!name->isString())
        return malformed(0, QStringLiteral("command name is not a string"));
    command.name = name->toString();
    // Fields not sent keep their defaults, so a bare name yields transaction id 0, a null command
    // object and no arguments.
    if (decoder.atEnd())
        return command; // some peers send bare notifications
    auto txn = decoder.read();
    if (!txn)
        return txn.error();
    if (!txn->isNumber())
        return malformed(decoder.position(), QStringLiteral("transaction id is not a number"));
    command.transactionId = txn->toDouble();
    if (decoder.atEnd())
        return command;
    auto object = decoder.read();
    if (!object)
        return object.error();
    command.commandObject = std::move(*object);
    auto args = decoder.readAll();
    if (!args)
        return args.error();
    command.args = std::move(*args);
    return command;
}

// Appends to out as it goes, so after an error out may hold part of a command and must not be
// sent.
Status encodeCommand(const Command& command, Encoding encoding, QByteArray& out)
{
    amf::Amf0Encoder encoder(out);
    if (encoding == Encoding::Amf3)
        encoder.writeU8(0);
    encoder.writeString(command.name);
    encoder.writeNumber(command.transactionId);
    // The switch is set after the name and transaction id on purpose: set earlier, it would affect
    // those two as well.
    encoder.setAvmPlus(encoding == Encoding::Amf3);
    if (auto s = encoder.write(command.commandObject); !s)
        return s;
    for (const Value& v : command.args)
        if (auto s = encoder.write(v); !s)
            return s;
    return {};
}

amf::Result<std::vector<Value>> decodeData(QByteArrayView payload, bool amf3Form,
                                           const amf::Limits& limits)
{
    if (amf3Form) {
        if (payload.isEmpty())
            return Error{ErrorCode::Truncated, 0, QStringLiteral("empty data message")};
        payload = payload.sliced(1);
    }
    // The handler name isn't split off; it comes back as the first element, where encodeData()
    // expects it too.
    amf::Amf0Decoder decoder(payload, limits);
    return decoder.readAll();
}

Status encodeData(const std::vector<Value>& values, Encoding encoding, QByteArray& out)
{
    amf::Amf0Encoder encoder(out);
    if (encoding == Encoding::Amf3)
        encoder.writeU8(0);
    bool first = true;
    for (const Value& v : values) {
        // The handler name stays AMF0 so that AMF0-only peers can route the message.
        encoder.setAvmPlus(encoding == Encoding::Amf3 && !first);
        first = false;
        if (auto s = encoder.write(v); !s)
            return s;
    }
    return {};
}

amf::Result<SoMessage> decodeSoMessage(QByteArrayView payload, bool amf3Form,
                                       const amf::Limits& limits)
{
    if (amf3Form) {
        if (payload.isEmpty())
            return Error{ErrorCode::Truncated, 0, QStringLiteral("empty shared-object message")};
        payload = payload.sliced(1);
    }
    // One decoder for the whole message: AMF3 references span its events.
    amf::Amf0Decoder d(payload, limits);
    SoMessage message;
    auto name = d.readUtf8();
    if (!name)
        return name.error();
    message.name = std::move(*name);
    auto version = d.readU32();
    if (!version)
        return version.error();
    message.version = *version;
    auto persistence = d.readU32();
    if (!persistence)
        return persistence.error();
    // Any non-zero value counts as persistent, although encodeSoMessage() writes 2.
    message.persistent = *persistence != 0;
    if (auto reserved = d.readU32(); !reserved)
        return reserved.error();

    while (!d.atEnd()) {
        if (qsizetype(message.events.size()) >= limits.maxElements)
            return Error{ErrorCode::LimitExceeded, d.position(),
                         QStringLiteral("too many shared-object events")};
        auto type = d.readU8();
        if (!type)
            return type.error();
        auto length = d.readU32();
        if (!length)
            return length.error();
        // Checked before end is computed, so end can't lie beyond the message and the later jumps
        // to it stay within the payload.
        if (qsizetype(*length) > d.remaining())
            return Error{
                ErrorCode::Truncated, d.position(),
                QStringLiteral("event of %1 bytes with %2 left").arg(*length).arg(d.remaining())};
        const qsizetype end = d.position() + qsizetype(*length);
        // The range is tested before the cast to the enum. The offset steps back over the type
        // byte and the four length bytes: an event starting at 40 is read up to 45, and 45 - 5
        // reports 40.
        if (*type < 1 || *type > 11)
            return malformed(d.position() - 5,
                             QStringLiteral("unknown shared-object event %1").arg(*type));
        SoEvent event;
        event.type = SoEventType(*type);
        // Values are read against the whole message and must end inside the event.
        auto inside = [&]() -> bool { return d.position() <= end; };
        switch (event.type) {
        case SoEventType::RequestChange:
        case SoEventType::Change: {
            // One event may carry several pairs; each becomes an event of its own.
            bool any = false;
            while (d.position() < end) {
                SoEvent pair;
                pair.type = event.type;
                auto key = d.readUtf8();
                if (!key)
                    return key.error();
                auto value = d.read();
                if (!value)
                    return value.error();
                if (!inside())
                    return malformed(end, QStringLiteral("slot value runs past its event"));
                pair.key = std::move(*key);
                pair.value = std::move(*value);
                message.events.push_back(std::move(pair));
                any = true;
            }
            // An event with length 0 has no pair, yet it is still passed on, with an empty key, so
            // the receiver sees that it came.
            if (!any)
                message.events.push_back(std::move(event));
            d.setPosition(end);
            // Continues the outer event loop, skipping the shared push below, because the pairs
            // were already added.
            continue;
        }
        case SoEventType::Success:
        case SoEventType::Remove:
        case SoEventType::RequestRemove: {
            // The slot name is optional here: a zero length leaves the key empty instead of
            // reading into the next event.
            if (*length > 0) {
                auto key = d.readUtf8();
                if (!key)
                    return key.error();
                event.key = std::move(*key);
            }
            break;
        }
        // The handler name is a marked value, read with read(), unlike the bare strings of the
        // other events. The values up to the event's end become its arguments.
        case SoEventType::SendMessage: {
            auto handler = d.read();
            if (!handler)
                return handler.error();
            if (!handler->isString())
                return malformed(d.position(), QStringLiteral("send handler name is not a string"));
            event.key = handler->toString();
            while (d.position() < end) {
                auto value = d.read();
                if (!value)
                    return value.error();
                if (qsizetype(event.args.size()) >= limits.maxElements)
                    return Error{ErrorCode::LimitExceeded, d.position(),
                                 QStringLiteral("too many arguments")};
                event.args.push_back(std::move(*value));
            }
            break;
        }
        case SoEventType::Status: {
            auto code = d.readUtf8();
            if (!code)
                return code.error();
            auto level = d.readUtf8();
            if (!level)
                return level.error();
            event.key = std::move(*code);
            event.level = std::move(*level);
            break;
        }
        // Use, Release, Clear and UseSuccess take nothing from their body; any bytes in it are
        // skipped below.
        default:
            break;
        }
        if (!inside())
            return malformed(end, QStringLiteral("shared-object event runs past its length"));
        // Jumps over body bytes that weren't read, so the next event starts where the length says.
        d.setPosition(end);
        message.events.push_back(std::move(event));
    }
    return message;
}

Status encodeSoMessage(const SoMessage& message, Encoding encoding, QByteArray& out)
{
    amf::Amf0Encoder e(out);
    if (encoding == Encoding::Amf3)
        e.writeU8(0);
    if (auto s = e.writeUtf8(message.name); !s)
        return s;
    e.writeU32(message.version);
    e.writeU32(message.persistent ? 2 : 0);
    e.writeU32(0);
    // The header above consists of bare strings and integers, so the switch matters from the first
    // event value onwards.
    e.setAvmPlus(encoding == Encoding::Amf3);
    for (const SoEvent& event : message.events) {
        e.writeU8(quint8(event.type));
        // The body size isn't known yet, so a zero is written and patched afterwards. With the
        // type at 20, the length sits at 21 and the body starts at 25; a body ending at 37 patches
        // in 12. An event without a body keeps 0.
        const qsizetype lengthAt = out.size();
        e.writeU32(0);
        const qsizetype start = out.size();
        switch (event.type) {
        case SoEventType::RequestChange:
        case SoEventType::Change:
            // Writes one pair per event, so a received event with three pairs goes out again as
            // three events.
            if (auto s = e.writeUtf8(event.key); !s)
                return s;
            if (auto s = e.write(event.value); !s)
                return s;
            break;
        case SoEventType::Success:
        case SoEventType::Remove:
        case SoEventType::RequestRemove:
            if (auto s = e.writeUtf8(event.key); !s)
                return s;
            break;
        case SoEventType::SendMessage: {
            // The handler name is a marked AMF0 string so receivers can dispatch on it.
            e.writeString(event.key);
            for (const Value& v : event.args)
                if (auto s = e.write(v); !s)
                    return s;
            break;
        }
        case SoEventType::Status:
            if (auto s = e.writeUtf8(event.key); !s)
                return s;
            if (auto s = e.writeUtf8(event.level); !s)
                return s;
            break;
        default:
            break;
        }
        patchBe32(out, lengthAt, quint32(out.size() - start));
    }
    return {};
}

// An empty description is left out entirely, so readers of the object must allow for the missing
// field.
Value statusInfo(const QString& level, const QString& code, const QString& description)
{
    Value info = Value::object({{QStringLiteral("level"), level}, {QStringLiteral("code"), code}});
    if (!description.isEmpty())
        info.asObject()->append(QStringLiteral("description"), description);
    return info;
}

bool isVideoKeyframe(QByteArrayView p)
{
    // The high four bits hold the frame type: 0x17 gives 1, a keyframe, while 0x27 gives 2. An
    // empty body is no keyframe.
    return !p.isEmpty() && (quint8(p[0]) >> 4) == 1;
}

bool isAvcSequenceHeader(QByteArrayView p)
{
    // The low four bits name the codec, 7 for AVC, and a second byte of 0 marks the configuration:
    // 17 00 matches, 17 01 is ordinary picture data.
    return p.size() >= 2 && (quint8(p[0]) & 0x0F) == 7 && p[1] == 0;
}

bool isAacSequenceHeader(QByteArrayView p)
{
    // Here the codec is in the high four bits: AF 00 matches because 0xAF >> 4 is 10, while AF 01
    // carries audio frames.
    return p.size() >= 2 && (quint8(p[0]) >> 4) == 10 && p[1] == 0;
}

} // namespace zb::rtmp
