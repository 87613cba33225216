#pragma once

#include <QString>

namespace lumo {

// The app's store id ("air." + application id), set at start. The chat tips bring the rest.
class Tipser {
public:
    static QString googlePlayID() { return id(); }
    static void setGooglePlayID(const QString& v) { id() = v; }

private:
    static QString& id()
    {
        static QString s;
        return s;
    }
};

} // namespace lumo
