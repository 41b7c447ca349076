#pragma once

#include "returns/convert/Konvert.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace returns
{

// A field code of 13 characters ("0", sheet, page instance, group, row,
// column, "A") made once on page instance 0: On writes it on any page
// instance 0 to 9999, its four digits put in. The fillers write the same
// fields for every record of every person; their codes are made so once.
class TPagedCode
{
public:
    static constexpr int Size = 13;

    // Makes code's text, a code on page instance 0; false, with nothing made,
    // for a code of another length (a row past four digits).
    bool Make(QStringView code)
    {
        if (code.size() != Size) return false;
        std::copy_n(code.utf16(), Size, m_text);
        return true;
    }
    // The characters 3 to 6 of the codes of page instance page (0 to 9999)
    // as one number, as they stand in memory.
    static quint64 Instance(int page)
    {
        return InstanceOf(TCodeText(QLatin1Char('0'), page, QLatin1Char('0'), 0, QLatin1Char('0')));
    }
    // The same read from a code of 13 characters.
    static quint64 InstanceOf(QStringView code)
    {
        quint64 instance;
        std::memcpy(&instance, code.utf16() + 2, sizeof instance);
        return instance;
    }
    // The code on the page instance whose digits (see Instance) are
    // instance, written into text.
    QStringView On(quint64 instance, char16_t (&text)[Size]) const
    {
        std::memcpy(text, m_text, sizeof text);
        std::memcpy(text + 2, &instance, sizeof instance);
        return QStringView(text, Size);
    }

private:
    char16_t m_text[Size];
};

// Int32 fields of a record and the fields they feed (as SetInts and
// SetIntRun write them), with their codes made once (see TPagedCode). A
// filler keeps its runs in statics.
class TIntFieldRun
{
public:
    explicit TIntFieldRun(std::initializer_list<TIntField> fields) : m_fields(fields) { makeCodes(); }
    // count Int32 fields from offset on, 4 bytes apart, into the rows firstRow
    // upwards of one column (see SetIntRun).
    TIntFieldRun(int offset, int count, char sheet, char group, int firstRow, char column)
    {
        m_fields.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int k = 0; k < count; ++k)
            m_fields.push_back({offset + 4 * k, sheet, group, firstRow + k, column});
        makeCodes();
    }

    // SetInt of each field on page instance page, in the run's order.
    void Set(const TExportRecord& r, TFieldList& list, int page) const
    {
        SetIf(r, list, page, [](const TIntField&) { return true; });
    }
    // The same of the fields keep(field) takes.
    template <class TKeep> void SetIf(const TExportRecord& r, TFieldList& list, int page, TKeep keep) const
    {
        if (page < 0 || page > 9999 || m_codes.empty()) [[unlikely]] {
            for (const TIntField& f : m_fields)
                if (keep(f)) SetInt(list, CodeText(f.sheet, page, f.group, f.row, f.column), r.Int32(f.offset));
            return;
        }
        const quint64 instance = TPagedCode::Instance(page);
        const TIntField* field = m_fields.data();
        for (const TCode& c : m_codes) {
            if (!keep(*field++)) continue;
            const qint32 value = r.Int32(c.offset);
            if (value == 0) continue; // SetInt writes no zero
            char16_t code[TPagedCode::Size];
            SetInt(list, c.code.On(instance, code), value);
        }
    }
    int Count() const { return int(m_fields.size()); }

private:
    struct TCode
    {
        TPagedCode code;
        int offset;
    };
    void makeCodes()
    {
        m_codes.resize(m_fields.size());
        for (size_t k = 0; k < m_fields.size(); ++k) {
            const TIntField& f = m_fields[k];
            // A row past four digits makes a longer code: the run is then
            // written field by field.
            if (!m_codes[k].code.Make(CodeText(f.sheet, 0, f.group, f.row, f.column))) {
                m_codes.clear();
                return;
            }
            m_codes[k].offset = f.offset;
        }
    }

    std::vector<TIntField> m_fields;
    std::vector<TCode> m_codes; // a field's at its index; empty: field by field
};

// The runs of a filler that writes the same rows shifted by sheet and row
// shift (one layout serving several sheets and forms): make(sheet, shift)
// makes each, those of the keys given once, any other for the call.
class TShiftedIntFieldRuns
{
public:
    using TMake = TIntFieldRun (*)(char sheet, int shift);
    struct TKey
    {
        char sheet;
        int shift;
    };
    TShiftedIntFieldRuns(TMake make, std::initializer_list<TKey> keys) : m_make(make)
    {
        m_runs.reserve(keys.size());
        for (const TKey& k : keys)
            m_runs.push_back({k, make(k.sheet, k.shift)});
    }
    void Set(const TExportRecord& r, TFieldList& list, int page, char sheet, int shift) const
    {
        for (const TEntry& e : m_runs)
            if (e.key.sheet == sheet && e.key.shift == shift) {
                e.run.Set(r, list, page);
                return;
            }
        m_make(sheet, shift).Set(r, list, page);
    }

private:
    struct TEntry
    {
        TKey key;
        TIntFieldRun run;
    };
    TMake m_make;
    std::vector<TEntry> m_runs;
};

} // namespace returns
