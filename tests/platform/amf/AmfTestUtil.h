#pragma once

#include "platform/amf/Value.h"

#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include <QByteArray>
#include <QString>

namespace zb::amf::test {

// Bytes from spaced hex ("0a 0b 01").
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline std::string spaced(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

inline QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// One value with its exact wire form. decodeOnly rows are accepted input that encodes
// differently; encodeOnly rows are values that travel in another type.
struct WireCase {
    const char* name;
    const char* bytes;
    std::function<Value()> make;
    enum Direction { Both, DecodeOnly, EncodeOnly } direction = Both;
};

inline void PrintTo(const WireCase& c, std::ostream* os)
{
    *os << c.name;
}

inline std::string caseName(const char* name)
{
    return name;
}

inline double nan()
{
    return std::numeric_limits<double>::quiet_NaN();
}
inline double inf()
{
    return std::numeric_limits<double>::infinity();
}

} // namespace zb::amf::test
