#pragma once

#include "module/screens/effects/RandomSource.h"

#include <memory>
#include <random>

#include <QList>

// Gives the listed numbers in turn, then repeats the last.
inline lumo::RandomSource scripted(QList<double> values)
{
    auto next = std::make_shared<qsizetype>(0);
    return [values = std::move(values), next] {
        const double v = values.value(*next, values.isEmpty() ? 0.0 : values.last());
        if (*next < values.size())
            ++*next;
        return v;
    };
}

// A seeded generator, for runs over many draws.
inline lumo::RandomSource seeded(unsigned seed)
{
    auto gen = std::make_shared<std::mt19937>(seed);
    return [gen] { return std::uniform_real_distribution<double>(0, 1)(*gen); };
}
