/*
 * Compares four header fields of a backup archive with what lies on disk and writes back the
 * values the user confirms. RepairBackupHeader drives it: it reads and measures the file, fills
 * the form once, then shows it until the edits parse or the user cancels. Reading and writing
 * share one set of byte offsets, so both sides stay in step. A replaceable handler, held in one
 * static slot for the whole process, can answer in place of the modal dialog.
 */
#include "maintenance/MentesSzerkesztes.h"

#include "library/CommonMessages.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralEditUnit.h"
#include "maintenance/AdvancedMediaStream.h"
#include "platform/BinaryIO.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <limits>

namespace maintenance
{

namespace
{

// Byte positions inside the header. The widths are in the read and write calls: four bytes each,
// but two for the volume count. The file size therefore fills bytes 29 to 32 and the count starts
// right behind it at 33. Changing an offset or a width on one side only would overwrite
// neighbouring fields.
constexpr int VersionOffset = 8;
constexpr int VolumeFileSizeOffset = 29;
constexpr int VolumeCountOffset = 33;
constexpr int TotalSizeOffset = 73;

// Meant for display only: the result carries the Hungarian thousands separators, which the number
// parsing in EditValues would refuse. The final 0 in the pattern keeps a zero value visible as
// "0".
QString grouped(qint64 value)
{
    return platform::FormatFloat(QStringLiteral("###,###,##0"), static_cast<double>(value),
                                 platform::HungarianFormatSettings());
}

TMentesSzerkesztesForm::THandler& handlerSlot()
{
    // Starts out empty, and an empty handler means the real dialog is run.
    static TMentesSzerkesztesForm::THandler handler;
    return handler;
}

} // namespace

TBackupHeaderValues ReadBackupHeaderValues(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::EOSError(QStringLiteral("%1: %2").arg(FileName, file.errorString()), 2);
    // The read moves only the file position; file.size() further down still gives the length of
    // the whole file.
    const QByteArray header = platform::readExact(&file, AMSHeaderSize);
    TBackupHeaderValues v;
    v.Version = platform::getLEInt32(header, VersionOffset);
    v.VolumeFileSize = platform::getLEInt32(header, VolumeFileSizeOffset);
    v.VolumeCount = static_cast<qint64>(platform::getLE(header, VolumeCountOffset, 2));
    v.TotalSize = platform::getLEInt32(header, TotalSizeOffset);
    v.FileSize = file.size();

    // The file itself and its volumes: the same name with a three-digit
    // extension. Hidden entries and anything but regular files are passed over.
    const QFileInfo info(FileName);
    // Only the last extension is cut off, so "firm.2024.ams" has the base "firm.2024" and its
    // volumes are "firm.2024.001" and so on. The base is escaped in the pattern, otherwise its
    // dots would match any character and count foreign files.
    const QString base = info.completeBaseName();
    const QRegularExpression volume(QStringLiteral("^%1\\.(\\d{3})$").arg(QRegularExpression::escape(base)));
    const QDir dir = info.absoluteDir();
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.isHidden() || !entry.isFile()) continue;
        // One pass tests both conditions, so a file that is itself named like a volume is still
        // counted once. With a.ams of 1000 bytes, a.001 of 1000 and a.002 of 400, the count
        // becomes 3 and the total 2400, while FileSize stays 1000.
        if (entry.fileName() != info.fileName() && !volume.match(entry.fileName()).hasMatch()) continue;
        ++v.MeasuredCount;
        v.MeasuredTotal += entry.size();
    }
    // Nothing was counted, for example because the file itself is hidden. The header's own numbers
    // then stand in, so the form does not propose zeros.
    if (v.MeasuredCount == 0) {
        v.MeasuredCount = v.VolumeCount;
        v.MeasuredTotal = v.TotalSize;
    }
    return v;
}

void WriteBackupHeaderValues(const QString& FileName, qint64 Version, qint64 VolumeFileSize, qint64 VolumeCount,
                             qint64 TotalSize)
{
    constexpr qint64 int32Min = std::numeric_limits<qint32>::min();
    constexpr qint64 int32Max = std::numeric_limits<qint32>::max();
    // Checked before the file is opened, because the casts below would silently cut off higher
    // bits: a count of 65536 would be stored in two bytes as 0. The total is limited to 2147483647
    // since ReadBackupHeaderValues reads it back as a signed number.
    if (VolumeCount < 0 || VolumeCount > 65535 || TotalSize < 0 || TotalSize > int32Max || Version < int32Min ||
        Version > int32Max || VolumeFileSize < int32Min || VolumeFileSize > int32Max)
        throw platform::Exception(QStringLiteral("Range check error"));
    QFile file(FileName);
    // ExistingOnly matters here: plain ReadWrite would create an empty file when the name does not
    // exist.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        throw platform::EOSError(QStringLiteral("%1: %2").arg(FileName, file.errorString()), 5);
    // The full header is read, patched in memory and written back, which keeps the bytes between
    // the four fields unchanged.
    QByteArray header = platform::readExact(&file, AMSHeaderSize);
    platform::putLE(header, VersionOffset, static_cast<quint32>(Version), 4);
    platform::putLE(header, VolumeFileSizeOffset, static_cast<quint32>(VolumeFileSize), 4);
    platform::putLE(header, VolumeCountOffset, static_cast<quint64>(VolumeCount), 2);
    platform::putLE(header, TotalSizeOffset, static_cast<quint32>(TotalSize), 4);
    // Reading left the position behind the header; without the seek the patched copy would
    // overwrite the data that follows it.
    if (!file.seek(0)) throw platform::EOSError(file.errorString(), 5);
    platform::writeExact(&file, header);
    if (!file.flush()) throw platform::EOSError(file.errorString(), 5);
    file.close();
    // Closing can still fail, and close() returns nothing, so its result has to be taken from
    // error().
    if (file.error() != QFileDevice::NoError) throw platform::EOSError(file.errorString(), 5);
}

TMentesSzerkesztesForm::TMentesSzerkesztesForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("MentesSzerkesztesForm"));
    setWindowTitle(QStringLiteral("Mentésállomány"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* grid = new QGridLayout;
    auto heading = [&](const QString& text, int column) {
        auto* l = new QLabel(text, this);
        QFont f = l->font();
        f.setUnderline(true);
        l->setFont(f);
        grid->addWidget(l, 0, column);
    };
    heading(QStringLiteral("Jelenlegi érték"), 1);
    heading(QStringLiteral("Megfelelő érték"), 2);
    // Builds one line of the grid: caption, current value in bold, edit for the new value. The
    // last two parameters are references to the form's pointer members, so the call itself sets
    // those members.
    auto row = [&](int r, const QString& caption, const char* labelName, const char* editName, QLabel*& label,
                   library::TTalvexKeyMaskedEdit*& edit) {
        grid->addWidget(new QLabel(caption, this), r, 0);
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(labelName));
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        grid->addWidget(label, r, 1);
        edit = new library::TTalvexKeyMaskedEdit(this);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->SetDefaultInteger(-1);
        grid->addWidget(edit, r, 2);
    };
    row(1, QStringLiteral("Verziószám (Version):"), "VersionLabel", "VersionEdit", VersionLabel, VersionEdit);
    row(2, QStringLiteral("Fájl mérete (FullFileSize):"), "FullFileSizeLabel", "FullFileSizeEdit", FullFileSizeLabel,
        FullFileSizeEdit);
    row(3, QStringLiteral("Lemezek száma (VolumeCount):"), "VolumeCountLabel", "VolumeCountEdit", VolumeCountLabel,
        VolumeCountEdit);
    row(4, QStringLiteral("Teljes méret (FullAMSSize):"), "FullAMSSizeLabel", "FullAMSSizeEdit", FullAMSSizeLabel,
        FullAMSSizeEdit);

    // The actions own the shortcuts and the dialog result, and the buttons merely trigger them, so
    // key and click take the same path. Accepting checks nothing; the edits are parsed by
    // RepairBackupHeader once the dialog has closed.
    OKAction = new QAction(QStringLiteral("OK [Enter]"), this);
    OKAction->setObjectName(QStringLiteral("OKAction"));
    OKAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    connect(OKAction, &QAction::triggered, this, &QDialog::accept);
    // A shortcut works only when its action has been added to a widget, so creating the action
    // with this form as parent would not be enough.
    addAction(OKAction);
    MegseAction = new QAction(QStringLiteral("Mégse [Esc]"), this);
    MegseAction->setObjectName(QStringLiteral("MegseAction"));
    MegseAction->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(MegseAction, &QAction::triggered, this, &QDialog::reject);
    addAction(MegseAction);
    OKButton = new QPushButton(OKAction->text(), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    connect(OKButton, &QPushButton::clicked, OKAction, &QAction::trigger);
    MegseButton = new QPushButton(MegseAction->text(), this);
    MegseButton->setObjectName(QStringLiteral("MegseButton"));
    connect(MegseButton, &QPushButton::clicked, MegseAction, &QAction::trigger);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(MegseButton);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);
}

void TMentesSzerkesztesForm::Fill(const TBackupHeaderValues& Values)
{
    VersionLabel->setText(QString::number(Values.Version));
    VolumeCountLabel->setText(QString::number(Values.VolumeCount));
    FullFileSizeLabel->setText(grouped(Values.VolumeFileSize));
    FullAMSSizeLabel->setText(grouped(Values.TotalSize));
    // The version cannot be measured on disk, so its edit repeats the header value. The other
    // edits propose measured values, written without separators so that EditValues can parse them.
    VersionEdit->setText(QString::number(Values.Version));
    FullFileSizeEdit->setText(QString::number(Values.FileSize));
    VolumeCountEdit->setText(QString::number(Values.MeasuredCount));
    FullAMSSizeEdit->setText(QString::number(Values.MeasuredTotal));
}

// Stops at the first edit that fails. By then the outputs of earlier fields are already set and
// the failing one holds 0, so the outputs may be used only when the result is true. Blanks around
// a number are accepted, but "12a" or an empty text is not. Ranges are left to
// WriteBackupHeaderValues.
bool TMentesSzerkesztesForm::EditValues(qint64& Version, qint64& VolumeFileSize, qint64& VolumeCount,
                                        qint64& TotalSize, QString& Reason) const
{
    struct Field
    {
        const library::TTalvexKeyMaskedEdit* edit;
        const char* caption;
        qint64* value;
    };
    const Field fields[] = {{VersionEdit, "Verziószám", &Version},
                            {FullFileSizeEdit, "Fájl mérete", &VolumeFileSize},
                            {VolumeCountEdit, "Lemezek száma", &VolumeCount},
                            {FullAMSSizeEdit, "Teljes méret", &TotalSize}};
    for (const Field& f : fields) {
        bool ok = false;
        *f.value = f.edit->text().trimmed().toLongLong(&ok);
        if (!ok) {
            Reason = QStringLiteral("A(z) \"%1\" értéke nem szám!").arg(QString::fromUtf8(f.caption));
            return false;
        }
    }
    return true;
}

// Applies to every form in the process until replaced; passing an empty function brings the modal
// dialog back.
void TMentesSzerkesztesForm::SetHandler(THandler Handler)
{
    handlerSlot() = std::move(Handler);
}

const TMentesSzerkesztesForm::THandler& TMentesSzerkesztesForm::Handler()
{
    return handlerSlot();
}

bool RepairBackupHeader(const QString& FileName)
{
    const TBackupHeaderValues values = ReadBackupHeaderValues(FileName);
    TMentesSzerkesztesForm form;
    // Filled once, outside the loop, so that after a warning the user gets back what was typed and
    // not the proposed values.
    form.Fill(values);
    while (true) {
        const auto& handler = TMentesSzerkesztesForm::Handler();
        const int result = handler ? handler(form) : form.exec();
        if (result != QDialog::Accepted) return false;
        qint64 version = 0, fileSize = 0, count = 0, total = 0;
        QString reason;
        if (form.EditValues(version, fileSize, count, total, reason)) {
            // A number that parses but does not fit its field raises here, and the exception
            // leaves the loop and the function with the file unchanged.
            WriteBackupHeaderValues(FileName, version, fileSize, count, total);
            return true;
        }
        // An empty or wrong value is never written as -1: the user is told,
        // and a scripted run stops here.
        library::ShowWarningMessage(library::PlainTextToMarkup(reason));
        // A handler that gives the same answer each time would otherwise keep this loop running
        // forever.
        if (TMentesSzerkesztesForm::Handler()) return false;
    }
}

} // namespace maintenance
