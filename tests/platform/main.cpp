#include <gtest/gtest.h>

#include <QCoreApplication>

// The platform layer's notices arrive through the Qt event loop, so every test runs inside an application
// object without a display.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
