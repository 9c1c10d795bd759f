// The program entry: the splash window, then the main window.
#include <csignal>

#include "frontend/Startup.h"

int main(int argc, char** argv) {
    // Past a file size limit a write then fails and the status line says so,
    // instead of the signal ending the game with its files cut.
    std::signal(SIGXFSZ, SIG_IGN);
    return tp::RunProgram(argc, argv);
}
