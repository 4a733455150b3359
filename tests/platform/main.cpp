#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "platform/SingleInstance.h"

// The platform layer's notices arrive through the Qt event loop, so every test runs inside an application
// object without a display. Started as `test_platform --second-launch FOLDER ARGS...`, the program plays a
// later launch of the application instead: it hands ARGS to the instance in FOLDER and says by its exit
// status whether it did.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 3 && arguments[1] == QLatin1String("--second-launch")) {
        ov::SingleInstance instance(arguments[2].toStdString());
        const auto request = ov::LaunchRequest::parse(arguments.mid(3), QDir::currentPath());
        return instance.claim(request) == ov::SingleInstance::Role::HandedOver ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
