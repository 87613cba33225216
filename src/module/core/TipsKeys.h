#pragma once

#include <QString>

namespace lumo {

// The app's Android store id and the welcome banner's key for the next sign-in. The chat's
// tips own them (Tipser); the start-up and the sign-in sheet, below the chat, set them here.
struct TipsKeys {
    static QString& googlePlayID()
    {
        static QString s;
        return s;
    }
    static QString& helloMsgKey()
    {
        static QString s;
        return s;
    }
};

} // namespace lumo
