// A private-message log page as the log service sends it: zlib bytes of one text, or (first
// byte odd) the text itself. Each line is read and turned into a stored line.
#include "module/chat/dialogs/PrivLog.h"
#include "module/session/side/LogPage.h"

#include <cstdint>
#include <cstdlib>

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QStringList lines;
    if (data[0] & 1) {
        lines = QString::fromUtf8(rest).split(u'\n');
    } else {
        const logpage::Decoded page = logpage::decode(rest);
        if (!page.lines)
            return 0;
        lines = *page.lines;
    }
    const privlog::Page page = privlog::readPage(lines);
    if (int(page.lines.size()) + page.skipped != int(lines.size()))
        std::abort();
    for (const privlog::Line& line : page.lines) {
        // What was read is what the line holds: ten digits, the peer, one sign, the text.
        if (line.peer.isEmpty() || line.peer.contains(u'<') || line.peer.contains(u'>') ||
            line.time < 0 || line.time > 9999999999.0)
            std::abort();
        const MessageModelPtr m = privlog::toModel(line, QStringLiteral("me"));
        if (!m->isPrivate() || (m->fromId() != line.peer && m->toId() != line.peer))
            std::abort();
    }
    return 0;
}
