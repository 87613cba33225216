#pragma once

#include <functional>

#include <QString>

namespace lumo {

// One button of a top banner: its label and what it does (nothing: the button only closes).
class ButtonModel {
public:
    ButtonModel(QString label, std::function<void()> callback)
        : label(std::move(label)), callback(std::move(callback))
    {
    }

    QString label;
    std::function<void()> callback;
};

} // namespace lumo
