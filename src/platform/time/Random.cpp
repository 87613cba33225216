/*
 * Draws random numbers from Qt's generators unless another source is installed: global() serves
 * the numeric draws, while bytes() reads the operating system's generator.
 */
#include "Random.h"

#include <QRandomGenerator>

namespace zb::time {

namespace {
class SystemRandom final : public Random {
public:
    double uniform() override { return QRandomGenerator::global()->generateDouble(); }
    quint32 bounded(quint32 bound) override { return QRandomGenerator::global()->bounded(bound); }
    QByteArray bytes(int count) override
    {
        QByteArray out(count, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(out.data()), count / 4);
        // fillRange writes whole 32-bit words, so this fills the remainder: for count 10, two
        // words cover bytes 0 to 7 and the loop writes 8 and 9.
        for (int i = count / 4 * 4; i < count; ++i)
            out[i] = char(QRandomGenerator::system()->bounded(256));
        return out;
    }
};
SystemRandom g_system;
Random* g_random = nullptr;
} // namespace

Random& random()
{
    return g_random ? *g_random : g_system;
}
void setRandom(Random* source)
{
    g_random = source;
}

} // namespace zb::time
