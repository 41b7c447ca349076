/*
 * Runs GUI tests; the environment is set before QApplication reads its platform from it.
 */
#include "testsupport/TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::SetUpIsolatedEnvironment();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
