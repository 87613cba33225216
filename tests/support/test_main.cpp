/*
 * Prepares the environment, then runs the linked GoogleTest cases under a QCoreApplication.
 */
#include "test_main_common.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    zbPrepareTestEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
