/*
 * Runs TIBQuery against a real embedded Firebird database and follows the values on into a
 * TVirtualTable. Each test builds its own database through TypesDb, starts a transaction, opens a
 * query over one full row and one NULL row, and checks field types, values and movement. The
 * connection character set is chosen per test, since text lengths and raw bytes depend on it.
 * Table fields have to be created from the open query before rows can be loaded into them.
 */
#include "library/IBQuery.h"
#include "library/VirtualTableUnit.h"
#include "platform/DateTime.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace library;
using platform::FbDatabase;
using platform::FbStatement;
using platform::FbTransaction;

namespace
{

// An embedded database with one table of every common type: a full row and an
// all-NULL row.
struct TypesDb
{
    FbDatabase db;
    // Declared after db, so it is built on an existing database object and destroyed before it.
    FbTransaction tr{&db};
    QByteArray binary;
    platform::TDateTime stamp = platform::EncodeDateTime(2023, 12, 31, 13, 14, 15, 160);

    // The table is committed in a transaction of its own before any row is inserted, because
    // Firebird lets statements use a new table only after that commit. No transaction is active
    // when the constructor ends, so each test starts its own.
    explicit TypesDb(const QString& charSet)
    {
        db.SetDatabaseName(testsupport::NewTempFolder() + "/types.fdb");
        db.SetParams({"user_name=SYSDBA", "lc_ctype=" + charSet});
        db.CreateDatabase();
        tr.SetParams(platform::FbStandardTransactionParams());
        tr.StartTransaction();
        db.ExecuteImmediate(tr,
                            "create table TYPES (SI smallint, I integer, BI bigint, "
                            "VC varchar(10) character set ISO8859_2, DP double precision, N numeric(15,2), "
                            "D date, TS timestamp, MEMO blob sub_type text character set ISO8859_2, "
                            "BIN blob sub_type binary)");
        tr.Commit();
        // The values wrap after 255, so the 300 bytes contain every byte value, zero included; a
        // reader that stopped at a zero byte would be noticed.
        for (int i = 0; i < 300; ++i)
            binary.append(static_cast<char>(i));
        tr.StartTransaction();
        FbStatement ins(&db, &tr);
        ins.SetSQL("insert into TYPES values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        ins.Param(0).SetAsInteger(-7);
        ins.Param(1).SetAsInteger(123456789);
        ins.Param(2).SetAsInt64(1234567890123LL);
        ins.Param(3).SetAsString(QStringLiteral("Őrlő"));
        ins.Param(4).SetAsDouble(2.5);
        // The unscaled number and its decimals: 123456 with 2 stands for 1234.56.
        ins.Param(5).SetAsScaled(123456, 2);
        ins.Param(6).SetAsDate(platform::EncodeDate(2024, 1, 31));
        ins.Param(7).SetAsDateTime(stamp);
        ins.Param(8).SetAsString(QStringLiteral("első sor\r\nmásodik"));
        ins.Param(9).SetAsBytes(binary);
        ins.ExecQuery();
        // Cleared parameters are NULL, so the same prepared statement then inserts the all-NULL
        // row.
        for (int i = 0; i < 10; ++i)
            ins.Param(i).Clear();
        ins.ExecQuery();
        tr.Commit();
    }
};

} // namespace

TEST(IBQuery, FieldsDescribeAndReadEveryType)
{
    TypesDb t(QStringLiteral("UTF8"));
    t.tr.StartTransaction();
    TIBQuery q(&t.db, &t.tr);
    // The explicit order puts the full row first and the NULL row second, which the row numbers
    // below rely on.
    q.SetSQL("select * from TYPES order by SI nulls last");
    q.Open();
    ASSERT_TRUE(q.Active());
    ASSERT_EQ(q.RecordCount(), 2);
    ASSERT_EQ(q.FieldCount(), 10);

    const std::pair<const char*, TFieldType> types[] = {
        {"SI", TFieldType::ftSmallint}, {"I", TFieldType::ftInteger},   {"BI", TFieldType::ftLargeint},
        {"VC", TFieldType::ftString},   {"DP", TFieldType::ftFloat},    {"N", TFieldType::ftBCD},
        {"D", TFieldType::ftDate},      {"TS", TFieldType::ftDateTime}, {"MEMO", TFieldType::ftMemo},
        {"BIN", TFieldType::ftBlob},
    };
    for (const auto& [name, type] : types)
        EXPECT_EQ(q.FieldByName(name)->DataType(), type) << name;
    EXPECT_EQ(q.FieldByName("VC")->Size(), 10); // characters, though UTF-8 takes up to 40 bytes
    EXPECT_EQ(q.FieldByName("N")->Scale(), 2);

    EXPECT_EQ(q.FieldByName("si")->AsInteger(), -7);
    EXPECT_EQ(q.FieldByName("BI")->AsLargeInt(), 1234567890123LL);
    // The value does not fit in 32 bits, and the field raises an error instead of cutting it.
    EXPECT_THROW(q.FieldByName("BI")->AsInteger(), platform::EConvertError);
    EXPECT_EQ(q.FieldByName("VC")->AsString(), QStringLiteral("Őrlő"));
    EXPECT_EQ(q.FieldByName("DP")->AsFloat(), 2.5);
    EXPECT_EQ(q.FieldByName("N")->AsScaledInt64(), 123456);
    // Currency holds four decimals, so the raw 12345600 is the same 1234.56 that the two-decimal
    // field holds as 123456.
    EXPECT_EQ(q.FieldByName("N")->AsCurrency(), platform::Currency::fromRaw(12345600));
    EXPECT_EQ(q.FieldByName("D")->AsDateTime(), platform::EncodeDate(2024, 1, 31));
    // The stamp is a floating-point value that passes through the database's own time format, so
    // it is compared with a tolerance.
    EXPECT_NEAR(q.FieldByName("TS")->AsDateTime(), t.stamp, 1e-9);
    EXPECT_EQ(q.FieldByName("MEMO")->AsString(), QStringLiteral("első sor\r\nmásodik"));
    EXPECT_EQ(q.FieldByName("BIN")->AsBytes(), t.binary);
    EXPECT_EQ(q.FieldByName("BIN")->BlobSize(), 300);
    // Two ways to look up a field: FindField answers an unknown name with null, FieldByName
    // raises.
    EXPECT_EQ(q.FindField("NOPE"), nullptr);
    EXPECT_THROW(q.FieldByName("NOPE"), platform::EDatabaseError);

    // Moving back and forth and by bookmark over the fetched rows.
    const TDataSetBookmark first = q.GetBookmark();
    q.Next();
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.RecNo(), 2);
    for (int i = 0; i < q.FieldCount(); ++i) {
        EXPECT_TRUE(q.Field(i)->IsNull()) << i;
        EXPECT_TRUE(q.Field(i)->AsVariant().IsNull());
    }
    // Reading a NULL as a number raises nothing and gives zero; only IsNull tells it from a stored
    // zero.
    EXPECT_EQ(q.FieldByName("N")->AsCurrency(), platform::Currency());
    // Standing on the last row is not yet the end; it takes one more Next. Last, in contrast, sets
    // the end flag at once.
    q.Next();
    EXPECT_TRUE(q.Eof());
    ASSERT_TRUE(q.GotoBookmark(first));
    EXPECT_EQ(q.FieldByName("I")->AsInteger(), 123456789);
    // A bookmark outside the fetched rows is refused with false.
    EXPECT_FALSE(q.GotoBookmark(5));
    q.Last();
    EXPECT_TRUE(q.Eof());
    // Prior from the last row leads to row 1; only a further Prior, with no row left to go to,
    // sets the begin flag.
    q.Prior();
    EXPECT_EQ(q.RecNo(), 1);
    q.Prior();
    EXPECT_TRUE(q.Bof());
    q.Close();
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.RecordCount(), 0);
    t.tr.Commit();
}

TEST(IBQuery, TableFieldsAreMadeFromTheQuery)
{
    TypesDb t(QStringLiteral("ISO8859_2"));
    t.tr.StartTransaction();
    TIBQuery q(&t.db, &t.tr);
    q.SetSQL("select * from TYPES where I = :I");
    // The named parameter is known as soon as the SQL is set, and it needs its value before Open.
    ASSERT_EQ(q.ParamCount(), 1);
    q.ParamByName("I").SetAsInteger(123456789);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    // AsBytes returns the text in the connection's character set, one byte per letter in
    // ISO8859_2.
    EXPECT_EQ(q.FieldByName("VC")->AsBytes(), QByteArray("\xD5rl\xF5"));

    TVirtualTable table;
    table.Fields().CreateFromDataSet(&q, false, 0);
    ASSERT_EQ(table.FieldCount(), 10);
    // The table has fewer types than the query: smallint and integer share vftInteger, date and
    // timestamp share vftDateTime, and the scaled number becomes a currency.
    const std::pair<const char*, int> codes[] = {
        {"SI", vftInteger}, {"I", vftInteger},  {"BI", vftInt64},    {"VC", vftString}, {"DP", vftFloat},
        {"N", vftCurrency}, {"D", vftDateTime}, {"TS", vftDateTime}, {"MEMO", vftMemo}, {"BIN", vftBlob},
    };
    for (const auto& [name, code] : codes) {
        ASSERT_NE(table.FieldByName(name), nullptr) << name;
        EXPECT_EQ(table.FieldByName(name)->FieldType(), code) << name;
    }
    EXPECT_EQ(table.FieldByName("VC")->Size(), 10);

    // A statement without rows cannot be opened as a dataset.
    TIBQuery u(&t.db, &t.tr);
    u.SetSQL("update TYPES set SI = SI where 1 = 0");
    EXPECT_THROW(u.Open(), platform::EDatabaseError);
    // The failed Open leaves the query usable: the same object then runs the statement, which
    // matches no row.
    u.ExecSQL();
    EXPECT_EQ(u.RowsAffected(), 0);
    t.tr.Commit();
}

TEST(IBQuery, LoadsIntoAVirtualTableValueForValue)
{
    TypesDb t(QStringLiteral("ISO8859_2"));
    t.tr.StartTransaction();
    TIBQuery q(&t.db, &t.tr);
    q.SetSQL("select * from TYPES order by SI nulls last");
    q.Open();
    q.Next(); // the loader returns the query to where it stood
    TVirtualTable table;
    table.Fields().CreateFromDataSet(&q, false, 0);
    table.LoadFromQuery(&q, true);
    EXPECT_EQ(q.RecNo(), 2);
    // Ending the transaction before the values are read proves the copy, since Firebird blobs can
    // only be read within one.
    t.tr.Commit(); // blob contents were copied, not referenced
    ASSERT_EQ(table.RecordCount(), 2);

    table.First();
    EXPECT_EQ(table.FieldByName("SI")->AsInteger(), -7);
    EXPECT_EQ(table.FieldByName("I")->AsInteger(), 123456789);
    EXPECT_EQ(table.FieldByName("BI")->AsInt64(), 1234567890123LL);
    EXPECT_EQ(table.FieldByName("VC")->AsString(), QStringLiteral("Őrlő"));
    EXPECT_EQ(table.FieldByName("DP")->AsFloat(), 2.5);
    EXPECT_EQ(table.FieldByName("N")->AsCurrency(), platform::Currency::fromRaw(12345600)); // exactly 1234.56
    EXPECT_EQ(table.FieldByName("D")->AsDateTime(), platform::EncodeDate(2024, 1, 31));
    EXPECT_NEAR(table.FieldByName("TS")->AsDateTime(), t.stamp, 1e-9);
    EXPECT_EQ(table.FieldByName("MEMO")->AsString(), QStringLiteral("első sor\r\nmásodik"));
    EXPECT_EQ(table.FieldByName("BIN")->AsBlob(), t.binary);

    // The NULL row must arrive as NULLs, not as zeros or empty texts.
    table.Next();
    ASSERT_FALSE(table.Eof());
    for (int i = 0; i < table.FieldCount(); ++i)
        EXPECT_TRUE(table.Fields().Items(i)->IsNull()) << table.Fields().Items(i)->FieldName().toStdString();
}
