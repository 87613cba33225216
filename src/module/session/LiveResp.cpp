#include "module/session/LiveResp.h"

namespace lumo {

LiveResp::LiveResp() = default;

void LiveResp::checkBandwidth()
{
    ++m_starts;
    if (m_probe)
        m_probe();
}

} // namespace lumo
