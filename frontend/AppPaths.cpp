#include "frontend/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "platform/Platform.h"

namespace tp {

namespace {

// Permission bits say little (a read-only mount, a root user): try it.
bool CanWriteIn(const QString& directory) {
    if (!QFileInfo(directory).isDir()) return false;
    QTemporaryFile probe(directory + "/.tinplate-XXXXXX");
    return probe.open();
}

}  // namespace

QString WritableDirectory(const QString& programDirectory, const QString& fallback) {
    if (CanWriteIn(programDirectory)) return programDirectory;
    QDir().mkpath(fallback);
    return fallback;
}

QString PaletteDirectory(const QString& programDirectory, const QString& installedDirectory) {
    if (QFileInfo::exists(programDirectory + "/Tinplate.pal")) return programDirectory;
    // A relocated installation: <prefix>/bin/tinplate beside <prefix>/share/tinplate.
    const QString relative = QDir::cleanPath(programDirectory + "/../share/tinplate");
    if (QFileInfo::exists(relative + "/Tinplate.pal")) return relative;
    return installedDirectory;
}

void UseProgramDirectories() {
    const QString program = QCoreApplication::applicationDirPath();
    // The organisation name stays empty, so this is ~/.local/share/Tinplate.
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    SetProgramDirectory(WritableDirectory(program, userData).toStdString());
#ifdef TINPLATE_INSTALL_DATADIR
    const QString installed = TINPLATE_INSTALL_DATADIR;
#else
    const QString installed = program;
#endif
    SetResourceDirectory(PaletteDirectory(program, installed).toStdString());
}

}  // namespace tp
