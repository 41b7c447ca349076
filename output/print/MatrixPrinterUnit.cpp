/*
 * Builds the raw byte stream for a dot-matrix page and hands it to a print job page by page.
 * OpenPrinter, StartDoc, StartPage, EndPage, EndDoc and ClosePrinter run in that order, and
 * nothing reaches the job before EndPage. In between, PrintAt and PrintAtLine move a simulated
 * head to each text by writing line feeds, returns and spaces. They rely on X, Y, Line and Column,
 * which Write, LineFeed and CarriageReturn advance, and on CharWidth, which follows pitch,
 * condensed and double width. The head moves down only, so texts must arrive from top to bottom.
 */
#include "output/print/MatrixPrinterUnit.h"

#include "output/print/Printers2.h"

#include <QtMath>

namespace output
{

namespace
{

// Indexed by TPrinterControls, so the order must match the enum. Sequences that end in a zero byte
// give their length, since a plain C string would stop before it.
const QByteArray kControls[] = {
    QByteArray("\x00", 1),    QByteArray("\x0C"),     QByteArray("\x0A"),     QByteArray("\x0D"),
    QByteArray("\x1B\x50"),   QByteArray("\x1B\x4D"), QByteArray("\x1B\x70\x01"), QByteArray("\x1B\x70\x00", 3),
    QByteArray("\x0F"),       QByteArray("\x12"),     QByteArray("\x1B\x57\x01"), QByteArray("\x1B\x57\x00", 3),
    QByteArray("\x1B\x77\x01"), QByteArray("\x1B\x77\x00", 3), QByteArray("\x1B\x45"), QByteArray("\x1B\x46"),
    QByteArray("\x1B\x47"),   QByteArray("\x1B\x48"), QByteArray("\x1B\x34"), QByteArray("\x1B\x35"),
    QByteArray("\x1B\x2D\x01"), QByteArray("\x1B\x2D\x00", 3), QByteArray("\x1B\x33\x22"),
};

// á é ö ü ó ő ú ű í Á É Ö Ü Ó Ő Ú Ű Í in Windows-1250.
const unsigned char kAccentSource[18] = {0xE1, 0xE9, 0xF6, 0xFC, 0xF3, 0xF5, 0xFA, 0xFB, 0xED,
                                         0xC1, 0xC9, 0xD6, 0xDC, 0xD3, 0xD5, 0xDA, 0xDB, 0xCD};
// Ö and Ő share 0x99 here and Ü and Ű share 0x9A, so the conversion cannot be turned back.
const unsigned char kAccentTableA[18] = {0xA0, 0x82, 0x94, 0x81, 0xA2, 0x93, 0xA3, 0x96, 0xA1,
                                         0x8F, 0x90, 0x99, 0x9A, 0x95, 0x99, 0x97, 0x9A, 0x8D};
const unsigned char kAccentTableB[18] = {0xA0, 0x82, 0x94, 0x81, 0xA2, 0x8B, 0xA3, 0xFB, 0xA1,
                                         0xB5, 0x90, 0x99, 0x9A, 0xE0, 0x8A, 0xE9, 0xEB, 0xD6};

// A damaged page may place a text kilometres away; the head stops long before.
constexpr int kMaxColumns = 1000;
// Once the limit is reached the feeds stop and the text is still printed, on the line where the
// head stands.
constexpr int kMaxLines = 10000;

// The source and target tables are matched by position. Code pages other than 1 and 2 leave the
// byte as it is, as does a byte that is not in the source list.
unsigned char convertAccent(unsigned char b, unsigned char codePage)
{
    const unsigned char* table = codePage == 1 ? kAccentTableA : codePage == 2 ? kAccentTableB : nullptr;
    if (!table) return b;
    for (int i = 0; i < 18; ++i)
        if (kAccentSource[i] == b) return table[i];
    return b;
}

// Length of the ESC control whose second byte is B, 0 when there is none.
int escControlLength(char b)
{
    // The second byte is enough to tell the length: the ON and OFF forms that share it, such as
    // ESC W 1 and ESC W 0, are equally long.
    for (const QByteArray& c : kControls)
        if (c.size() >= 2 && c.at(0) == '\x1B' && c.at(1) == b) return int(c.size());
    return 0;
}

} // namespace

TMatrixPrinter::TMatrixPrinter()
{
    PrinterName = GetDeviceName(-1);
}

TMatrixPrinter::~TMatrixPrinter()
{
    if (m_job) m_job->Close();
}

// An index outside the list, not just -1, also falls back to the default printer.
QString TMatrixPrinter::GetDeviceName(int printerIndex)
{
    const QList<TPrinterEntry> printers = CurrentPrinterProvider().Printers();
    if (printerIndex >= 0 && printerIndex < printers.size()) return printers.at(printerIndex).Name;
    for (const TPrinterEntry& e : printers)
        if (e.IsDefault) return e.Name;
    return QString();
}

QString TMatrixPrinter::DeviceNameOf(const QString& printerName)
{
    const QList<TPrinterEntry> printers = CurrentPrinterProvider().Printers();
    for (int i = 0; i < printers.size(); ++i)
        if (printers.at(i).Name == printerName) return GetDeviceName(i);
    return GetDeviceName(-1);
}

QByteArray TMatrixPrinter::GetControl(TPrinterControls control)
{
    return kControls[control];
}

bool TMatrixPrinter::jobFailure()
{
    LastError = m_job->LastError();
    LastErrorText = m_job->LastErrorText();
    return false;
}

bool TMatrixPrinter::OpenPrinter()
{
    // A job from SetJob or from an earlier attempt is kept, so a changed PrinterName takes effect
    // only after ClosePrinter has dropped the old one.
    if (!m_job) m_job = CurrentPrinterProvider().NewRawJob(PrinterName);
    if (!m_job->Open()) return jobFailure();
    LastError = 0;
    return true;
}

bool TMatrixPrinter::ClosePrinter()
{
    if (m_job) m_job->Close();
    m_job.reset();
    m_docStarted = false;
    LastError = 0;
    return true;
}

bool TMatrixPrinter::StartDoc()
{
    if (!m_job) {
        LastError = 9; // EBADF: the printer was not opened
        LastErrorText = QStringLiteral("the printer is not open");
        return false;
    }
    if (!m_job->StartDoc(DocumentName)) return jobFailure();
    m_docStarted = true;
    LastError = 0;
    return true;
}

bool TMatrixPrinter::EndDoc()
{
    if (!m_job || !m_docStarted) return true;
    // Cleared before the call, so after a failure a second EndDoc does nothing and returns true.
    m_docStarted = false;
    if (!m_job->EndDoc()) return jobFailure();
    PageOpen = false;
    LastError = 0;
    return true;
}

bool TMatrixPrinter::StartPage()
{
    if (!m_job || !m_docStarted) {
        LastError = 9;
        LastErrorText = QStringLiteral("no document was started");
        return false;
    }
    // Only the bytes are reset. Y and Line start over in TopOfPage, X and Column in
    // CarriageReturn.
    Buffer.clear();
    PageOpen = true;
    LastError = 0;
    return true;
}

bool TMatrixPrinter::EndPage()
{
    if (!PageOpen) return true;
    // Cleared first, so a page is handed over at most once even when writing fails. Buffer keeps
    // the bytes, with the two closing zeros, until the next StartPage.
    PageOpen = false;
    Buffer.append('\0');
    Buffer.append('\0');
    if (!m_job || !m_job->WritePage(Buffer)) return m_job ? jobFailure() : false;
    LastError = 0;
    return true;
}

// Only bytes from 0x20 up move the head. A line feed or return passed in here leaves Y, Line, X
// and Column alone, which is why LineFeed and CarriageReturn update them themselves.
void TMatrixPrinter::Write(const QByteArray& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(s.at(i));
        if (b == 0x1B) {
            const int length = i + 1 < s.size() ? escControlLength(s.at(i + 1)) : 0;
            if (length > 0) {
                Buffer.append(s.mid(i, length));
                i += length - 1;
            } else {
                // An unknown ESC becomes a zero byte and the bytes after it are treated as
                // ordinary text.
                Buffer.append('\0');
            }
            continue;
        }
        if (b < 0x20) {
            Buffer.append(char(b));
            continue;
        }
        // The test looks at the input byte, before conversion: both tables turn á into 0xA0, which
        // must not end up as a space.
        unsigned char out = b;
        if (b == 0xA0 && SpaceForNbsp)
            out = 0x20;
        else
            out = convertAccent(b, CodePage);
        Buffer.append(char(out));
        X += CharWidth;
        ++Column;
    }
}

// Millimetres per character. Condensed wins over double width, and a pitch other than 12 counts as
// 10.
void TMatrixPrinter::recomputeCharWidth()
{
    if (Condensed)
        CharWidth = Pitch == 12 ? 1.275 : 1.485;
    else if (DoubleWidth)
        CharWidth = Pitch == 12 ? 4.25 : 5.1;
    else
        CharWidth = Pitch == 12 ? 2.125 : 2.55;
}

// The flag mirrors what was sent, so an unchanged value writes nothing unless force is set.
// Changes must go through here to keep CharWidth in step with the printer.
void TMatrixPrinter::SetCondensed(bool value, bool force)
{
    if (!force && value == Condensed) return;
    Write(value ? pcCondensedON : pcCondensedOFF);
    Condensed = value;
    recomputeCharWidth();
}

void TMatrixPrinter::SetEmphasized(bool value, bool force)
{
    if (!force && value == Emphasized) return;
    Write(value ? pcEmphasizedON : pcEmphasizedOFF);
    Emphasized = value;
}

void TMatrixPrinter::SetUnderline(bool value, bool force)
{
    if (!force && value == Underline) return;
    Write(value ? pcUnderlineON : pcUnderlineOFF);
    Underline = value;
}

void TMatrixPrinter::SetDoubleWidth(bool value, bool force)
{
    if (!force && value == DoubleWidth) return;
    Write(value ? pcDoubleWidthON : pcDoubleWidthOFF);
    DoubleWidth = value;
    recomputeCharWidth();
}

void TMatrixPrinter::SetDoubleHeight(bool value, bool force)
{
    if (!force && value == DoubleHeight) return;
    Write(value ? pcDoubleHeightON : pcDoubleHeightOFF);
    DoubleHeight = value;
}

void TMatrixPrinter::SetPitch(int value, bool force)
{
    if (!force && value == Pitch) return;
    Write(value == 12 ? pc12Pitch : pc10Pitch);
    Pitch = static_cast<unsigned char>(value);
    recomputeCharWidth();
}

void TMatrixPrinter::LineFeed()
{
    // Some printers feed condensed lines shorter: the feed runs in normal pitch.
    if (Condensed) Write(pcCondensedOFF);
    // X and Column stay: the head moves straight down and the next text continues from the same
    // column.
    Write(pcLF);
    Y += LineHeight;
    ++Line;
    if (Condensed) Write(pcCondensedON);
}

void TMatrixPrinter::CarriageReturn()
{
    if (Condensed) Write(pcCondensedOFF);
    Write(pcCR);
    if (Condensed) Write(pcCondensedON);
    Column = 1;
    X = 0;
    if (Underline) {
        Write(pcUnderlineOFF);
        Write(pcUnderlineON);
    }
}

void TMatrixPrinter::TopOfPage()
{
    Line = 1;
    Y = 0;
    while (Y < MarginTop && Line < kMaxLines)
        LineFeed();
}

// Gives the X in mm where the text must start, using the CharWidth in force, so the style has to
// be set before. Each byte counts as one character, hence control sequences in the text would
// shift it.
double TMatrixPrinter::targetColumn(unsigned char align, const QByteArray& text, double x) const
{
    const double length = double(text.size());
    switch (align) {
    case paRight:
        return x - length * CharWidth;
    case paCenter:
        return x - length * CharWidth / 2;
    case paDecimal: {
        // The digit before the separator starts at x: "12,50" gives p = 3 and starts one character
        // to the left. A comma is preferred to a point, and without either the text is
        // right-aligned.
        qsizetype p = text.indexOf(',') + 1;
        if (p == 0) p = text.indexOf('.') + 1;
        if (p > 0) return x - double(p - 2) * CharWidth;
        return x - length * CharWidth;
    }
    default:
        return x;
    }
}

void TMatrixPrinter::PrintAt(unsigned char align, const QByteArray& text, double width, double y, double x)
{
    // Worked out before the padding changes CharWidth, because it depends on the width of the text
    // itself.
    const double target = targetColumn(align, text, x);
    while (Y < y && Line < kMaxLines)
        LineFeed();
    if (X > target) CarriageReturn();
    const bool condensed = Condensed, doubleWidth = DoubleWidth, doubleHeight = DoubleHeight;
    if (!doubleHeight) {
        const bool underline = Underline;
        SetUnderline(false);
        SetDoubleWidth(false);
        SetPitch(10);
        if (underline) SetUnderline(true);
    }
    // The padding is not underlined and runs in condensed steps, finer than the text.
    bool underlineSwitched = false;
    if (Underline && target > X) {
        SetUnderline(false);
        underlineSwitched = true;
    }
    // At pitch 10 a step is 1.485 mm, so going from 0 to 74.5 mm takes 51 spaces and ends at about
    // 75.7, less than one step too far.
    SetCondensed(true);
    while (X < target && Column < kMaxColumns)
        Space();
    if (underlineSwitched) SetUnderline(true);
    if (!doubleHeight) {
        if (underlineSwitched) SetUnderline(false);
        SetDoubleWidth(doubleWidth);
        SetCondensed(condensed);
        if (underlineSwitched) SetUnderline(true);
    }
    // Must follow the restored style, as the cut uses its CharWidth: 20 mm at 2.55 keeps 8
    // characters. A width under half a character leaves nothing, and zero means no limit.
    if (width > 0)
        Write(text.left(qRound(width / CharWidth)));
    else
        Write(text);
}

// Works like PrintAt but counts lines instead of mm and leaves the pitch alone; x is still in mm.
// With double height on, the padding runs in the current character width.
void TMatrixPrinter::PrintAtLine(int line, unsigned char align, int width, const QByteArray& text, double x)
{
    const double target = targetColumn(align, text, x);
    while (Line < line && Line < kMaxLines)
        LineFeed();
    if (X > target) CarriageReturn();
    const bool condensed = Condensed, doubleWidth = DoubleWidth, doubleHeight = DoubleHeight;
    if (!doubleHeight) {
        const bool underline = Underline;
        SetUnderline(false);
        SetDoubleWidth(false);
        SetCondensed(true);
        if (underline) SetUnderline(true);
    }
    bool underlineSwitched = false;
    if (Underline && target > X) {
        SetUnderline(false);
        underlineSwitched = true;
    }
    while (X < target && Column < kMaxColumns)
        Space();
    if (underlineSwitched) SetUnderline(true);
    if (!doubleHeight) {
        if (underlineSwitched) SetUnderline(false);
        SetDoubleWidth(doubleWidth);
        SetCondensed(condensed);
        if (underlineSwitched) SetUnderline(true);
    }
    if (width > 0)
        Write(text.left(width));
    else
        Write(text);
}

} // namespace output
