#pragma once

// The person-sheet routines that the converters run on their working list
// before the sheet is made of it, checked against the same routines on a
// sheet.

#include "platform/StringList.h"
#include "returns/convert/FieldList.h"

#include <QStringList>

#include <gtest/gtest.h>

// sheetRoutine on sheet, and listRoutine on a working list of the same lines
// (a line's name before its first "="), finish then on the sheet made of the
// list: both give the same lines, which are answered.
template <class TSheetRoutine, class TListRoutine, class TFinish>
QStringList SameOnSheetAndWorkingList(platform::TStringList sheet, TSheetRoutine sheetRoutine,
                                      TListRoutine listRoutine, TFinish finish)
{
    returns::TFieldList list;
    for (const QString& line : sheet.ToQStringList()) {
        const qsizetype at = line.indexOf(QLatin1Char('='));
        list.SetValues(line.left(at), line.mid(at + 1));
    }
    sheetRoutine(sheet);
    listRoutine(list);
    platform::TStringList fromList;
    list.AssignTo(fromList);
    finish(fromList);
    EXPECT_EQ(fromList.ToQStringList(), sheet.ToQStringList());
    return sheet.ToQStringList();
}
