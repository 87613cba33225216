#pragma once

#include <QString>

namespace lumo {

// The app's store id ("air." + application id), set at start, and the key of the welcome
// banner the next successful sign-in shows. The chat tips bring the rest.
class Tipser {
public:
    static QString googlePlayID() { return id(); }
    static void setGooglePlayID(const QString& v) { id() = v; }
    static QString helloMsgKey() { return helloKey(); }
    static void setHelloMsgKey(const QString& key) { helloKey() = key; }

private:
    static QString& id()
    {
        static QString s;
        return s;
    }
    static QString& helloKey()
    {
        static QString s;
        return s;
    }
};

} // namespace lumo
