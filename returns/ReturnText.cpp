#include "returns/ReturnText.h"

#include "platform/Exceptions.h"

#include <QRegularExpression>

namespace returns
{

namespace
{

bool parseDate(const QString& text, TDateTime& date)
{
    static const QRegularExpression eightDigits(QStringLiteral("^\\d{8}$"));
    if (!eightDigits.match(text).hasMatch()) return false;
    try {
        date = YMDToDate(text);
    } catch (const platform::EConvertError&) {
        return false;
    }
    return true;
}

void appendSheet(QString& out, const TDokumentum& document)
{
    if (const TStringList* sheet = document.Items(0))
        for (int i = 0; i < sheet->Count(); ++i)
            out += sheet->Strings(i) + QLatin1Char('\n');
}

} // namespace

bool ParseReturnText(const QString& text, TDokumentumok& docs, TCegRecord& company, QString* error)
{
    docs.Clear();
    company = TCegRecord();
    docs.SetCorrectionSerial(-1);
    TDateTime from = 0, to = 0;
    TStringList* sheet = nullptr;

    auto fail = [error](int line, const QString& message) {
        if (error) *error = QStringLiteral("line %1: %2").arg(line).arg(message);
        return false;
    };

    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const int lineNo = n + 1;
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString word = space < 0 ? line : line.left(space);
        const QString rest = space < 0 ? QString() : line.mid(space + 1);

        if (word == QLatin1String("kind") || word == QLatin1String("correction")) {
            bool ok = false;
            const int value = rest.trimmed().toInt(&ok);
            if (!ok) return fail(lineNo, QStringLiteral("\"%1\" needs a whole number").arg(word));
            if (word == QLatin1String("kind")) {
                if (value < 1 || value > MaxReturnKind)
                    return fail(
                        lineNo,
                        QStringLiteral("return kind %1 is not 1 to %2").arg(value).arg(MaxReturnKind));
                docs.SetKind(static_cast<TReturnKind>(value));
                docs.Main()->SetKind(static_cast<TReturnKind>(value));
            } else {
                if (value < -1)
                    return fail(lineNo, QStringLiteral("correction serial %1 is below -1").arg(value));
                docs.SetCorrectionSerial(value);
            }
        } else if (word == QLatin1String("company")) {
            docs.SetCompanyName(rest);
            docs.Main()->SetName(rest);
            company.Name = rest;
        } else if (word == QLatin1String("taxnumber")) {
            docs.SetTaxNumber(rest);
            docs.Main()->SetTaxId(rest);
            company.TaxNumber = rest;
        } else if (word == QLatin1String("result")) {
            // The converter's answer that "returnstool convert" prints last.
        } else if (word == QLatin1String("companytaxid")) {
            company.TaxId = rest;
        } else if (word == QLatin1String("from") || word == QLatin1String("to")) {
            TDateTime date = 0;
            if (!parseDate(rest.trimmed(), date))
                return fail(lineNo, QStringLiteral("\"%1\" needs a date as YYYYMMDD").arg(word));
            (word == QLatin1String("from") ? from : to) = date;
        } else if (line == QLatin1String("main")) {
            if (docs.Main()->Count() > 0) return fail(lineNo, QStringLiteral("a second main sheet"));
            sheet = docs.Main()->Add(TStringList());
        } else if (word == QLatin1String("person")) {
            QStringList parts = rest.split(QLatin1Char(';'));
            bool marked = false;
            if (parts.size() >= 3 && parts.last() == QLatin1String("marked")) {
                marked = true;
                parts.removeLast();
            }
            if (parts.size() < 2)
                return fail(
                    lineNo,
                    QStringLiteral("a person line is \"person NAME;TAXID\" or \"person NAME;TAXID;marked\""));
            TDokumentum* person = docs.AddOwned(std::make_unique<TDokumentum>());
            person->SetTaxId(parts.takeLast());
            person->SetName(parts.join(QLatin1Char(';')));
            person->SetMarked(marked);
            person->SetKind(docs.Kind());
            sheet = person->Add(TStringList());
        } else if (line.contains(QLatin1Char('='))) {
            if (!sheet) return fail(lineNo, QStringLiteral("a field line before \"main\" or \"person\""));
            sheet->Add(line);
        } else {
            return fail(lineNo, QStringLiteral("unknown item \"%1\"").arg(word));
        }
    }

    docs.SetPeriodFrom(from);
    docs.SetPeriodTo(to);
    docs.SetMonth(from > 0 ? platform::MonthOf(from) : 0);
    for (TDokumentum* d : {docs.Main()}) {
        d->SetPeriodFrom(from);
        d->SetPeriodTo(to);
    }
    for (int i = 0; i < docs.Count(); ++i) {
        docs.Items(i)->SetPeriodFrom(from);
        docs.Items(i)->SetPeriodTo(to);
        docs.Items(i)->SetKind(docs.Kind());
    }
    return true;
}

QString FormatReturnText(const TDokumentumok& docs, const TCegRecord* company, bool withCorrection)
{
    QString out;
    out += QStringLiteral("kind %1\n").arg(docs.Kind());
    if (withCorrection) out += QStringLiteral("correction %1\n").arg(docs.CorrectionSerial());
    out += QStringLiteral("company ") + docs.CompanyName() + QLatin1Char('\n');
    out += QStringLiteral("taxnumber ") + docs.TaxNumber() + QLatin1Char('\n');
    if (company && !company->TaxId.isEmpty())
        out += QStringLiteral("companytaxid ") + company->TaxId + QLatin1Char('\n');
    if (docs.PeriodFrom() > 0)
        out += QStringLiteral("from ") + DateToYMD(docs.PeriodFrom()) + QLatin1Char('\n');
    if (docs.PeriodTo() > 0) out += QStringLiteral("to ") + DateToYMD(docs.PeriodTo()) + QLatin1Char('\n');
    out += QStringLiteral("main\n");
    appendSheet(out, *docs.Main());
    for (int i = 0; i < docs.Count(); ++i) {
        const TDokumentum* person = docs.Items(i);
        out += QStringLiteral("person ") + person->Name() + QLatin1Char(';') + person->TaxId() +
               (person->Marked() ? QStringLiteral(";marked") : QString()) + QLatin1Char('\n');
        appendSheet(out, *person);
    }
    return out;
}

} // namespace returns
