// A drawing relayed from another client arrives as AMF: the list of points and the canvas side
// it was drawn on. Input: one flag byte (bit 0 AMF3), then an array [points, canvas side].
#include "FuzzApp.h"
#include "module/channels/PeerDrawing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <QVariantList>

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ensureFuzzApp();
    const std::optional<QVariant> value = decodeOne(
        QByteArrayView(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)), data[0] & 1);
    if (!value || value->typeId() != QMetaType::QVariantList)
        return 0;
    const QVariantList args = value->toList();
    QString error;
    const auto points = PeerDrawing::decode(args.value(0), args.value(1), &error);
    if (!points) {
        if (error.isEmpty())
            std::abort(); // every refusal says why
        return 0;
    }
    if (points->size() % 2 || points->size() > PeerDrawing::MAX_ENTRIES)
        std::abort();
    QVariantList again;
    for (qsizetype i = 0; i < points->size(); i += 2) {
        const double x = points->at(i), y = points->at(i + 1);
        const bool separator = x == PeerDrawing::SEPARATOR && y == PeerDrawing::SEPARATOR;
        for (const double v : {x, y})
            if (!separator &&
                (v != std::trunc(v) || v < PeerDrawing::LOWEST || v > PeerDrawing::HIGHEST))
                std::abort();
        again << x << y;
    }
    // On the 320 canvas already: reading it again changes nothing.
    const auto same = PeerDrawing::decode(again, PeerDrawing::CANVAS_SIZE);
    if (!same || *same != *points)
        std::abort();
    return 0;
}
