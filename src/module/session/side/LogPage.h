#pragma once

#include <optional>

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace lumo::logpage {

// A page is zlib data holding one text: a 16-bit big-endian length, then that many bytes of
// UTF-8, the lines split on "\n". The inflated size can therefore never exceed this.
constexpr qsizetype MAX_INFLATED = 2 + 0xFFFF;

enum class Error {
    None,
    NotZlib,        // no zlib header, a broken stream, or bytes after its end
    Truncated,      // the stream ends before its end marker
    TooLarge,       // inflates beyond MAX_INFLATED
    LengthMismatch, // the declared length is not the length of the text that follows
    BadText,        // the text is not UTF-8
};

struct Decoded {
    std::optional<QStringList> lines;
    Error error = Error::None;
};

Decoded decode(QByteArrayView compressed);
QString describe(Error error);

} // namespace lumo::logpage
