// The earlier returns of a company and the corrections of a period, listed
// from the stored files of a demo company and reopened in the workspace.
#include "library/CommonMessages.h"
#include "output/TalvexControls.h"
#include "platform/DateTime.h"
#include "returns_ui/Cegvalasztas.h"
#include "returns_ui/Embervalasztas.h"
#include "returns_ui/Korabbiak.h"
#include "returns_ui/Main.h"
#include "returns_ui/tests/RunText.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace returns_ui;

namespace
{

// The suite writes one demo folder, and each test sets the message sink, the settings and the
// company record anew. The stored files are shared, so a changed time stamp stays for later tests:
// a test that compares stamps sets them itself first, and one that needs other files uses a folder
// of its own.
class EarlierReturnsTest : public ::testing::Test
{
protected:
    // One demo folder for the suite: the stored returns are written by the
    // converter and the writer, which takes a while.
    static void SetUpTestSuite()
    {
        s_root = new QString(testsupport::NewTempFolder() + QStringLiteral("/companies"));
        // The counts in the tests rest on these arguments: months 01, 02 and 12 become 060801.xml,
        // 060802.xml and 060812.xml, and 03:01 and 03:02 become the March corrections 080301.xml
        // and 080302.xml.
        const TRun r = runProgram(QStringLiteral("python3"),
                                  {QStringLiteral(TALVEX_SOURCE_DIR "/tools/companytool/companytool"),
                                   QStringLiteral("demo"), *s_root, QStringLiteral("--stored"),
                                   QStringLiteral("01,02,12"), QStringLiteral("--corrections"),
                                   QStringLiteral("03:01,03:02"), QStringLiteral("--returnstool"),
                                   testsupport::ProgramPath(QStringLiteral("returnstool"))});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }

    void SetUp() override
    {
        m_sink.ClearShown();
        library::SetMessageSink(&m_sink);
        // The settings are global, so they start from the defaults again in each test. The paths
        // must be set before ListCompanySources, which finds the company through them.
        Settings() = DefaultSettings(QStringLiteral("1.0.0"));
        Settings().BerPath = *s_root + QStringLiteral("/Ruv2006/");
        Settings().VordanPath = *s_root + QStringLiteral("/Vord2006/");
        Settings().KelvarPath = *s_root + QStringLiteral("/Kelv2006/");
        ProgramFolder = testsupport::NewTempFolder() + QLatin1Char('/');
        const TCompanyListing listing = ListCompanySources(1, Settings());
        ASSERT_FALSE(listing.Companies.empty());
        m_company = listing.Companies[0];
    }
    // The sink is a member of the fixture and dies with it, so the global pointer has to be
    // cleared first.
    void TearDown() override { library::SetMessageSink(nullptr); }

    // Caption and text of each message are joined by a tab, so one comparison covers both.
    QStringList shown() const
    {
        QStringList out;
        for (const auto& m : m_sink.Shown())
            out << m.Request.Caption + QLatin1Char('\t') + m.Request.PlainText();
        return out;
    }

    static QStringList lines(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    // Column 0 is the caption and the others are sub-items, shifted by one: column 2 reads
    // SubItems.value(1).
    static QStringList column(const output::TTalvexListView* list, int column)
    {
        QStringList out;
        for (int i = 0; i < list->ItemCount(); ++i) {
            const output::TTalvexListItem& item = list->Items()->Item(i);
            out << (column == 0 ? item.Caption : item.SubItems.value(column - 1));
        }
        return out;
    }

    static QString* s_root;
    library::TScriptedMessageSink m_sink;
    TCegRecord m_company;
};

QString* EarlierReturnsTest::s_root = nullptr;

// Runs body on the workspace once it is the modal window (its loading
// processes events first, under a progress window), then closes it.
void onWorkspace(const std::function<void(TEmbervalasztasForm&)>& body, int tries = 3000)
{
    // Has to be called before the action that opens the workspace, because that action blocks
    // until the window closes. Each try waits 10 ms, so 3000 retries give about 30 seconds. The
    // body is copied into the timer, but the locals it captures by reference are not and must
    // outlive it.
    QTimer::singleShot(10, [body, tries] {
        auto* form = qobject_cast<TEmbervalasztasForm*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible()) {
            if (tries > 0) onWorkspace(body, tries - 1);
            return;
        }
        body(*form);
        // Ends the modal loop, so the blocked call in the test returns only after the body has
        // run.
        form->reject();
    });
}

} // namespace

TEST_F(EarlierReturnsTest, StoredMonthsListOneLineEach)
{
    TKorabbiakForm form;
    ASSERT_EQ(form.ListEarlierReturns(1, m_company, false), 3);
    EXPECT_EQ(lines(form.HonapokLB),
              (QStringList{QStringLiteral("1 - január"), QStringLiteral("2 - február"), QStringLiteral("12 - december")}));
    // The month numbers and the file names run parallel to the rows: row 2 is month 12 and
    // 060812.xml.
    EXPECT_EQ(form.HonapokILC, (std::vector<int>{1, 2, 12}));
    EXPECT_EQ(form.FileNamesLC, (QStringList{m_company.Folder + QStringLiteral("060801.xml"),
                                             m_company.Folder + QStringLiteral("060802.xml"),
                                             m_company.Folder + QStringLiteral("060812.xml")}));
    EXPECT_EQ(form.HonapokLB->currentRow(), 0);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korábbi bevallások / adatszolgáltatások"));
    EXPECT_EQ(form.CegnevLabel->text(), QStringLiteral("Kovács és Társa Kft."));
    EXPECT_EQ(form.AdoszamLabel->text(), QStringLiteral("12345676-2-41"));

    // Two corrections of March make one line in correction mode.
    ASSERT_EQ(form.ListEarlierReturns(1, m_company, true), 1);
    EXPECT_EQ(lines(form.HonapokLB), QStringList{QStringLiteral("3 - március")});
    EXPECT_EQ(form.HonapokILC, std::vector<int>{3});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korábbi helyesbítés / önellenőrzés"));
    EXPECT_EQ(form.HonapokLB->palette().color(QPalette::Base), QColor(0xFB, 0xD0, 0xD0));
    // With nothing to list the count is 0, yet the title still follows the kind: kind 2 has no
    // self-revision in it.
    ASSERT_EQ(form.ListEarlierReturns(2, m_company, true), 0);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korábbi helyesbítés"));
}

TEST_F(EarlierReturnsTest, FileNamesAreMatchedAsTheListsNeedThem)
{
    // Only the copy gets the new folder; the suite's stored files stay out of this test.
    TCegRecord company = m_company;
    company.Folder = testsupport::NewTempFolder() + QLatin1Char('/');
    // Names the folder lists in another order, in another case, of other
    // lengths and with months that are no months.
    for (const char* name : {"060813.xml", "0608AB.xml", "060803.XML", "0608031.xml", "06080.xml",
                             "0608403.xml", "0608411.xml", "060805.xml.bak", "0608410.xml", "080912.xml"})
        testsupport::WriteFile(company.Folder + QString::fromLatin1(name), "x");
    // By its name alone this would be July, so a row for month 7 would show that folders are taken
    // for files.
    QDir().mkpath(company.Folder + QStringLiteral("060807.xml")); // a folder, not a stored file

    TKorabbiakForm form;
    // Kind 1 takes 0608 and exactly two more characters, with the extension in either case. The
    // rows follow the file names: 060803 gives March, 060813 a bare 13, and 0608AB, which is no
    // number, 0. 06080 is too short, 0608031 too long, and the .bak file has another ending.
    ASSERT_EQ(form.ListEarlierReturns(1, company, false), 3);
    EXPECT_EQ(lines(form.HonapokLB),
              (QStringList{QStringLiteral("3 - március"), QStringLiteral("13"), QStringLiteral("0")}));
    EXPECT_EQ(form.FileNamesLC.first(), company.Folder + QStringLiteral("060803.XML"));

    // Kind 6 has the longer code 06084, so 0608403, 0608410 and 0608411 give 3, 10 and 11,
    // although 11 was written before 10. 0608031 is as long but has another code.
    ASSERT_EQ(form.ListEarlierReturns(6, company, false), 3);
    EXPECT_EQ(lines(form.HonapokLB),
              (QStringList{QStringLiteral("3 - 06084-es bevallás"), QStringLiteral("10 - 06084-es bevallás"),
                           QStringLiteral("11 - 06084-es bevallás")}));
    // Short code "08" and four characters: the correction of September.
    ASSERT_EQ(form.ListEarlierReturns(1, company, true), 1);
    EXPECT_EQ(lines(form.HonapokLB), QStringList{QStringLiteral("9 - szeptember")});
}

TEST_F(EarlierReturnsTest, NoStoredReturnOnlyTellsSo)
{
    TCegRecord company = m_company;
    company.Folder = testsupport::NewTempFolder() + QLatin1Char('/');
    bool shownWindow = false;
    // The timer fires inside the modal loop if a window does come up, and closes it so that the
    // test cannot hang there.
    QTimer::singleShot(0, [&shownWindow] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shownWindow = true;
            modal->close();
        }
    });
    ShowEarlierReturns(1, company, false);
    // Without a modal loop the timer is still pending. It has to fire here, while the local flag
    // it refers to exists.
    QApplication::processEvents();
    EXPECT_FALSE(shownWindow);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Információ\tNincsenek korábbi bevallások.")});
}

TEST_F(EarlierReturnsTest, CorrectionsOfAPeriodWithTheirTimeStamps)
{
    const QDateTime stamp(QDate(2007, 3, 14), QTime(9, 5, 31));
    for (const char* name : {"080301.xml", "080302.xml"}) {
        QFile f(m_company.Folder + QString::fromLatin1(name));
        // The file must be open for its time to be set, and ReadWrite leaves the stored content as
        // it is, which the reopening test still reads.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    TOnreviziokForm form;
    ASSERT_EQ(form.Prepare(1, m_company, 3), 2);
    EXPECT_EQ(column(form.HelyesbitesekLV, 0), (QStringList{QStringLiteral("01."), QStringLiteral("02.")}));
    EXPECT_EQ(column(form.HelyesbitesekLV, 1),
              (QStringList{QStringLiteral("080301.xml"), QStringLiteral("080302.xml")}));
    EXPECT_EQ(column(form.HelyesbitesekLV, 2), (QStringList{QStringLiteral("2007. 03. 14. 09:05:31"),
                                                            QStringLiteral("2007. 03. 14. 09:05:31")}));
    // The serials run parallel to the rows; they come from the last two digits of the file names.
    EXPECT_EQ(form.SorszamokIL, (std::vector<int>{1, 2}));
    EXPECT_EQ(form.HelyesbitesekLV->ItemIndex(), 0);
    // The form is never shown here, so isVisible() would be false for each label; isHidden() tells
    // whether the label itself was hidden.
    EXPECT_FALSE(form.HonapTextLabel->isHidden());
    EXPECT_EQ(form.HonapLabel->text(), QStringLiteral("március"));
    EXPECT_EQ(form.HelyesbitesekLV->palette().color(QPalette::Base), QColor(0xFB, 0xD0, 0xD0));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Időszakon belüli helyesbítés / önellenőrzés"));

    // Every month: the month's name before the number, no month label.
    ASSERT_EQ(form.Prepare(1, m_company, 0), 2);
    EXPECT_EQ(column(form.HelyesbitesekLV, 0),
              (QStringList{QStringLiteral("március, 01."), QStringLiteral("március, 02.")}));
    EXPECT_TRUE(form.HonapTextLabel->isHidden());
    EXPECT_TRUE(form.HonapLabel->isHidden());
    // Another month has none; the window still opens with the empty list.
    EXPECT_EQ(form.Prepare(1, m_company, 4), 0);
    EXPECT_EQ(form.Prepare(2, m_company, 3), 0);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Időszakon belüli helyesbítés"));
}

TEST_F(EarlierReturnsTest, ReopeningACorrectionKeepsItsRowSelected)
{
    TOnreviziokForm form;
    ASSERT_EQ(form.Prepare(1, m_company, 3), 2);
    // Prepare selects row 0, so only another row can show that the selection survives the new
    // reading.
    form.HelyesbitesekLV->SetItemIndex(1);
    const QString file = m_company.Folder + QStringLiteral("080302.xml");
    TEmbervalasztasForm* opened = nullptr;
    onWorkspace([&](TEmbervalasztasForm& workspace) {
        opened = &workspace;
        EXPECT_EQ(workspace.Docs().CorrectionSerial(), 2);
        // Something changes the file while the workspace is open.
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(QDateTime(QDate(2006, 4, 1), QTime(8, 0, 0)), QFileDevice::FileModificationTime));
    });
    // Returns after the workspace has closed; the new time stamp in the row below proves that the
    // list was read again.
    form.ModositActionExecute();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(shown().isEmpty()) << shown().join(QLatin1Char('\n')).toStdString();
    // The list was read again, and the same row is selected.
    ASSERT_EQ(form.HelyesbitesekLV->ItemCount(), 2);
    EXPECT_EQ(form.HelyesbitesekLV->ItemIndex(), 1);
    EXPECT_EQ(form.HelyesbitesekLV->Items()->Item(1).SubItems.value(1), QStringLiteral("2006. 04. 01. 08:00:00"));
}

TEST_F(EarlierReturnsTest, AnOrdinaryLineOpensTheStoredReturn)
{
    TKorabbiakForm form;
    ASSERT_EQ(form.ListEarlierReturns(1, m_company, false), 3);
    // Row 2 is December, the last of months 1, 2 and 12, so opening the preselected first row
    // instead would fail the month check.
    form.HonapokLB->setCurrentRow(2);
    TEmbervalasztasForm* opened = nullptr;
    int persons = -1;
    onWorkspace([&](TEmbervalasztasForm& workspace) {
        // Kept only to be compared with null later, as the window may be gone by then; the person
        // count is therefore read here, while it is open.
        opened = &workspace;
        persons = workspace.Docs().Count();
        // The December return, not the March export.
        EXPECT_EQ(workspace.Docs().Month(), 12);
    });
    form.ModositActionExecute();
    EXPECT_NE(opened, nullptr);
    EXPECT_EQ(persons, 3);
    EXPECT_TRUE(form.HonapokLB->hasFocus() || !form.isVisible());
}
