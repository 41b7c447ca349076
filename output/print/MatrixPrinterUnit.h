#pragma once

#include "platform/RawSpooler.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// Plain-text printing on dot-matrix printers: a raw byte stream of characters,
// spaces, line feeds and ESC/P control sequences that moves the print head to
// each text, sent to the printer without a driver.
namespace output
{

enum TPrinterControls
{
    pcNone,
    pcFF,
    pcLF,
    pcCR,
    pc10Pitch,
    pc12Pitch,
    pcProportionalON,
    pcProportionalOFF,
    pcCondensedON,
    pcCondensedOFF,
    pcDoubleWidthON,
    pcDoubleWidthOFF,
    pcDoubleHeightON,
    pcDoubleHeightOFF,
    pcEmphasizedON,
    pcEmphasizedOFF,
    pcDoubleStrikeON,
    pcDoubleStrikeOFF,
    pcItalicON,
    pcItalicOFF,
    pcUnderlineON,
    pcUnderlineOFF,
    pc4mmLineSpacing,
};

// Text alignment of a print item.
enum : unsigned char
{
    paLeft = 0,
    paRight = 1,
    paCenter = 2,
    paDecimal = 3,
};

// One text to print; positions in 0.1 mm (with script level 1, Y is a line number).
struct TPrintSor
{
    unsigned char Align = paLeft;
    unsigned char Style = 0; // 1 bold, 2 italic, 4 underline, 8 strikeout
    unsigned char PenStyle = 0;
    int FontSize = 10;
    QString FontName;
    int X = 0;
    int Y = 0;
    int Width = 0; // 0 = unlimited
    QString Text;
    bool IsLine = false;
    std::vector<TPrinterControls> Controls;
};

class TMatrixPrinter
{
public:
    TMatrixPrinter();
    ~TMatrixPrinter();
    TMatrixPrinter(const TMatrixPrinter&) = delete;
    TMatrixPrinter& operator=(const TMatrixPrinter&) = delete;

    // The raw destination: a CUPS queue named PrinterName unless a job is
    // handed in (a file, or the printer list's own).
    void SetJob(std::unique_ptr<platform::TRawPrintJob> job) { m_job = std::move(job); }

    unsigned char CodePage = 1; // 0 none, 1 table A, 2 table B (852), 3 unchanged
    QString DocumentName = QStringLiteral("Szöveges nyomtatás");
    int BufferLength() const { return int(Buffer.size()); }
    bool PageOpen = false;
    int LastError = 0;
    QString LastErrorText;
    double X = 0;
    double Y = 0;
    double LineHeight = 4.2333;
    int Column = 0;
    int Line = 0;
    bool SpaceForNbsp = true;
    unsigned char Pitch = 10;
    double CharWidth = 2.55;
    bool Condensed = false, Emphasized = false, Underline = false, DoubleWidth = false, DoubleHeight = false;
    int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    QString PrinterName;
    QByteArray Buffer;

    // The device name of the printer at that index of the printer list (-1:
    // the default one); empty when there is none.
    static QString GetDeviceName(int printerIndex);
    // A name not in the list gives the default printer's device name.
    static QString DeviceNameOf(const QString& printerName);
    void SetDocumentName(const QString& name) { DocumentName = name; }

    bool OpenPrinter();
    bool ClosePrinter();
    bool StartDoc();
    bool EndDoc();
    bool StartPage();
    bool EndPage();

    // Windows-1250 bytes: control sequences pass, other bytes go through the
    // accent table of CodePage.
    void Write(const QByteArray& s);
    void Write(TPrinterControls control) { Write(GetControl(control)); }
    static QByteArray GetControl(TPrinterControls control);

    void SetCondensed(bool value, bool force = false);
    void SetEmphasized(bool value, bool force = false);
    void SetUnderline(bool value, bool force = false);
    void SetDoubleWidth(bool value, bool force = false);
    void SetDoubleHeight(bool value, bool force = false);
    void SetPitch(int value, bool force = false);

    void LineFeed();
    void CarriageReturn();
    void Space() { Write(QByteArrayLiteral(" ")); }
    void TopOfPage();

    // Width in mm, positions in mm; Text in Windows-1250.
    void PrintAt(unsigned char align, const QByteArray& text, double width, double y, double x);
    // Width in characters.
    void PrintAtLine(int line, unsigned char align, int width, const QByteArray& text, double x);

private:
    void recomputeCharWidth();
    bool jobFailure();
    double targetColumn(unsigned char align, const QByteArray& text, double x) const;

    std::unique_ptr<platform::TRawPrintJob> m_job;
    bool m_docStarted = false;
};

} // namespace output
