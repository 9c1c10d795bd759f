// The program entry: the splash window, then the main window.
#include "frontend/Startup.h"

int main(int argc, char** argv) { return tp::RunProgram(argc, argv); }
