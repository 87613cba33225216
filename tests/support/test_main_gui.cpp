/*
 * Runs the GoogleTest cases under a QGuiApplication, whose constructor reads the platform variable
 * set just before.
 */
#include "test_main_common.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    zbPrepareTestEnvironment();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
