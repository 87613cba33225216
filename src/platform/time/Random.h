#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace zb::time {

// The random source behind every jittered delay and random choice; replaceable by tests.
class Random {
public:
    virtual ~Random() = default;
    // Uniform in [0, 1).
    virtual double uniform() = 0;
    // Uniform in [0, bound); bound > 0.
    virtual quint32 bounded(quint32 bound) = 0;
    // Unpredictable bytes for ids and boundaries.
    virtual QByteArray bytes(int count) = 0;
};

Random& random();
// Installs a source (not owned); nullptr restores the system source.
void setRandom(Random* source);

} // namespace zb::time
