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
// Dates are written yyyy-mm-dd. Exit 0, or 1 with the reason on stderr.

#include "library/FormattedLabelUnit.h"
#include "library/PendingUpdate.h"
#include "output/DateEditUnit.h"
#include "output/SpreadSheet.h"
#include "output/VerzioszamFormUnit.h"
#include "output/preview/ModalRunner.h"
#include "platform/DateTime.h"
#include "platform/VersionInfo.h"
#include "returns_ui/VerziokUtvonalak.h"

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
#include <stdexcept>

using namespace output;

namespace
{

struct TUsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

void out(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
}

QString isoDate(platform::TDateTime d)
{
    if (d == 0) return QStringLiteral("0");
    return platform::dateTimeToQDate(d).toString(Qt::ISODate);
}

platform::TDateTime parseIso(const QString& text)
{
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid()) throw TUsageError("not a date (yyyy-mm-dd): " + text.toStdString());
    return platform::qDateToDateTime(d);
}

// Options "--name value" in front of the other arguments.
QString takeOption(QStringList& args, const QString& name)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0) return QString();
    if (i + 1 >= args.size()) throw TUsageError(("missing value after " + name).toStdString());
    const QString value = args.at(i + 1);
    args.remove(i, 2);
    return value;
}

// A key press as the window system delivers it: the shortcut check first,
// then the press and the release, to whatever has the focus.
void sendKey(QWidget* fallback, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
    QKeyEvent shortcut(QEvent::ShortcutOverride, key, mods, text);
    shortcut.ignore();
    QApplication::sendEvent(target, &shortcut);
    if (!QApplication::focusWidget()) target = fallback;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &release);
}

void grabTo(QWidget& w, const QString& file)
{
    if (file.isEmpty()) return;
    if (!w.grab().save(file)) throw std::runtime_error("cannot write " + file.toStdString());
}

int convert(QStringList args)
{
    if (args.size() < 2) throw TUsageError("convert int|float|date TEXT...");
    const QString kind = args.takeFirst();
    for (const QString& text : args) {
        if (kind == u"int")
            out(QString::number(TSpreadSheet::TextToInt(text)));
        else if (kind == u"float")
            out(QString::number(TSpreadSheet::TextToFloat(text), 'g', QLocale::FloatingPointShortest));
        else if (kind == u"date")
            out(isoDate(TSpreadSheet::TextToDate(text)));
        else
            throw TUsageError("unknown conversion " + kind.toStdString());
    }
    return 0;
}

int cell(const QStringList& args)
{
    if (args.size() != 2) throw TUsageError("cell TYPE TEXT");
    bool ok = false;
    const int type = args.at(0).toInt(&ok);
    if (!ok || type < 0 || type > 9) throw TUsageError("cell type 0..9");
    TSpreadSheet sheet;
    TSheetCell c = sheet.DefaultCell();
    c.CellType = quint8(type);
    sheet.SetCell(1, 1, c);
    sheet.SetEditText(1, 1, args.at(1));
    out(QStringLiteral("display=") + sheet.GetDisplayText(1, 1));
    out(QStringLiteral("edit=") + sheet.GetEditText(1, 1));
    out(QStringLiteral("shown=") + (sheet.GetCell(1, 1).ShowInvisibleValue ? u'1' : u'0'));
    return 0;
}

int dateEdit(QStringList args)
{
    const QString date = takeOption(args, "--date");
    const QString min = takeOption(args, "--min");
    const QString max = takeOption(args, "--max");
    const QString format = takeOption(args, "--format");
    const QString grab = takeOption(args, "--grab");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new TTalvexDateEdit(&window);
    auto* next = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(next);
    if (!format.isEmpty()) edit->SetFormat(format);
    if (!min.isEmpty()) edit->SetMinDate(parseIso(min));
    if (!max.isEmpty()) edit->SetMaxDate(parseIso(max));
    if (!date.isEmpty()) edit->SetAsDate(parseIso(date));
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    for (const QString& key : args) {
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
            throw TUsageError("unknown key " + key.toStdString());
    }
    if (!grab.isEmpty()) {
        edit->SetUseDateHelper(true);
        window.resize(260, 120);
        QMenu* menu = edit->DateHelperMenu();
        menu->popup(window.mapToGlobal(QPoint(window.width(), 0)));
        QApplication::processEvents();
        // The window with its helper menu beside it.
        QPixmap shot(window.width() + menu->width(), std::max(window.height(), menu->height()));
        shot.fill(Qt::white);
        window.render(&shot);
        menu->render(&shot, QPoint(window.width(), 0));
        if (!shot.save(grab)) throw std::runtime_error("cannot write " + grab.toStdString());
        menu->hide();
    }
    out(QStringLiteral("text=") + edit->text());
    out(QStringLiteral("date=") + isoDate(edit->AsDate()));
    out(QStringLiteral("checked=") + (edit->Checked() ? u'1' : u'0'));
    return 0;
}

int hotKey(QStringList args)
{
    const QString kind = takeOption(args, "--kind");
    SetVersionProgramKind(kind.isEmpty() ? 0 : kind.toInt());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("X"));
    InstallVersionHotKey();
    int opened = 0;
    TModalHandlerScope modal([&](QDialog&) {
        ++opened;
        return int(QDialog::Rejected);
    });
    for (const QString& key : args) {
        const QKeySequence sequence = QKeySequence::fromString(key, QKeySequence::PortableText);
        if (sequence.isEmpty() || sequence.count() != 1) throw TUsageError("unknown key " + key.toStdString());
        const QKeyCombination combination = sequence[0];
        QString text;
        if (!(combination.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            combination.key() >= Qt::Key_Space && combination.key() <= Qt::Key_AsciiTilde)
            text = QKeySequence(combination.key()).toString().toLower();
        sendKey(edit, combination.key(), combination.keyboardModifiers(), text);
    }
    out(QStringLiteral("opened=") + QString::number(opened));
    out(QStringLiteral("text=") + edit->text());
    return 0;
}

int version(QStringList args)
{
    const QString kind = takeOption(args, "--kind");
    const QString grab = takeOption(args, "--grab");
    if (!args.isEmpty()) throw TUsageError("version [--kind N] [--grab OUT.png]");
    SetVersionProgramKind(kind.isEmpty() ? 0 : kind.toInt());
    returns_ui::InstallABevVersionHook();
    QString error;
    TModalHandlerScope modal([&](QDialog& dialog) {
        auto& form = static_cast<TVerzioszamForm&>(dialog);
        for (QLabel* l : {form.ProgramLabel, form.Label1, form.Verzioszam1Label, form.Verzioszam2Label})
            out(l->objectName() + u'=' + l->text());
        if (!form.APEHVerziokGB->isHidden())
            for (library::TFormattedLabel* l : {form.ABevLabel, form.Apeh0708ALabel, form.Apeh0708MLabel})
                out(l->objectName() + u'=' + library::MarkupToPlainText(l->Caption()));
        out(QStringLiteral("height=") + QString::number(form.height()));
        try {
            grabTo(form, grab);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        return int(QDialog::Rejected);
    });
    ShowVersionWindow();
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    return 0;
}

int fill(QStringList args)
{
    const QString grab = takeOption(args, "--grab");
    if (args.size() != 2) throw TUsageError("fill ROWS COLS");
    const int rows = args.at(0).toInt();
    const int cols = args.at(1).toInt();
    if (rows <= 0 || cols <= 0) throw TUsageError("ROWS and COLS must be positive");
    TSpreadSheet sheet;
    sheet.SetOptions(sheet.Options() | goEditing);
    sheet.SetFixedRows(0);
    sheet.SetFixedCols(0);
    sheet.SetColCount(cols);
    sheet.SetRowCount(rows);
    sheet.resize(640, 480);
    sheet.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    TSheetCell c = sheet.DefaultCell();
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col) {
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
                c.Value = platform::Variant::FromDate(38000 + r % 3000);
                break;
            default:
                c.CellType = sctCurrency;
                c.Value = platform::Variant::FromCurrencyScaled(qint64(r) * 12345);
                break;
            }
            sheet.SetCell(col, r, c);
        }
    const qint64 fillMs = timer.restart();
    qint64 length = 0;
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col)
            length += sheet.GetDisplayText(col, r).size();
    const qint64 displayMs = timer.restart();
    const int step = std::max(1, sheet.viewport()->height() / sheet.DefaultRowHeight());
    for (int top = 0; top < std::min(rows, 10000); top += step) {
        sheet.scrollTo(sheet.Model()->index(top, 0), QAbstractItemView::PositionAtTop);
        sheet.viewport()->repaint();
    }
    const qint64 scrollMs = timer.restart();
    grabTo(sheet, grab);
    out(QStringLiteral("fill_ms=") + QString::number(fillMs));
    out(QStringLiteral("display_ms=") + QString::number(displayMs));
    out(QStringLiteral("scroll_ms=") + QString::number(scrollMs));
    if (length == 0) throw std::runtime_error("the grid showed nothing");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    library::SetProgramVersion(platform::BuildVersion());
    try {
        if (args.isEmpty()) throw TUsageError("convert|cell|dateedit|hotkey|version|fill ...");
        const QString command = args.takeFirst();
        if (command == u"convert") return convert(args);
        if (command == u"cell") return cell(args);
        if (command == u"dateedit") return dateEdit(args);
        if (command == u"hotkey") return hotKey(args);
        if (command == u"version") return version(args);
        if (command == u"fill") return fill(args);
        throw TUsageError("unknown command " + command.toStdString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sheettool: %s\n", e.what());
        return 1;
    }
}
