#pragma once

#include <QCoreApplication>

namespace ov::test {

/// The one application object of the test program, for the event loop, networking and queued calls.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);  // lives for the whole test program
}

/// Put first among a fixture's members, so the application exists before any Qt object is made.
struct WithApplication {
    WithApplication() { ensureApplication(); }
};

}  // namespace ov::test
