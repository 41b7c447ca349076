#pragma once

// maintool's program-update subcommands (see UpdateCommands.cpp).

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace tools
{
class TTool;
}

// False when Command is none of them; else Status is the exit status. Wrong
// command lines throw tools::TUsageError.
bool RunUpdateCommand(const tools::TTool& Tool, const QString& Command, const QStringList& Args, QTextStream& Out,
                      int& Status);
