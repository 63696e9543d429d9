#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Test discovery runs the binaries without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every run keeps the module's settings and staging files in a folder of its own (CTest runs
    // each test in its own process), never in the build's program folder.
    QTemporaryDir workstation;
    if (!workstation.isValid())
        return 2;
    qputenv("KORVANE_WORKSTATION_DIR", QFile::encodeName(workstation.path()));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
