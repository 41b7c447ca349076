#pragma once

// A small access layer over the Firebird 3 client library (its OO API): a
// database attachment, explicit transactions, prepared statements with
// parameters and a forward cursor, blobs, execute immediate and the services
// the programs use. NUMERIC and DECIMAL values stay exact scaled integers;
// text is converted from the connection character set once, when read.
// Every failure is raised as EDatabaseError with the SQL code and the
// engine's error code.

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform
{

class FbTransaction;
class FbStatement;

// A database name with a server part ("host:path", "host/port:path",
// "inet://..."); a bare path or an alias opens through the embedded engine.
bool FbIsRemoteName(const QString& databaseName);

// The Firebird character set id of a name such as "ISO8859_2" (case-insensitive);
// -1 when unknown.
int FbCharSetId(const QString& name);

// Kind of value a column or parameter holds.
enum class FbKind : std::uint8_t
{
    Unknown,
    Char, // CHAR: trailing blanks are dropped when read as text
    VarChar,
    Smallint,
    Integer,
    Bigint,
    Float,
    Double,
    Date,
    Time,
    Timestamp,
    Boolean,
    Blob, // sub_type 1 is text, anything else binary
    Array,
};

// One column of a result, as the prepared statement describes it.
struct FbColumn
{
    QString Name;         // the alias the select list gives
    QString FieldName;    // the underlying field ('' for expressions)
    QString RelationName; // its table ('' for expressions)
    FbKind Kind = FbKind::Unknown;
    int SqlType = 0; // the engine's type code without the null bit
    int SubType = 0;
    int Scale = 0;        // decimal places (0 or more) of an exact number
    unsigned Length = 0;  // bytes in the message buffer
    unsigned CharSet = 0; // character set id of text
    unsigned Offset = 0;
    unsigned NullOffset = 0;
    bool Nullable = true;

    bool IsExact() const { return Scale > 0; }
    bool IsTextBlob() const { return Kind == FbKind::Blob && SubType == 1; }
};

// A database attachment. Params are "name=value" lines: user_name, password,
// lc_ctype, sql_role_name, sql_dialect, num_buffers, and for CreateDatabase
// page_size and set_db_charset. A bare path is always opened with the embedded
// engine (Providers=Engine12), so no running server takes it over loopback.
class FbDatabase
{
public:
    FbDatabase();
    ~FbDatabase();
    FbDatabase(const FbDatabase&) = delete;
    FbDatabase& operator=(const FbDatabase&) = delete;

    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& name) { m_databaseName = name; }
    const QStringList& Params() const { return m_params; }
    void SetParams(const QStringList& params) { m_params = params; }
    // The value of one parameter line ('' when absent).
    QString ParamValue(const QString& name) const;

    void Open();
    // Rolls back the transactions still active, then detaches.
    void Close();
    bool Connected() const;
    // Creates the database file (its parameters as for Open) and stays attached.
    void CreateDatabase();
    // Drops the attached database.
    void DropDatabase();

    // The character set the attachment talks in (lc_ctype; "NONE" without one).
    QString CharSet() const { return m_charSet; }

    FbTransaction* DefaultTransaction() const { return m_defaultTransaction; }
    void SetDefaultTransaction(FbTransaction* transaction) { m_defaultTransaction = transaction; }
    // The transactions created on this database that are still alive.
    const std::vector<FbTransaction*>& Transactions() const { return m_transactions; }
    // Rolls back every active transaction of this database.
    void RollbackActiveTransactions();

    // Execute immediate in dialect 3 without parameters or output.
    void ExecuteImmediate(FbTransaction& transaction, const QString& sql);

    // Names of the stored procedures, trimmed (a short read transaction of its own).
    QStringList StoredProcedureNames();

    // --- used by the layer itself ---
    struct Impl;
    Impl* impl() const { return m_impl.get(); }
    QByteArray encodeText(const QString& text) const;
    QString decodeText(const char* data, int length, unsigned charSetId) const;
    unsigned connectionCharSetId() const { return m_charSetId; }
    // Changes with every attach, so statements notice a new connection.
    unsigned generation() const { return m_generation; }
    void registerTransaction(FbTransaction* transaction);
    void unregisterTransaction(FbTransaction* transaction);

private:
    void attach(bool create);

    std::unique_ptr<Impl> m_impl;
    QString m_databaseName;
    QStringList m_params;
    QString m_charSet = QStringLiteral("NONE");
    unsigned m_charSetId = 0;
    unsigned m_generation = 0;
    FbTransaction* m_defaultTransaction = nullptr;
    std::vector<FbTransaction*> m_transactions;
};

// A transaction. Params are the TPB lines: read_committed, rec_version,
// no_rec_version, concurrency, consistency, nowait, wait, read, write,
// lock_timeout=N. Without lines it is a snapshot (concurrency) read-write wait
// transaction, as the engine's default.
class FbTransaction
{
public:
    explicit FbTransaction(FbDatabase* database = nullptr);
    ~FbTransaction();
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    FbDatabase* DefaultDatabase() const { return m_database; }
    void SetDefaultDatabase(FbDatabase* database);
    const QStringList& Params() const { return m_params; }
    void SetParams(const QStringList& params) { m_params = params; }

    void StartTransaction();
    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();
    bool InTransaction() const { return m_handle != nullptr; }

    // The engine's handle (Firebird::ITransaction*), null when not active.
    void* handle() const { return m_handle; }
    // Called by the database when it detaches.
    void databaseGone();

private:
    void release();

    FbDatabase* m_database = nullptr;
    QStringList m_params;
    void* m_handle = nullptr;
};

// The read_committed, rec_version, nowait lines the programs' own transactions carry.
QStringList FbStandardTransactionParams();

// A parameter value bound by name or position.
class FbParam
{
public:
    enum class Type : std::uint8_t
    {
        Null,
        String,
        Int64,
        Scaled, // an exact number: m_int with m_scale decimals
        Double,
        DateTime,
        Date,
        Time,
        Boolean,
        Bytes,
    };

    QString Name() const { return m_name; }
    bool IsNull() const { return m_type == Type::Null; }
    Type ValueType() const { return m_type; }

    void Clear() { m_type = Type::Null; }
    void SetAsString(const QString& value);
    void SetAsInteger(int value) { SetAsInt64(value); }
    void SetAsInt64(std::int64_t value);
    // An exact number as an unscaled integer and its decimal places.
    void SetAsScaled(std::int64_t unscaled, int scale);
    void SetAsDouble(double value);
    void SetAsDateTime(TDateTime value);
    void SetAsDate(TDateTime value);
    void SetAsTime(TDateTime value);
    void SetAsBoolean(bool value);
    // Bytes as they are: a binary blob, or text of character set OCTETS.
    void SetAsBytes(const QByteArray& value);
    // Null and Empty become NULL; currency stays exact (four decimals).
    void SetAsVariant(const Variant& value);

    // --- used by the statement ---
    const QString& text() const { return m_text; }
    const QByteArray& bytes() const { return m_bytes; }
    std::int64_t intValue() const { return m_int; }
    int scale() const { return m_scale; }
    double doubleValue() const { return m_double; }
    void setName(const QString& name) { m_name = name; }

private:
    QString m_name;
    Type m_type = Type::Null;
    QString m_text;
    QByteArray m_bytes;
    std::int64_t m_int = 0;
    int m_scale = 0;
    double m_double = 0;
};

// A statement: prepared from SQL with ":Name" or "?" parameters, executed in a
// transaction; a select opens a forward cursor read with Next. Field values are
// read from the current row, or from a copy of a row's bytes (RowData) that a
// caller keeps, as long as the transaction lives for blobs.
class FbStatement
{
public:
    explicit FbStatement(FbDatabase* database = nullptr, FbTransaction* transaction = nullptr);
    ~FbStatement();
    FbStatement(const FbStatement&) = delete;
    FbStatement& operator=(const FbStatement&) = delete;

    FbDatabase* Database() const { return m_database; }
    void SetDatabase(FbDatabase* database);
    // Null means the database's default transaction.
    FbTransaction* Transaction() const { return m_transaction; }
    void SetTransaction(FbTransaction* transaction);

    QString SQL() const { return m_sql; }
    // Changing the text unprepares the statement.
    void SetSQL(const QString& sql);
    // Off: ":" is not read as the start of a parameter name (PSQL bodies).
    void SetParamCheck(bool check) { m_paramCheck = check; }

    void Prepare();
    bool Prepared() const;
    void Unprepare();

    int ParamCount() const { return static_cast<int>(m_params.size()); }
    FbParam& Param(int index);
    // Case-insensitive; raises when the statement has no such parameter.
    // Every occurrence of a repeated name takes the same value.
    FbParam& ParamByName(const QString& name);
    FbParam* FindParam(const QString& name);

    // Runs the statement; a select opens its cursor on the first row.
    void ExecQuery();
    // Moves to the next row; false (and Eof) after the last.
    bool Next();
    bool Eof() const { return m_eof; }
    bool Open() const { return m_cursor != nullptr; }
    // Closes the cursor; the statement stays prepared.
    void Close();
    // Rows inserted, updated or deleted by the last run; -1 after a statement
    // of a kind that changes no rows (definitions, generators), as the access
    // components report it.
    int RowsAffected() const { return m_rowsAffected; }
    bool IsSelect() const;

    int FieldCount() const { return static_cast<int>(m_columns.size()); }
    const std::vector<FbColumn>& Columns() const { return m_columns; }
    const FbColumn& Column(int index) const { return m_columns.at(index); }
    // -1 when absent; case-insensitive.
    int FieldIndex(const QString& name) const;

    // The current row's message buffer.
    const unsigned char* RowData() const;
    int RowLength() const { return static_cast<int>(m_row.size()); }

    // Values of column `index` in `row` (the current row when null).
    bool IsNull(int index, const unsigned char* row = nullptr) const;
    QString AsString(int index, const unsigned char* row = nullptr) const;
    std::int64_t AsInt64(int index, const unsigned char* row = nullptr) const;
    // Exact numbers unscaled (12.34 in NUMERIC(9,2) gives 1234); others as AsInt64.
    std::int64_t AsScaled(int index, const unsigned char* row = nullptr) const;
    double AsDouble(int index, const unsigned char* row = nullptr) const;
    TDateTime AsDateTime(int index, const unsigned char* row = nullptr) const;
    bool AsBoolean(int index, const unsigned char* row = nullptr) const;
    // Blob contents, or the raw bytes of text; empty for other kinds.
    QByteArray AsBytes(int index, const unsigned char* row = nullptr) const;
    // Exact numbers with up to four decimals become Currency, wider ones Double.
    Variant AsVariant(int index, const unsigned char* row = nullptr) const;

    // By name on the current row; raise when the name is unknown.
    bool FieldIsNull(const QString& name) const;
    QString FieldAsString(const QString& name) const;
    std::int64_t FieldAsInt64(const QString& name) const;
    Variant FieldAsVariant(const QString& name) const;

private:
    struct Impl;
    FbTransaction* activeTransaction() const;
    void parseSql();
    void describe();
    const unsigned char* rowOrCurrent(const unsigned char* row) const;
    int checkedIndex(const QString& name) const;
    QByteArray readBlob(const unsigned char* idData) const;

    std::unique_ptr<Impl> m_impl;
    FbDatabase* m_database = nullptr;
    FbTransaction* m_transaction = nullptr;
    QString m_sql;
    QString m_preparedSql;
    bool m_paramCheck = true;
    unsigned m_generation = 0;
    std::vector<FbParam> m_params;
    std::vector<int> m_paramSlots; // parameter index of each "?" in order
    std::vector<FbColumn> m_columns;
    std::vector<unsigned char> m_row;
    void* m_cursor = nullptr;
    bool m_eof = true;
    int m_rowsAffected = 0;
};

// One user of the server's security database.
struct FbUserInfo
{
    QString UserName;
    QString Password; // only sent, never read back
    QString FirstName;
    QString MiddleName;
    QString LastName;
    int UserId = 0;
    int GroupId = 0;
    bool Admin = false;
};

struct FbServerVersion
{
    QString ServerVersion;        // "LI-V3.0.11.33703 Firebird 3.0"
    QString ServerImplementation; // "Firebird/Linux/AMD/Intel/x64"
    int ServiceVersion = 0;
};

enum class FbProtocol : std::uint8_t
{
    Local,
    Tcp,
};

// The service manager of a server (TCP) or of the embedded engine (Local).
// Params are "user_name=" and "password=" lines.
class FbService
{
public:
    FbService();
    ~FbService();
    FbService(const FbService&) = delete;
    FbService& operator=(const FbService&) = delete;

    QString ServerName() const { return m_serverName; }
    // "host" or "host/port".
    void SetServerName(const QString& name) { m_serverName = name; }
    FbProtocol Protocol() const { return m_protocol; }
    void SetProtocol(FbProtocol protocol) { m_protocol = protocol; }
    const QStringList& Params() const { return m_params; }
    void SetParams(const QStringList& params) { m_params = params; }

    void Attach();
    void Detach();
    bool Active() const { return m_handle != nullptr; }

    FbServerVersion FetchVersionInfo();
    // Validation with the sweep option; waits until the service has finished
    // and returns its output lines.
    QStringList SweepDatabase(const QString& databaseName);
    // All users, or the one named (empty when it does not exist).
    std::vector<FbUserInfo> DisplayUsers(const QString& userName = QString());
    void AddUser(const FbUserInfo& user);
    // Changes the password (when given) and the names of an existing user.
    void ModifyUser(const FbUserInfo& user);
    void DeleteUser(const QString& userName);

private:
    void start(const QByteArray& spb);
    QByteArray queryAll(unsigned char item);
    void requireActive() const;

    QString m_serverName;
    FbProtocol m_protocol = FbProtocol::Local;
    QStringList m_params;
    void* m_handle = nullptr;
};

} // namespace platform
