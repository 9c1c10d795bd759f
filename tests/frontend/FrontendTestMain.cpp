// The window tests need a QApplication; without a display they use Qt's
// offscreen platform (also when CMake lists the tests). Console sound plays
// into SDL's dummy device, which keeps time like a sound card and sounds
// nowhere.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
