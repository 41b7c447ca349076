/*
 * Reads one company database into a set of display texts and shows them in a small dialog.
 * ShowCompanyInfo drives the path: ReadCompanyInfo fills a TCompanyInfoTexts, Fill copies it into
 * the labels, and then either an installed handler or the modal loop takes the form. The reader
 * borrows the data module's company connection when that module exists and otherwise builds its
 * own for the call. The handler sits in a static slot shared by the forms, so it stays in force
 * until it is replaced.
 */
#include "maintenance/CegInfo.h"

#include "library/ProgressUnit.h"
#include "maintenance/DMFBKarbantarto.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "platform/FormatSettings.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>

#include <memory>

namespace maintenance
{

namespace
{

// The slot is created on first use, so a handler can be set before any form exists. An empty
// function in it means the modal run.
TCegInfoForm::THandler& handlerSlot()
{
    static TCegInfoForm::THandler handler;
    return handler;
}

// Negative counts are shown as zero: -1 gives "0 db.".
QString countText(int count)
{
    return platform::FormatFloat(QStringLiteral("###,##0"), count < 0 ? 0 : count, platform::HungarianFormatSettings()) +
           QStringLiteral(" db.");
}

// Null or empty gives an empty text, so the Max of a table without rows leaves its label blank.
// The slashes in the pattern stand for the date separator, set to a dot here: 5 March 2024 becomes
// "2024. 03. 05.".
QString dateText(const platform::Variant& value)
{
    if (value.IsNull() || value.IsEmpty()) return QString();
    platform::TFormatSettings settings = platform::HungarianFormatSettings();
    settings.DateSeparator = u'.';
    return platform::FormatDateTime(QStringLiteral("yyyy/ mm/ dd."), value.ToDouble(), settings);
}

} // namespace

// The result tells whether the database opened; if it did not, Texts is left as it came in. Name,
// tax number, file name and code are passed through from the caller, while the address, last
// backup, last edit and counts come from the database.
bool ReadCompanyInfo(const TKarbantartasAdatok& Job, const QString& DBFileName, const QString& CompanyName,
                     const QString& TaxNumber, qint32 Code, TCompanyInfoTexts& Texts)
{
    TProgramKonfiguracio config;
    InitProgramKonfiguracio(config);
    config.Connection = Job.Connection;
    TFBConnectionSettings settings;
    ConnectionBlockToSettings(config, settings);
    // The two parts are joined as they stand, so the folder has to end in a separator: "/data/"
    // and "A.FDB" give "/data/A.FDB", but "/data" would give "/dataA.FDB".
    settings.SetDatabasePath(Job.Connection.DatabasePath + DBFileName);

    // The data module's company connection when the program has one.
    std::unique_ptr<platform::FbDatabase> ownDb;
    // Declared after ownDb so that it is destroyed first, while the database it points to still
    // exists.
    std::unique_ptr<platform::FbTransaction> ownTr;
    platform::FbDatabase* db = KarbantartoDM() ? &KarbantartoDM()->CegDB : nullptr;
    if (!db) {
        ownDb = std::make_unique<platform::FbDatabase>();
        ownTr = std::make_unique<platform::FbTransaction>(ownDb.get());
        ownTr->SetParams(FBTransactionParams());
        ownDb->SetDefaultTransaction(ownTr.get());
        db = ownDb.get();
    }
    TTalvexFBProgramOldCeg company(db, &settings, config, Job.Program.ProgramKod);
    library::ShowProgress(QStringLiteral("Céginformációk begyűjtése..."), QStringLiteral("Folyamat"), false, false);
    const bool opened = company.Connect(settings, false);
    if (opened) {
        company.Settings().Load(0, true);
        Texts.Cegnev = CompanyName;
        Texts.Cegcim = company.Settings().GetString(QStringLiteral("CegCim"), QString(), 0);
        Texts.Adoszam = TaxNumber;
        // The counting queries share this one transaction through q. They only read, so it ends in
        // a rollback.
        platform::FbTransaction tr(db);
        tr.SetParams(FBTransactionParams());
        tr.StartTransaction();
        platform::FbStatement q(db, &tr);
        const std::uint8_t kind = Job.Program.ProgramKod;
        // Kind 1 reads the BIZONYLATFEJ group of tables and kind 2 the PENZTAR_ ones. For other
        // kinds the last edit and the three counts keep the caller's values, which ShowCompanyInfo
        // leaves empty rather than "0 db.".
        if (kind == 1 || kind == 2) {
            const bool invoices = kind == 1;
            // The field name passed after the query must match the alias inside it, so change both
            // together.
            Texts.UtolsoSzerkesztes = dateText(QueryVariantValue(
                invoices ? QStringLiteral("Select Max(LASTDATUM) As MaxLASTDATUM From BIZONYLATFEJ")
                         : QStringLiteral("Select Max(DATUM) As MaxDATUM From PENZTAR_BIZONYLATOK"),
                invoices ? QStringLiteral("MaxLASTDATUM") : QStringLiteral("MaxDATUM"), platform::Variant::Null(), q));
            Texts.PartnerekSzama = countText(CountRecords(
                invoices ? QStringLiteral("PARTNERTORZS") : QStringLiteral("PENZTAR_PARTNEREK"), QString(),
                QStringLiteral("RID"), q));
            Texts.BizonylatokSzama = countText(CountRecords(
                invoices ? QStringLiteral("BIZONYLATFEJ") : QStringLiteral("PENZTAR_BIZONYLATOK"), QString(),
                QStringLiteral("RID"), q));
            Texts.BizonylattetelekSzama =
                invoices ? countText(CountRecords(QStringLiteral("BIZONYLATTETELEK"), QString(), QStringLiteral("RID"), q))
                         : QStringLiteral("0 db.");
        }
        // Other kinds keep no documents the box could count.
        tr.Rollback();
        Texts.UtolsoMentes = company.Settings().GetString(QStringLiteral("UtolsoMentes"), QString(), 0);
        Texts.DBFileName = DBFileName;
        Texts.CegKod = QString::number(Code);
    }
    // Reached whether or not the connection opened, so the progress display is closed after a
    // failed Connect too.
    library::CloseProgress();
    company.Disconnect();
    return opened;
}

TCegInfoForm::TCegInfoForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("CegInfoForm"));
    setWindowTitle(QStringLiteral("Információ a kiválasztott cégről"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Takes the member pointer by reference and sets it to the new value label. The row number
    // advances after the second cell, which keeps caption and value on the same line.
    auto add = [&](const QString& caption, const char* name, QLabel*& label) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        // Plain text keeps a company name such as "<b>X" from being read as markup.
        label->setTextFormat(Qt::PlainText);
        grid->addWidget(label, row++, 1);
    };
    add(QStringLiteral("Cég neve:"), "CegnevLabel", CegnevLabel);
    add(QStringLiteral("Cég címe:"), "CegcimLabel", CegcimLabel);
    add(QStringLiteral("Adatbázis:"), "DBFileNameLabel", DBFileNameLabel);
    add(QStringLiteral("Cég adószáma:"), "AdoszamLabel", AdoszamLabel);
    add(QStringLiteral("Bizonylatok száma:"), "BizonylatokSzamaLabel", BizonylatokSzamaLabel);
    add(QStringLiteral("Bizonylattételek száma:"), "BizonylattetelekSzamaLabel", BizonylattetelekSzamaLabel);
    add(QStringLiteral("Utolsó szerkesztés:"), "UtolsoSzerkesztesLabel", UtolsoSzerkesztesLabel);
    add(QStringLiteral("Utolsó mentés:"), "UtolsoMentesLabel", UtolsoMentesLabel);
    add(QStringLiteral("Partnerek száma:"), "PartnerekSzamaLabel", PartnerekSzamaLabel);
    add(QStringLiteral("Cég kódja:"), "CegKodLabel", CegKodLabel);
    // The box has no close button of its own in the grid; the shortcut works because addAction
    // attaches the action to the form.
    BezarAction = new QAction(QStringLiteral("Bezár"), this);
    BezarAction->setObjectName(QStringLiteral("BezarAction"));
    BezarAction->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(BezarAction, &QAction::triggered, this, [this] { BezarActionExecute(); });
    addAction(BezarAction);
}

void TCegInfoForm::Fill(const TCompanyInfoTexts& t)
{
    CegnevLabel->setText(t.Cegnev);
    CegcimLabel->setText(t.Cegcim);
    DBFileNameLabel->setText(t.DBFileName);
    AdoszamLabel->setText(t.Adoszam);
    BizonylatokSzamaLabel->setText(t.BizonylatokSzama);
    BizonylattetelekSzamaLabel->setText(t.BizonylattetelekSzama);
    UtolsoSzerkesztesLabel->setText(t.UtolsoSzerkesztes);
    UtolsoMentesLabel->setText(t.UtolsoMentes);
    PartnerekSzamaLabel->setText(t.PartnerekSzama);
    CegKodLabel->setText(t.CegKod);
}

// Closing ends exec() but does not delete the form, which matters because ShowCompanyInfo keeps it
// on the stack.
void TCegInfoForm::BezarActionExecute()
{
    close();
}

// Passing an empty handler brings the modal run back.
void TCegInfoForm::SetHandler(THandler Handler)
{
    handlerSlot() = std::move(Handler);
}

const TCegInfoForm::THandler& TCegInfoForm::Handler()
{
    return handlerSlot();
}

void ShowCompanyInfo(const QString& DBFileName, const QString& CompanyName, const QString& TaxNumber, qint32 Code)
{
    TCompanyInfoTexts texts;
    if (!ReadCompanyInfo(KarbantartasAdatok(), DBFileName, CompanyName, TaxNumber, Code, texts)) return;
    // The form lives until this function returns, so a handler must not keep the reference it is
    // given.
    TCegInfoForm form;
    form.Fill(texts);
    if (TCegInfoForm::Handler())
        TCegInfoForm::Handler()(form);
    else
        form.exec();
}

} // namespace maintenance
