#pragma once

#include "returns/convert/Konvert.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace returns
{

// Int32 fields of a record and the fields they feed (as SetInts and
// SetIntRun write them), with their codes made once, on page instance 0: a
// write puts the four digits of its page instance in. The fillers write the
// same fields for every record of every person; a filler keeps its runs in
// statics.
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
        if (page < 0 || page > 9999 || m_codes.empty()) [[unlikely]] {
            for (const TIntField& f : m_fields)
                SetInt(list, CodeText(f.sheet, page, f.group, f.row, f.column), r.Int32(f.offset));
            return;
        }
        const quint64 instance = Instance(page);
        for (const TCode& c : m_codes) {
            const qint32 value = r.Int32(c.offset);
            if (value == 0) continue; // SetInt writes no zero
            char16_t code[CodeSize];
            std::memcpy(code, c.text, sizeof code);
            std::memcpy(code + 2, &instance, sizeof instance);
            SetInt(list, QStringView(code, CodeSize), value);
        }
    }
    // The characters 3 to 6 of a code on page instance page (0 to 9999), as
    // they stand in memory.
    static quint64 Instance(int page)
    {
        const TCodeText probe(QLatin1Char('0'), page, QLatin1Char('0'), 0, QLatin1Char('0'));
        quint64 instance;
        std::memcpy(&instance, probe.View().utf16() + 2, sizeof instance);
        return instance;
    }

private:
    static constexpr int CodeSize = 13;
    struct TCode
    {
        char16_t text[CodeSize];
        int offset;
    };
    void makeCodes()
    {
        for (const TIntField& f : m_fields) {
            const TCodeText c = CodeText(f.sheet, 0, f.group, f.row, f.column);
            // A row past four digits makes a longer code: the run is then
            // written field by field.
            if (c.View().size() != CodeSize) {
                m_codes.clear();
                return;
            }
            TCode code;
            std::copy_n(c.View().utf16(), CodeSize, code.text);
            code.offset = f.offset;
            m_codes.push_back(code);
        }
    }

    std::vector<TIntField> m_fields;
    std::vector<TCode> m_codes; // empty: field by field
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
