/*
 * Takes the program from its command line to the event loop and returns the loop's exit status.
 * RunProgram sets up the application, handles the options, then builds settings, main window and
 * splash, each using the one before. RomFromArguments parses the arguments a second time, just for
 * the game's path.
 */
#include "frontend/Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include "frontend/AppPaths.h"
#include "frontend/Artwork.h"
#include "frontend/EndSignals.h"
#include "frontend/ProgramInfo.h"
#include "frontend/Settings.h"
#include "frontend/MainWindow.h"
#include "frontend/SplashScreen.h"

namespace tp {

namespace {

// Shared by both parsers, so that they know the same options.
void Describe(QCommandLineParser& parser) {
    parser.setApplicationDescription("Tinplate, an NES emulator.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("ROM.nes", "A cartridge to start with.", "[ROM.nes]");
}

}  // namespace

QString RomFromArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    Describe(parser);
    // Unlike process, parse neither prints nor exits on a bad option. The first argument counts as
    // the program's name and is skipped.
    parser.parse(arguments);
    const QStringList positional = parser.positionalArguments();
    return positional.isEmpty() ? QString() : QFileInfo(positional.first()).absoluteFilePath();
}

int RunProgram(int argc, char** argv) {
    QApplication application(argc, argv);
    // Name and version are set before the parser runs, as --version prints them.
    QApplication::setApplicationName("Tinplate");
    QApplication::setApplicationVersion(kProgramVersion);
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setDesktopFileName("tinplate");

    QCommandLineParser parser;
    Describe(parser);
    parser.process(application);  // --help and --version end here
    const QString rom = RomFromArguments(application.arguments());

    UseProgramDirectories();
    // Locals are destroyed in reverse order, so the splash goes before the window it refers to,
    // and the window before the settings.
    Settings settings;
    MainWindow window(settings);
    CloseOnEndSignals(&window);
    SplashScreen splash(window, rom);
    splash.show();
    const int status = application.exec();
    StopClosingOnEndSignals();
    return status;
}

}  // namespace tp
