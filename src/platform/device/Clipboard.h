#pragma once

#include <QString>

namespace zb::device {

// The system clipboard.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void clear() = 0;
    virtual void setText(const QString& text) = 0;
};

Clipboard& clipboard();
// Installs a clipboard (not owned); nullptr restores the platform's.
void setClipboard(Clipboard* c);

} // namespace zb::device
