// sheettool: drives the spreadsheet grid, the date edit and the version window
// without a display, for tests and outside checks.
//
//   sheettool convert int|float|date TEXT...  one converted value per line
//   sheettool cell TYPE TEXT                  TEXT typed into a default cell of TYPE;
//                                             prints display=, edit=, shown=0|1
//   sheettool dateedit [--date D] [--min D] [--max D] [--format F] [--grab OUT.png] KEY...
//                                             keys (a character, Left, Right, BS, Del, Plus,
//                                             Minus) into a focused date edit; prints text=,
//                                             date=yyyy-mm-dd|0, checked=0|1
//   sheettool hotkey [--kind N] KEY...        key combinations ("Ctrl+V", "F10", "Shift+Insert")
//                                             into a line edit with the version hot key and "X"
//                                             on the clipboard; prints opened=N, text=
//   sheettool version [--kind N] [--grab OUT.png]
//                                             the version window's labels (NAME=text) and height=N
//   sheettool fill ROWS COLS [--grab OUT.png] fills, shows and pages through a grid; prints
//                                             fill_ms=, display_ms=, scroll_ms=
//
// Dates are written yyyy-mm-dd. Exit 0; 1 with "sheettool: reason" on a
// failure; 2 with the reason and the usage on a wrong command line.

#include "library/FormattedLabelUnit.h"
#include "library/PendingUpdate.h"
#include "output/DateEditUnit.h"
#include "output/SpreadSheet.h"
#include "output/VerzioszamFormUnit.h"
#include "output/preview/ModalRunner.h"
#include "platform/DateTime.h"
#include "platform/VersionInfo.h"
#include "returns_ui/VerziokUtvonalak.h"
#include "tools/toolsupport/ToolCommandLine.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdio>

using namespace output;

namespace
{

// main passes the arguments to this object's Run, whose callback picks one command function by the
// first argument. Those functions return 0 when done and leave every other outcome to exceptions:
// TUsageError for a wrong command line, TToolFailure for work that could not be completed.
const tools::TTool tool("sheettool",
                        "usage: sheettool convert int|float|date TEXT...\n"
                        "       sheettool cell TYPE TEXT\n"
                        "       sheettool dateedit [--date D] [--min D] [--max D] [--format F] [--grab OUT.png] KEY...\n"
                        "       sheettool hotkey [--kind N] KEY...\n"
                        "       sheettool version [--kind N] [--grab OUT.png]\n"
                        "       sheettool fill ROWS COLS [--grab OUT.png]\n"
                        "Dates are yyyy-mm-dd; KEY is a character, Left, Right, BS, Del, Plus or Minus\n"
                        "(dateedit) or a combination such as Ctrl+V, F10, Shift+Insert (hotkey).\n");

// Does not return, so callers go on to use a checked value without an else branch.
[[noreturn]] void usage(const QString& text)
{
    throw tools::TUsageError{text};
}

void out(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
}

// A zero date stands for no date and prints as "0" instead of being converted to a calendar day.
QString isoDate(platform::TDateTime d)
{
    if (d == 0) return QStringLiteral("0");
    return platform::dateTimeToQDate(d).toString(Qt::ISODate);
}

// Days that do not exist, such as 2023-02-30, are refused along with malformed text, so the result
// is a real calendar day.
platform::TDateTime parseIso(const QString& text)
{
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid()) usage("not a date (yyyy-mm-dd): " + text);
    return platform::qDateToDateTime(d);
}

// A key press as the window system delivers it: the shortcut check first,
// then the press and the release, to whatever has the focus.
void sendKey(QWidget* fallback, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text)
{
    // The focus is looked up anew before each of the three events, because handling one of them
    // may move it. The fallback takes the event when nothing has the focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
    QKeyEvent shortcut(QEvent::ShortcutOverride, key, mods, text);
    // Qt events start out accepted; clearing the flag means that only a receiver claiming the key
    // sets it again.
    shortcut.ignore();
    QApplication::sendEvent(target, &shortcut);
    // If the shortcut check left nothing focused, the press goes to the fallback and not to the
    // widget that had the focus before, which may be gone by then.
    if (!QApplication::focusWidget()) target = fallback;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &release);
}

// An empty name means no picture was asked for. The commands call this before their real work, so
// an unusable path fails before a window opens or a line is printed.
void checkOutput(const QString& file)
{
    if (file.isEmpty()) return;
    if (const QString problem = tools::OutputFileProblem(file); !problem.isEmpty())
        throw tools::TToolFailure{problem};
}

void grabTo(QWidget& w, const QString& file)
{
    if (file.isEmpty()) return;
    // The format is fixed to PNG whatever the file's extension says.
    if (!w.grab().save(file, "PNG")) throw tools::TToolFailure{"cannot write " + file};
}

// The texts are taken as they are, also when they start with "--".
int convert(QStringList args)
{
    if (args.size() < 2) usage("missing arguments");
    // Taking the kind off the list leaves only the texts for the loop; args is a copy, so the
    // caller's list stays as it was.
    const QString kind = args.takeFirst();
    for (const QString& text : args) {
        // An unknown kind is noticed at the first text, before any line is printed. Floats are
        // written with the fewest digits that read back as the same double, so 0.1 prints as 0.1.
        if (kind == u"int")
            out(QString::number(TSpreadSheet::TextToInt(text)));
        else if (kind == u"float")
            out(QString::number(TSpreadSheet::TextToFloat(text), 'g', QLocale::FloatingPointShortest));
        else if (kind == u"date")
            out(isoDate(TSpreadSheet::TextToDate(text)));
        else
            usage("unknown conversion: " + kind);
    }
    return 0;
}

// Gets the raw arguments, not a TToolArgs, so a TEXT starting with "--" is typed into the cell and
// not taken for an option. That is why the count is checked by hand here.
int cell(const QStringList& args)
{
    if (args.size() < 2) usage("missing arguments");
    if (args.size() > 2) usage("unexpected argument: " + args.at(2));
    bool ok = false;
    const int type = args.at(0).toInt(&ok);
    if (!ok || type < 0 || type > 9) usage("TYPE must be a cell type from 0 to 9: " + args.at(0));
    TSpreadSheet sheet;
    TSheetCell c = sheet.DefaultCell();
    // The range check above keeps the type within a quint8. The cell is stored with its type
    // before the text is entered, so the text meets a cell of the requested type.
    c.CellType = quint8(type);
    sheet.SetCell(1, 1, c);
    sheet.SetEditText(1, 1, args.at(1));
    out(QStringLiteral("display=") + sheet.GetDisplayText(1, 1));
    out(QStringLiteral("edit=") + sheet.GetEditText(1, 1));
    out(QStringLiteral("shown=") + (sheet.GetCell(1, 1).ShowInvisibleValue ? u'1' : u'0'));
    return 0;
}

int dateEdit(const tools::TToolArgs& a)
{
    const QString date = a.Value("--date");
    const QString min = a.Value("--min");
    const QString max = a.Value("--max");
    const QString format = a.Value("--format");
    const QString grab = a.Value("--grab");
    checkOutput(grab);
    const QStringList& args = a.Positional();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new TTalvexDateEdit(&window);
    auto* next = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(next);
    // Format and limits come before the date, so that the date is set with them already in force.
    if (!format.isEmpty()) edit->SetFormat(format);
    if (!min.isEmpty()) edit->SetMinDate(parseIso(min));
    if (!max.isEmpty()) edit->SetMaxDate(parseIso(max));
    if (!date.isEmpty()) edit->SetAsDate(parseIso(date));
    window.show();
    // QApplication::focusWidget reports a widget only in the active window, and sendKey relies on
    // it. Processing the events afterwards lets the show and focus changes arrive before the first
    // key.
    QApplication::setActiveWindow(&window);
    edit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    for (const QString& key : args) {
        // Names are compared before single characters. "Plus" and "Minus" carry the keypad
        // modifier, while a plain "+" goes through the one-character branch without it. There the
        // key code comes from QKeySequence and the text stays as given: "a" sends Key_A with the
        // text "a".
        if (key == u"Left")
            sendKey(edit, Qt::Key_Left, Qt::NoModifier, QString());
        else if (key == u"Right")
            sendKey(edit, Qt::Key_Right, Qt::NoModifier, QString());
        else if (key == u"BS")
            sendKey(edit, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        else if (key == u"Del")
            sendKey(edit, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
        else if (key == u"Plus")
            sendKey(edit, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
        else if (key == u"Minus")
            sendKey(edit, Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-"));
        else if (key.size() == 1)
            sendKey(edit, Qt::Key(QKeySequence(key)[0].key()), Qt::NoModifier, key);
        else
            usage("unknown key: " + key);
    }
    if (!grab.isEmpty()) {
        // Switched on only after the keys have been handled, so the helper has no part in what
        // they do.
        edit->SetUseDateHelper(true);
        window.resize(260, 120);
        QMenu* menu = edit->DateHelperMenu();
        // popup returns at once, where exec would wait for a choice nobody makes.
        menu->popup(window.mapToGlobal(QPoint(window.width(), 0)));
        QApplication::processEvents();
        // The window with its helper menu beside it.
        QPixmap shot(window.width() + menu->width(), std::max(window.height(), menu->height()));
        // A new pixmap has undefined contents, and the window and menu may differ in height. A
        // window of 260 by 120 beside a menu of 150 by 200 gives a picture of 410 by 200, with
        // white below the window.
        shot.fill(Qt::white);
        window.render(&shot);
        // The menu is a top-level window of its own, so rendering the main window does not include
        // it; it is drawn from the window's right edge on.
        menu->render(&shot, QPoint(window.width(), 0));
        if (!shot.save(grab, "PNG")) throw tools::TToolFailure{"cannot write " + grab};
        menu->hide();
    }
    out(QStringLiteral("text=") + edit->text());
    out(QStringLiteral("date=") + isoDate(edit->AsDate()));
    out(QStringLiteral("checked=") + (edit->Checked() ? u'1' : u'0'));
    return 0;
}

int hotKey(const tools::TToolArgs& a)
{
    SetVersionProgramKind(int(a.Number("--kind", 0, 0, 20)));
    const QStringList& args = a.Positional();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // Set before the keys are sent, so that a paste shows up as "X" in the printed text.
    QApplication::clipboard()->setText(QStringLiteral("X"));
    InstallVersionHotKey();
    int opened = 0;
    // Must stay in scope while the keys are sent: each dialog handed to it is counted and answered
    // with Rejected, so no user is needed.
    TModalHandlerScope modal([&](QDialog&) {
        ++opened;
        return int(QDialog::Rejected);
    });
    for (const QString& key : args) {
        const QKeySequence sequence = QKeySequence::fromString(key, QKeySequence::PortableText);
        // A sequence of several combinations, such as "Ctrl+K, Ctrl+V", is refused; exactly one is
        // sent per argument.
        if (sequence.isEmpty() || sequence.count() != 1) usage("unknown key: " + key);
        const QKeyCombination combination = sequence[0];
        QString text;
        // Only printable keys without Ctrl or Alt carry text. "A" gives the text "a", while
        // "Ctrl+V" and "F10" are sent with empty text and act through their key code alone.
        if (!(combination.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            combination.key() >= Qt::Key_Space && combination.key() <= Qt::Key_AsciiTilde)
            text = QKeySequence(combination.key()).toString().toLower();
        sendKey(edit, combination.key(), combination.keyboardModifiers(), text);
    }
    out(QStringLiteral("opened=") + QString::number(opened));
    out(QStringLiteral("text=") + edit->text());
    return 0;
}

int version(const tools::TToolArgs& a)
{
    a.ExpectPositional(0, 0);
    const QString grab = a.Value("--grab");
    checkOutput(grab);
    SetVersionProgramKind(int(a.Number("--kind", 0, 0, 20)));
    returns_ui::InstallABevVersionHook();
    QString error;
    // The printing happens in this handler, while ShowVersionWindow is running. The cast holds
    // only as long as the version window is the one dialog opened within this scope.
    TModalHandlerScope modal([&](QDialog& dialog) {
        auto& form = static_cast<TVerzioszamForm&>(dialog);
        for (QLabel* l : {form.ProgramLabel, form.Label1, form.Verzioszam1Label, form.Verzioszam2Label})
            out(l->objectName() + u'=' + l->text());
        // isHidden tells whether the box itself was hidden; isVisible would also be false when the
        // dialog around it is not on screen.
        if (!form.APEHVerziokGB->isHidden())
            for (library::TFormattedLabel* l : {form.ABevLabel, form.Apeh0708ALabel, form.Apeh0708MLabel})
                out(l->objectName() + u'=' + library::MarkupToPlainText(l->Caption()));
        out(QStringLiteral("height=") + QString::number(form.height()));
        try {
            grabTo(form, grab);
        } catch (const tools::TToolFailure& e) {
            // The failure is kept as text and thrown again once ShowVersionWindow has returned, so
            // the exception does not pass through the window code. The labels and the height are
            // already printed by then.
            error = e.Text;
        }
        return int(QDialog::Rejected);
    });
    ShowVersionWindow();
    if (!error.isEmpty()) throw tools::TToolFailure{error};
    return 0;
}

int fill(const tools::TToolArgs& a)
{
    a.ExpectPositional(2, 2);
    const QString grab = a.Value("--grab");
    checkOutput(grab);
    // toInt gives 0 for text that is no number or does not fit an int, so the check below refuses
    // those as well.
    const int rows = a.At(0).toInt();
    const int cols = a.At(1).toInt();
    if (rows <= 0 || cols <= 0 || rows > 10000000 || cols > 1000)
        usage("ROWS and COLS must be positive whole numbers");
    TSpreadSheet sheet;
    sheet.SetOptions(sheet.Options() | goEditing);
    // Without fixed rows and columns, the cells from row 0 and column 0 on are ordinary data
    // cells.
    sheet.SetFixedRows(0);
    sheet.SetFixedCols(0);
    sheet.SetColCount(cols);
    sheet.SetRowCount(rows);
    sheet.resize(640, 480);
    sheet.show();
    // The grid is laid out and shown before the timer starts, so the first display does not count
    // as filling time.
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    TSheetCell c = sheet.DefaultCell();
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col) {
            // One cell object is reused, and only the first two cases set the alignment: columns 2
            // to 4 keep the right alignment of column 1 until column 5 sets left again. Row 4 gets
            // "Sor 4", 147, 5.0, day 38004 and the scaled currency 49380.
            switch (col % 5) {
            case 0:
                c.CellType = sctString;
                c.Value = QStringLiteral("Sor %1").arg(r);
                c.Alignment = library::taLeftJustify;
                break;
            case 1:
                c.CellType = sctInteger;
                c.Value = r * 37 - 1;
                c.Alignment = library::taRightJustify;
                break;
            case 2:
                c.CellType = sctDouble;
                c.Value = r * 1.25;
                break;
            case 3:
                c.CellType = sctDate;
                // The remainder keeps the day numbers between 38000 and 40999 however many rows
                // there are.
                c.Value = platform::Variant::FromDate(38000 + r % 3000);
                break;
            default:
                c.CellType = sctCurrency;
                // Widened before multiplying: the last of 10000000 rows gives 123449987655, too
                // large for an int.
                c.Value = platform::Variant::FromCurrencyScaled(qint64(r) * 12345);
                break;
            }
            sheet.SetCell(col, r, c);
        }
    // restart returns the elapsed time and begins again from zero, so each figure covers its own
    // phase only.
    const qint64 fillMs = timer.restart();
    // Adding up the lengths also shows whether any cell produced display text; the check at the
    // end depends on it.
    qint64 length = 0;
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col)
            length += sheet.GetDisplayText(col, r).size();
    const qint64 displayMs = timer.restart();
    // Rows per page at the default height, at least 1 so that the loop advances even when a row is
    // taller than the viewport. A viewport of 460 with rows of 20 gives 23, so the pages start at
    // rows 0, 23, 46 and so on, within the first 10000 rows.
    const int step = std::max(1, sheet.viewport()->height() / sheet.DefaultRowHeight());
    for (int top = 0; top < std::min(rows, 10000); top += step) {
        sheet.scrollTo(sheet.Model()->index(top, 0), QAbstractItemView::PositionAtTop);
        // repaint draws at once; update would only queue the drawing, and several pages could
        // merge into one.
        sheet.viewport()->repaint();
    }
    const qint64 scrollMs = timer.restart();
    // Saved after the last reading of the timer, so the picture does not add to scroll_ms.
    grabTo(sheet, grab);
    out(QStringLiteral("fill_ms=") + QString::number(fillMs));
    out(QStringLiteral("display_ms=") + QString::number(displayMs));
    out(QStringLiteral("scroll_ms=") + QString::number(scrollMs));
    // Checked last, so the timings are printed even when the run ends as a failure.
    if (length == 0) throw tools::TToolFailure{"the grid showed nothing"};
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the application object is created, as in the other tool; true because every run
    // here may draw text.
    tools::PrepareToolEnvironment(true);
    QApplication app(argc, argv);
    library::SetProgramVersion(platform::BuildVersion());
    return tool.Run(app.arguments().mid(1), [](const QStringList& args) {
        // value gives an empty string when there are no arguments, where at would be out of range;
        // the empty command then matches nothing and reaches UnknownCommand.
        const QString command = args.value(0);
        if (command == u"convert") return convert(args.mid(1));
        if (command == u"cell") return cell(args.mid(1));
        if (command == u"dateedit")
            return dateEdit(tools::TToolArgs(args, 1, {"--date", "--min", "--max", "--format", "--grab"}));
        if (command == u"hotkey") return hotKey(tools::TToolArgs(args, 1, {"--kind"}));
        if (command == u"version") return version(tools::TToolArgs(args, 1, {"--kind", "--grab"}));
        if (command == u"fill") return fill(tools::TToolArgs(args, 1, {"--grab"}));
        tools::UnknownCommand(args);
    });
}
