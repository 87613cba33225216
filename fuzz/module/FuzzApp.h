#pragma once

#include <QCoreApplication>

// Parts of the module read the process arguments; one application object for the whole run.
inline void ensureFuzzApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
