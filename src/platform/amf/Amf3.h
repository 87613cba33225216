#pragma once

#include "platform/amf/RefTable_p.h"
#include "platform/amf/Result.h"
#include "platform/amf/Sink_p.h"
#include "platform/amf/TextCache_p.h"
#include "platform/amf/Value.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

namespace zb::amf {

class Amf3Decoder;
class Amf3Encoder;

// Codecs for externalizable classes, by class name. An externalizable object whose class has
// no reader here is refused: its bytes have no length, so nothing after it could be read.
class Externals {
public:
    // Reads the object's body at the decoder's cursor into the object (class name already set).
    using Reader = std::function<Status(Amf3Decoder&, Object&)>;
    // Writes the object's body; the traits are already written.
    using Writer = std::function<Status(Amf3Encoder&, const Object&)>;

    void add(const QString& className, Reader reader, Writer writer);
    const Reader* reader(QStringView className) const;
    const Writer* writer(QStringView className) const;

private:
    struct Entry {
        QString className;
        Reader reader;
        Writer writer;
    };
    std::vector<Entry> m_entries;
};

// Reads AMF3 values from bytes the caller keeps alive. The three reference tables live as long
// as the decoder, so one decoder reads one message; reset() starts the next.
class Amf3Decoder {
public:
    explicit Amf3Decoder(QByteArrayView data = {}, const Limits& limits = {});

    void reset(QByteArrayView data);
    void setLimits(const Limits& limits) { m_limits = limits; }
    void setExternals(const Externals* externals) { m_externals = externals; }

    Result<Value> read();

    // Pieces for externalizable readers.
    Result<quint8> readU8();
    Result<quint32> readU32();
    Result<double> readDouble();
    Result<quint32> readU29();
    Result<QString> readString(); // U29 length or string reference, no marker
    Result<QByteArray> readBytes(qsizetype count);

    qsizetype position() const { return m_pos; }
    void setPosition(qsizetype pos) { m_pos = qBound<qsizetype>(0, pos, m_data.size()); }
    qsizetype remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }

private:
    friend class Amf0Decoder;
    struct TraitsInfo {
        QString className;
        std::vector<QString> sealed;
        bool dynamic = false;
        bool externalizable = false;
    };
    struct ObjectSlot {
        Value value;
        bool open = false; // still being read: a reference to it closes a cycle
    };

    // The internal readers return false after setting m_error.
    bool value(int depth, Value& out);
    bool marked(quint8 marker, int depth, Value& out);
    bool u29(quint32& out);
    bool string(QString& out);
    bool utf8(qsizetype length, QString& out);
    bool date(Value& out);
    bool text(bool document, Value& out);
    bool byteArray(Value& out);
    bool array(int depth, Value& out);
    bool object(int depth, Value& out);
    // The shared head of vectors and dictionaries: a reference (resolved into `out`), or the
    // inline count and the flag byte (fixed length, weak keys).
    bool readHead(Value& out, bool& referenced, quint32& count, bool& flag, const char* what);
    bool numberVector(quint8 marker, Value& out);
    bool objectVector(int depth, Value& out);
    bool dictionary(int depth, Value& out);
    bool reference(quint32 index, Value& out);
    // A declared count against the limit and against the input the open containers leave.
    bool checkCount(quint64 count, qsizetype minBytesEach);
    bool fail(ErrorCode code, QString message);

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    Limits m_limits;
    const Externals* m_externals = nullptr;
    qsizetype m_values = 0;
    qsizetype m_claimed = 0; // input the open containers' unread elements still need
    int m_depthBase = 0;     // depth of the externalizable object whose reader is running
    Error m_error;
    std::vector<QString> m_strings;
    std::vector<ObjectSlot> m_objects;
    std::vector<TraitsInfo> m_traits;
    detail::TextCache& m_cache = detail::TextCache::forThisThread();
};

// Appends AMF3 values to a byte array. Reference tables live as long as the encoder (one
// message); reset() starts the next. A write that fails leaves the array as it was, but the
// tables may already count what it began: reset() before writing the next message.
class Amf3Encoder {
public:
    explicit Amf3Encoder(QByteArray& out, int maxDepth = Limits{}.maxDepth);

    void reset();
    void setExternals(const Externals* externals) { m_externals = externals; }

    Status write(const Value& value);

    // Pieces for externalizable writers.
    void writeU8(quint8 v);
    void writeU32(quint32 v);
    void writeDouble(double v);
    void writeU29(quint32 v); // v < 2^29
    // With the string table, no marker; refuses a text of 2^28 UTF-8 bytes or more.
    Status writeString(const QString& s);
    void writeBytes(QByteArrayView bytes);

private:
    friend class Amf0Encoder;
    // Writes through another encoder's cursor (the AMF0 encoder's, behind its 0x11 switch).
    Amf3Encoder(detail::Sink& sink, int maxDepth);

    struct TraitsKey {
        QString className;
        std::vector<QString> sealed;
        bool dynamic = false;
        bool externalizable = false;
    };

    Status writeValue(const Value& value, int depth);
    bool writeObjectRef(const Value& value);
    Status writeHead(char marker, const Value& value, size_t count, bool flag, bool& referenced);
    template <typename Vector>
    Status writeNumbers(char marker, const Value& value, const Vector& vector);
    Status writeObject(const Object& object, int depth);
    Status writeArray(const Array& array, int depth);
    Status writeTraits(const Object& object);
    void u29(quint32 v);
    // Writes nothing and answers false for a text whose length does not fit a U29.
    bool string(const QString& s);
    static Error textTooLong(const QString& s);
    void inlineText(QStringView s, qsizetype length);

    std::optional<detail::Sink> m_ownSink;
    detail::Sink& m_sink;
    int m_maxDepth;
    const Externals* m_externals = nullptr;
    QHash<QString, int> m_strings;
    detail::RefTable m_objects;
    int m_objectCount = 0; // dates, XML and byte arrays take a slot too
    std::vector<TraitsKey> m_traits;
    std::unordered_multimap<size_t, int> m_traitsByHash;
};

} // namespace zb::amf
