#pragma once

#include "platform/amf/Amf3.h"
#include "platform/amf/Result.h"
#include "platform/amf/SlotTable_p.h"
#include "platform/amf/Value.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

namespace zb::amf {

// Reads AMF0 values from bytes the caller keeps alive. Values behind the 0x11 switch are read
// as AMF3 with one set of AMF3 tables for the whole message; reset() starts the next message.
class Amf0Decoder {
public:
    explicit Amf0Decoder(QByteArrayView data = {}, const Limits& limits = {});

    void reset(QByteArrayView data);
    void setLimits(const Limits& limits);
    void setExternals(const Externals* externals);

    Result<Value> read();
    // Every value up to the end of the input.
    Result<std::vector<Value>> readAll();

    // Markerless pieces of RTMP messages (shared-object names and keys, event headers).
    Result<quint8> readU8();
    Result<quint16> readU16();
    Result<quint32> readU32();
    Result<QString> readUtf8(); // u16 length, UTF-8, no marker

    qsizetype position() const { return m_pos; }
    void setPosition(qsizetype pos) { m_pos = qBound<qsizetype>(0, pos, m_data.size()); }
    qsizetype remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }

private:
    struct Slot {
        std::shared_ptr<Node> node;
        bool open = false;
    };

    // The internal readers return false after setting m_error.
    bool value(int depth, Value& out);
    template <typename Props>
    bool properties(Props& into, int depth, const QString* first = nullptr);
    bool scalar(qsizetype& pos, Value& out);
    Amf3Decoder& amf3();
    bool u16(quint16& out);
    bool u32(quint32& out);
    bool utf8(qsizetype length, QString& out);
    bool name(qsizetype length, QString& out);
    void text(const char* p, qsizetype n, Value& out);
    // Room for the members of an object that starts with this (cached) name.
    size_t memberRoom(const QString& first) const
    {
        return qMin(m_cache.memberCount(first), size_t(m_limits.maxElements));
    }
    Q_ALWAYS_INLINE size_t memberRoom(const QString*& first);
    bool fail(ErrorCode code, QString message);

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    Limits m_limits;
    qsizetype m_values = 0;
    qsizetype m_claimed = 0; // input the open strict arrays' unread elements still need
    Error m_error;
    detail::SlotTable<Slot, 8> m_objects;
    detail::TextCache& m_cache = detail::TextCache::forThisThread();
    const Externals* m_externals = nullptr;
    std::optional<Amf3Decoder> m_amf3; // made on the first switch
};

// Appends AMF0 values to a byte array. Values AMF0 cannot carry (byte arrays, E4X XML,
// vectors, dictionaries) go behind the 0x11 switch as AMF3; with setAvmPlus(true) every value
// does, as AMF3-encoding peers expect. Reference tables live for one message; reset() starts
// the next. A write that fails leaves the array as it was; reset() before the next message.
class Amf0Encoder {
public:
    explicit Amf0Encoder(QByteArray& out, int maxDepth = Limits{}.maxDepth);
    ~Amf0Encoder();
    Amf0Encoder(const Amf0Encoder&) = delete;
    Amf0Encoder& operator=(const Amf0Encoder&) = delete;

    void reset();
    void setAvmPlus(bool on) { m_avmPlus = on; }
    bool avmPlus() const { return m_avmPlus; }
    void setExternals(const Externals* externals);

    Status write(const Value& value);

    void writeNumber(double v);
    void writeBool(bool v);
    void writeString(QStringView s); // a long string over 65535 bytes
    void writeNull();
    void writeUndefined();

    // Markerless pieces of RTMP messages.
    void writeU8(quint8 v);
    void writeU16(quint16 v);
    void writeU32(quint32 v);
    Status writeUtf8(QStringView s); // u16 length, UTF-8, no marker; refuses over 65535 bytes

private:
    // The internal writers return false after setting m_error.
    bool writeValue(const Value& value, int depth);
    bool writeContainer(const Value& value, int depth);
    bool writeOther(const Value& value, int depth);
    template <typename Props> bool writeProperties(const Props& props, int depth);
    bool scalar(const Value& value);
    // A short text's marker, length and whole buffer: the most shortScalar() writes.
    static constexpr qsizetype kShortScalarRoom = 3 + Value::ShortText::kCapacity;
    static char* shortScalar(char* p, const Value& value);
    bool writeAmf3(const Value& value, int depth);
    bool writeReference(const Node* node);
    bool fail(ErrorCode code, QString message);
    void string(QStringView s);
    bool key(QStringView s);

    detail::Sink m_sink;
    int m_maxDepth;
    bool m_avmPlus = false;
    const Externals* m_externals = nullptr;
    detail::RefTable m_objects;
    int m_objectCount = 0;
    Error m_error;
    std::unique_ptr<Amf3Encoder> m_amf3; // made on the first switch; shares m_sink
};

} // namespace zb::amf
