// The maintenance data module and the job record's debug window.

#include "library/CommonMessages.h"
#include "maintenance/DMFBKarbantarto.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/KarbantartasAdatokInfo.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "testsupport/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace maintenance;

// Calls the volume handler directly and checks two results: whether a question was shown, and
// whether the path passed by reference was kept or emptied.
TEST(KarbantartoDM, NextVolumeQuestionOnlyForAMissingLaterVolume)
{
    TKarbantartoDM dm;
    // Constructing the module makes it the one that the global KarbantartoDM() returns.
    EXPECT_EQ(KarbantartoDM(), &dm);
    const QString folder = testsupport::NewTempFolder();
    // Only the file's existence matters to the handler, so it stays empty.
    const QString present = folder + "/csomag.002";
    QFile f(present);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    struct Case
    {
        const char* name;
        int volume;
        QString wanted;
        int answer; // -1: no question expected
        bool keepsPath;
    };
    // Volume 1 brings no question even though csomag.ams does not exist, and volume 2 brings none
    // because its file was created above. Only volume 3 is both later and missing. Answer 6 is Yes
    // and 7 is No.
    const Case cases[] = {
        {"first volume", 1, folder + "/csomag.ams", -1, true},
        {"later volume already there", 2, present, -1, true},
        {"missing volume, Yes", 3, folder + "/csomag.003", 6, true},
        {"missing volume, No", 3, folder + "/csomag.003", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library::TScriptedMessageSink sink;
        // Messages go to the sink while this scope lives, so the sink is declared first and is
        // destroyed after it. A new pair for each case keeps the count of shown messages separate.
        library::TMessageSinkScope scope(&sink);
        if (c.answer >= 0) sink.AddNextAnswer(c.answer);
        dm.UpdateAMS.SetFileName(c.wanted);
        QString next = c.wanted;
        dm.UpdateAMSAMSNextVolume(&dm.UpdateAMS, c.volume, QStringLiteral("üzenet"), next);
        EXPECT_EQ(sink.Shown().size(), c.answer >= 0 ? 1 : 0);
        if (c.answer >= 0) {
            EXPECT_TRUE(sink.ShownTexts().value(0).contains(QStringLiteral("következő (%1.) lemezét").arg(c.volume)));
            EXPECT_EQ(sink.Shown().value(0).Request.Caption, library::CaptionQuestion);
        }
        // After No the path comes back empty. After Yes it is unchanged, although the file is
        // still missing.
        EXPECT_EQ(next, c.keepsPath ? c.wanted : QString());
    }
}

TEST(KarbantartoDM, ConnectionsAndQueriesWorkTogether)
{
    TKarbantartoDM dm;
    // Each connection has its own default transaction, so work on the common tables and on the
    // company tables is committed separately.
    EXPECT_EQ(dm.KarbantartoDB.DefaultTransaction(), &dm.KarbantartoTr);
    EXPECT_EQ(dm.CegDB.DefaultTransaction(), &dm.CegTr);
    EXPECT_EQ(dm.KarbantartoTr.Params(), FBTransactionParams());
    EXPECT_EQ(dm.CegTr.Params(), FBTransactionParams());
    EXPECT_EQ(dm.KarbantartoServerProperties.Protocol(), platform::FbProtocol::Tcp);
    EXPECT_FALSE(dm.UpdateAMS.Active());
    EXPECT_EQ(dm.UpdateAMS.VolumeSize(), 0);
    EXPECT_TRUE(dm.UpdateAMS.CopyFilesToTemp());

    // Both connections on one embedded database: a row written through the
    // common-table query is read back through the company query.
    const QString path = testsupport::NewTempFolder() + "/rendszer.fdb";
    dm.KarbantartoDB.SetDatabaseName(path);
    dm.KarbantartoDB.SetParams(FBConnectionParams("SYSDBA", "", true));
    dm.KarbantartoDB.CreateDatabase();
    ASSERT_TRUE(ExecuteImmediateText(dm.KarbantartoDB, "create table CEGEK (KOD integer, CEGNEV varchar(100))",
                                     false, false));
    // Firebird makes a new table usable for other statements once its creation is committed, so a
    // transaction still open here has to end before the insert.
    if (dm.KarbantartoTr.InTransaction()) dm.KarbantartoTr.Commit();
    dm.KarbantartoTr.StartTransaction();
    dm.KozosQ.SetSQL("insert into CEGEK (KOD, CEGNEV) values (:KOD, :CEGNEV)");
    dm.KozosQ.ParamByName("KOD").SetAsInteger(12);
    // The name contains ű and ő, which Latin-1 lacks, so a wrong character set on either
    // connection would show up in the comparison below.
    dm.KozosQ.ParamByName("CEGNEV").SetAsString(QString::fromUtf8("Árvíztűrő Kft."));
    dm.KozosQ.ExecSQL();
    // The company query runs in another connection's transaction and sees only committed rows, so
    // this must come before CegTr starts.
    dm.KarbantartoTr.Commit();

    // The second connection opens the same file while the first is still connected.
    dm.CegDB.SetDatabaseName(path);
    dm.CegDB.SetParams(FBConnectionParams("SYSDBA", "", true));
    dm.CegDB.Open();
    dm.CegTr.StartTransaction();
    dm.CegQ.SetSQL("select KOD, CEGNEV from CEGEK");
    dm.CegQ.Open();
    EXPECT_EQ(dm.CegQ.RecordCount(), 1);
    EXPECT_EQ(dm.CegQ.Statement().FieldAsString("CEGNEV"), QString::fromUtf8("Árvíztűrő Kft."));
    dm.CegQ.Close();
    dm.CegTr.Commit();
}

TEST(KarbantartasAdatokInfo, ShowsItsFixedTextsModallyAndCloses)
{
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    bool seen = false;
    // ShowJobRecordInfo blocks while its window is open, so the checks are queued beforehand. A
    // zero timer fires once the window's own event loop runs, when the form is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TKarbantartasAdatokInfoForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        seen = true;
        EXPECT_EQ(form->windowTitle(), "KarbantartasAdatok");
        EXPECT_EQ(form->size(), QSize(971, 529));
        // The labels and the edit field are expected to hold their fixed texts, not values taken
        // from the job record.
        EXPECT_EQ(form->ProgramInfoLabel->text(), "ProgramInfo");
        EXPECT_TRUE(form->ProgramInfoLabel->font().underline());
        EXPECT_EQ(form->ProgramPathLabel->text(), "ProgramPath:");
        EXPECT_EQ(form->Edit1->text(), "Edit1");
        EXPECT_EQ(form->BitBtn1->text(), QString::fromUtf8("Bezár [Esc]"));
        // Closes the window from inside its event loop; without this the call below would not
        // return.
        form->BitBtn1->click();
    });
    ShowJobRecordInfo(job, "KarbantartasAdatok");
    // The flag proves that the queued checks ran and found the form, since a lambda that never ran
    // would report no failure.
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
