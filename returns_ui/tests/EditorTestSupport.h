#pragma once

// Shared by the sheet-editor tests: scripted answers to the questions and the
// cell bound to a field code.

#include "library/CommonMessages.h"
#include "library/MessageUnit.h"
#include "output/SpreadSheet.h"
#include "returns/LocalTypes.h"
#include "returns_ui/MezokodKereses.h"

#include <QPoint>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

struct TSinkScope
{
    library::TScriptedMessageSink sink;
    TSinkScope() { library::SetMessageSink(&sink); }
    ~TSinkScope() { library::SetMessageSink(nullptr); }
};

// A person sheet of one field list.
inline void addPerson(returns::TDokumentumok& docs, const QString& name, const QString& taxId,
                      const QStringList& lines)
{
    returns::TDokumentum person;
    person.Add(platform::TStringList(lines));
    person.SetName(name);
    person.SetTaxId(taxId);
    docs.Add(person);
}

// Column and row of the cell bound to code, (-1, -1) when none is.
inline QPoint findCode(const output::TSpreadSheet& grid, const QString& code)
{
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            if (grid.GetCell(c, r).FieldCode == code) return QPoint(c, r);
    return QPoint(-1, -1);
}

// What the field-code search was opened with by trigger; Shown is false when
// no search window came up.
struct TSearchSeen
{
    bool Shown = false;
    int Kind = 0;
    int Which = 0;
    const returns::TDokumentum* Document = nullptr;
};

inline TSearchSeen fieldCodeSearchOf(const std::function<void()>& trigger)
{
    TSearchSeen seen;
    QTimer::singleShot(0, [&seen] {
        if (returns_ui::TMezokodKeresesForm* form = returns_ui::MezokodKeresesForm) {
            seen = {form->isVisible(), form->Kind, form->Which, form->Document};
            form->reject();
        }
    });
    trigger();
    return seen;
}

// The zero-surcharge question of a main-sheet editor's store over returns
// made of lines: whether it is asked, its text, the editor's result; check
// looks at each opened editor first.
struct TSurchargeCase
{
    const char* name;
    QStringList lines;
    bool asked;
    int answer;
    int result;
};

template <class TDlg>
void expectSurchargeQuestions(TSinkScope& s, const std::vector<TSurchargeCase>& cases,
                              const std::function<std::unique_ptr<returns::TDokumentumok>(const QStringList&)>& make,
                              const std::function<void(TDlg&)>& check = {})
{
    for (const TSurchargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto docs = make(c.lines);
        TDlg dlg(nullptr, *docs, QString());
        if (check) check(dlg);
        s.sink.ClearShown();
        if (c.asked) s.sink.AddNextAnswer(c.answer);
        dlg.AC_StoreExecute();
        ASSERT_EQ(s.sink.Shown().size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(s.sink.Shown().back().Request.PlainText(),
                      QStringLiteral("Az önellenőrzési pótlék összegénél nulla szerepel! Kívánja módosítani ezt az "
                                     "értéket?"));
        }
        EXPECT_EQ(dlg.result(), c.result);
        if (c.result == 0) {
            s.sink.AddNextAnswer(library::IDYES);
            dlg.AC_ExitExecute();
        }
    }
}
