#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the companion socket needs Qt's event machinery
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
