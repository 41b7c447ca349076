#pragma once

// The baseline of the summary benchmarks: one walk over every field line of
// every person sheet (name split off, value read as a number).

#include "returns/LocalTypes.h"

inline qint64 WalkFieldLines(const returns::TDokumentumok& docs)
{
    qint64 sum = 0;
    for (int p = 0; p < docs.Count(); ++p) {
        const returns::TStringList& s = *docs.Items(p)->Items(0);
        for (int i = 0; i < s.Count(); ++i) {
            const QString line = s.Strings(i);
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            sum += returns::ValueToInt(line.mid(eq + 1)) + line.left(eq).size();
        }
    }
    return sum;
}
