/*
 * Creates the QApplication on the first call; later calls find it and return at once.
 */
#include "Application.h"

#include <QApplication>

namespace tp::test {

void EnsureApplication() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps using argc and argv, so they are static.
    static int argc = 1;
    static char name[] = "test_frontend";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setApplicationName("Tinplate");
}

}  // namespace tp::test
