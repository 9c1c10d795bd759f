// An install into a fresh prefix, as the README's `cmake --install build
// --prefix ...` does it: the desktop entry starts the installed program by
// its full path, whatever the prefix is called, and the installed layout
// reads its data from share/tinplate-data and writes to the per-user folder.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "frontend/AppPaths.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

QString ShellQuoted(const std::string& text) {
    return "'" + QString::fromStdString(text).replace("'", "'\\''") + "'";
}

// The Exec key's arguments as a desktop reads them: the string escapes
// first, then the words, double quotes holding blanks and \" \` \$ \\.
QStringList ExecArguments(QString value) {
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const QChar next = value[++i];
        unescaped += next == 's' ? QChar(' ') : next == 'n' ? QChar('\n') : next == 't' ? QChar('\t') : next;
    }
    QStringList words;
    QString word;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted && c == '\\' && i + 1 < unescaped.size()) {
            word += unescaped[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !word.isEmpty()) words << word;
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.isEmpty()) words << word;
    return words;
}

TEST(Installation, TheDesktopEntryStartsTheInstalledProgramWhereverItWent) {
    for (const char* name : {"prefix", "my games $HOME \"x\""}) {
        SCOPED_TRACE(name);
        TempDir root, user;
        const std::string prefix = root.File(name);
        std::string output;
        ASSERT_EQ(RunCommand(ShellQuoted(TP_CMAKE_COMMAND).toStdString() + " --install " + ShellQuoted(TP_BUILD_DIR).toStdString() + " --prefix " +
                                 ShellQuoted(prefix).toStdString(),
                             &output),
                  0)
            << output;

        QFile entry(QString::fromStdString(prefix + "/share/applications/tinplate.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
        const QStringList execLines = lines.filter(QRegularExpression("^Exec="));
        ASSERT_EQ(execLines.size(), 1) << lines.join('\n').toStdString();
        const QString program = QString::fromStdString(prefix + "/bin/tinplate");
        EXPECT_EQ(ExecArguments(execLines[0].mid(5)), (QStringList{program, "%f"})) << execLines[0].toStdString();
        ASSERT_TRUE(QFileInfo(program).isExecutable());

        QProcess run;
        run.start(program, {"--version"});
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 0);
        EXPECT_TRUE(run.readAllStandardOutput().contains("Tinplate 1.4"));

        // The bin folder is writable, but holds no palette: an installed copy.
        const QString bin = QFileInfo(program).path();
        const QString data = QString::fromStdString(prefix + "/share/tinplate-data");
        EXPECT_FALSE(IsPortableCopy(bin));
        EXPECT_EQ(PaletteDirectory(bin, "/nonexistent"), data);
        EXPECT_TRUE(QFileInfo(data + "/demo.nes").isFile());
        const QString userData = QString::fromStdString(user.File("Tinplate"));
        EXPECT_EQ(WritableDirectory(bin, userData), userData);
    }
}

}  // namespace
}  // namespace tp::test
