#pragma once

#include <cstdlib>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Qt warns when XDG_RUNTIME_DIR is missing; give each test process a private one.
inline void zbPrepareTestEnvironment()
{
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        static QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
