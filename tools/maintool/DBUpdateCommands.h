#pragma once

// maintool's database-update and plug-in subcommands (see DBUpdateCommands.cpp).

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace tools
{
class TTool;
}

// False when Command is none of them; else Status is the exit status. Wrong
// command lines throw tools::TUsageError.
bool RunDBUpdateCommand(const tools::TTool& Tool, const QString& Command, const QStringList& Args, QTextStream& Out,
                        int& Status);
