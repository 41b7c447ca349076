#pragma once

// The header repair dialog of an .ams backup archive: the four size and count
// fields of the header beside the values measured on disk; confirmed values
// are written into the header and nothing else of the file changes.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QLabel;
class QPushButton;

namespace library
{
class TTalvexKeyMaskedEdit;
}

namespace maintenance
{

// The header's fields and the values measured on disk.
struct TBackupHeaderValues
{
    qint64 Version = 0;        // bytes 8-11 as a little-endian integer
    qint64 VolumeFileSize = 0; // the file size the header records
    qint64 VolumeCount = 0;
    qint64 TotalSize = 0;
    // Measured: the file's size, how many of the file and its ".NNN" volumes
    // exist, and their sizes added up.
    qint64 FileSize = 0;
    qint64 MeasuredCount = 0;
    qint64 MeasuredTotal = 0;
};

// Reads the header and measures the volumes; raises on a file that cannot
// be read or is shorter than a header.
TBackupHeaderValues ReadBackupHeaderValues(const QString& FileName);
// Writes the four values into the header, the other bytes as they are.
// Raises for a value out of its field's range and for a file that cannot be
// written, before anything is written.
void WriteBackupHeaderValues(const QString& FileName, qint64 Version, qint64 VolumeFileSize, qint64 VolumeCount,
                             qint64 TotalSize);

class TMentesSzerkesztesForm : public QDialog
{
    Q_OBJECT

public:
    // Answers instead of the modal run in tests: the form is filled; the
    // handler may change the edits and gives the modal result.
    using THandler = std::function<int(TMentesSzerkesztesForm& Form)>;

    explicit TMentesSzerkesztesForm(QWidget* Parent = nullptr);

    QLabel* VersionLabel;
    QLabel* FullFileSizeLabel;
    QLabel* VolumeCountLabel;
    QLabel* FullAMSSizeLabel;
    library::TTalvexKeyMaskedEdit* VersionEdit;
    library::TTalvexKeyMaskedEdit* FullFileSizeEdit;
    library::TTalvexKeyMaskedEdit* VolumeCountEdit;
    library::TTalvexKeyMaskedEdit* FullAMSSizeEdit;
    QPushButton* OKButton;
    QPushButton* MegseButton;
    QAction* OKAction;
    QAction* MegseAction;

    void Fill(const TBackupHeaderValues& Values);
    // The four edit values; false with the reason when one is empty or no
    // number.
    bool EditValues(qint64& Version, qint64& VolumeFileSize, qint64& VolumeCount, qint64& TotalSize,
                    QString& Reason) const;

    static void SetHandler(THandler Handler);
    static const THandler& Handler();
};

// Runs the dialog on one archive file; true when the user confirmed and the
// header was written. Raises when the file cannot be opened or written.
bool RepairBackupHeader(const QString& FileName);

} // namespace maintenance
