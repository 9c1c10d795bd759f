#include "frontend/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "platform/Platform.h"

namespace tp {

namespace {

constexpr char kPaletteFile[] = "/Tinplate.pal";

// Permission bits say little (a read-only mount, a root user): try it.
bool CanWriteIn(const QString& directory) {
    if (!QFileInfo(directory).isDir()) return false;
    QTemporaryFile probe(directory + "/.tinplate-XXXXXX");
    return probe.open();
}

}  // namespace

bool IsPortableCopy(const QString& programDirectory) {
    return QFileInfo::exists(programDirectory + kPaletteFile);
}

QString WritableDirectory(const QString& programDirectory, const QString& userDirectory) {
    // A writable bin folder alone (~/.local/bin after an install there) is
    // no reason to fill it with saves.
    if (IsPortableCopy(programDirectory) && CanWriteIn(programDirectory)) return programDirectory;
    QDir().mkpath(userDirectory);
    return userDirectory;
}

QString PaletteDirectory(const QString& programDirectory, const QString& installedDirectory) {
    if (IsPortableCopy(programDirectory)) return programDirectory;
    // A relocated installation: <prefix>/bin/tinplate beside <prefix>/share/tinplate-data.
    const QString relative = QDir::cleanPath(programDirectory + "/" TINPLATE_DATADIR_FROM_BINDIR);
    if (QFileInfo::exists(relative + kPaletteFile)) return relative;
    return installedDirectory;
}

void UseProgramDirectories() {
    const QString program = QCoreApplication::applicationDirPath();
    // The organisation name stays empty, so this is ~/.local/share/Tinplate.
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    SetProgramDirectory(WritableDirectory(program, userData).toStdString());
    SetResourceDirectory(PaletteDirectory(program, TINPLATE_INSTALL_DATADIR).toStdString());
}

QString DemoCartridge() {
    const QString demo = QString::fromStdString(ResourceDirectory()) + "/demo.nes";
    return QFileInfo(demo).isFile() ? demo : QString();
}

}  // namespace tp
