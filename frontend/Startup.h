// The program from its entry to the running event loop.
#pragma once

#include <QString>
#include <QStringList>

namespace tp {

// The game named on the command line ("tinplate [ROM.nes]"), made absolute;
// empty without one.
QString RomFromArguments(const QStringList& arguments);

int RunProgram(int argc, char** argv);

}  // namespace tp
