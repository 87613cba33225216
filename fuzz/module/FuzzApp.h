#pragma once

#include "platform/amf/Amf0.h"
#include "platform/amf/Amf3.h"

#include <optional>

#include <QByteArrayView>
#include <QCoreApplication>
#include <QVariant>

// Parts of the module read the process arguments; one application object for the whole run.
inline void ensureFuzzApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// One AMF0 or AMF3 value read into QVariant as the session reads what the server sends; none
// when the bytes do not decode.
inline std::optional<QVariant> decodeOne(QByteArrayView bytes, bool amf3)
{
    zb::amf::Limits limits;
    limits.maxDepth = 16;
    limits.maxElements = 4096;
    if (amf3) {
        zb::amf::Amf3Decoder d(bytes, limits);
        auto v = d.read();
        return v ? std::optional<QVariant>(v->toVariant()) : std::nullopt;
    }
    zb::amf::Amf0Decoder d(bytes, limits);
    auto v = d.read();
    return v ? std::optional<QVariant>(v->toVariant()) : std::nullopt;
}
