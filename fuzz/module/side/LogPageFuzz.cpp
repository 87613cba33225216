// A log page arrives from the log service as bytes: zlib around a 16-bit length and UTF-8 text.
// Whatever the bytes, the reader gives lines or an error; lines it gives come back the same
// from a page made of them.
#include "module/session/side/LogPage.h"

#include <cstdint>
#include <cstdlib>

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lumo::logpage;
    const Decoded d = decode(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (d.lines.has_value() != (d.error == Error::None))
        std::abort();
    if (!d.lines)
        return 0;
    const QByteArray text = d.lines->join(u'\n').toUtf8();
    if (text.size() > MAX_INFLATED - 2)
        std::abort();
    QByteArray raw;
    raw.append(char(text.size() >> 8)).append(char(text.size() & 0xFF)).append(text);
    const Decoded again = decode(qCompress(raw).mid(4));
    if (again.lines != d.lines)
        std::abort();
    return 0;
}
