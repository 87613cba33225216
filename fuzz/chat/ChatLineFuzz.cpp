// A chat line arrives as an AMF object from the server: alone ("privateMsg"), in an envelope
// (`message`) or in a history array. First byte: bit 0 AMF3.
#include "FuzzApp.h"
#include "module/chat/line/MessageModel.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <QVariantList>
#include <QVariantMap>

using namespace lumo;

namespace {

void checkLine(const QVariant& value)
{
    const MessageModelPtr m = MessageModel::fromAMF(value);
    if (!std::isnan(m->timestamp()))
        std::abort();
    const QVariantMap wire = m->toAMF();
    if (!wire.contains(QStringLiteral("from")))
        std::abort();
    // What we write reads back as the same record.
    if (MessageModel::fromAMF(wire)->toAMF() != wire)
        std::abort();
    if (!m->getDateString(0).endsWith(QStringLiteral("\r\n")))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ensureFuzzApp();
    const std::optional<QVariant> value = decodeOne(
        QByteArrayView(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)), data[0] & 1);
    if (!value)
        return 0;
    checkLine(*value);
    if (value->typeId() == QMetaType::QVariantMap)
        checkLine(value->toMap().value(QStringLiteral("lastMsg")));
    if (value->typeId() == QMetaType::QVariantList)
        for (const QVariant& entry : value->toList())
            checkLine(entry);
    return 0;
}
