#pragma once

// A query over the Firebird access layer that is one of the library's
// datasets: opening it fetches every row of the result, so the record count,
// bookmarks and moving backwards work as with the old buffered queries. Rows
// are kept as the engine delivered them and converted only when a field is
// read; blob contents are read on demand while the transaction is active.

#include "library/DataSetInterface.h"
#include "platform/Firebird.h"

#include <QString>

#include <memory>
#include <vector>

namespace library
{

class TIBQuery : public TDataSet
{
public:
    explicit TIBQuery(platform::FbDatabase* database = nullptr,
                      platform::FbTransaction* transaction = nullptr);
    ~TIBQuery() override;
    TIBQuery(const TIBQuery&) = delete;
    TIBQuery& operator=(const TIBQuery&) = delete;

    platform::FbDatabase* Database() const { return m_statement.Database(); }
    void SetDatabase(platform::FbDatabase* database);
    // Null means the database's default transaction.
    platform::FbTransaction* Transaction() const { return m_statement.Transaction(); }
    void SetTransaction(platform::FbTransaction* transaction);

    QString SQL() const { return m_statement.SQL(); }
    // Closes the query; parameters keep the values of names that stay.
    void SetSQL(const QString& sql);
    platform::FbParam& ParamByName(const QString& name) { return m_statement.ParamByName(name); }
    // Prepares the statement when needed (in an active transaction).
    int ParamCount();
    platform::FbParam& Param(int index) { return m_statement.Param(index); }

    // Runs a select and fetches all its rows; the first row is current.
    void Open();
    void Close();
    // Runs a statement without a result set.
    void ExecSQL();
    int RowsAffected() const { return m_statement.RowsAffected(); }
    platform::FbStatement& Statement() { return m_statement; }

    bool Active() const override { return m_active; }
    int FieldCount() const override { return static_cast<int>(m_fields.size()); }
    TDataSetField* Field(int index) const override;
    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    bool Eof() const override { return m_eof; }
    bool Bof() const override { return m_bof; }
    int RecordCount() const override { return m_rowCount; }
    int RecNo() const override { return m_rowCount == 0 ? 0 : m_row + 1; }
    TDataSetBookmark GetBookmark() const override { return m_row; }
    bool GotoBookmark(TDataSetBookmark bookmark) override;
    void DisableControls() override { ++m_disableCount; }
    void EnableControls() override;
    bool ControlsDisabled() const override { return m_disableCount > 0; }

    // The current row's bytes (null without rows); for the fields.
    const unsigned char* currentRow() const;

private:
    class Field_;

    void buildFields();

    platform::FbStatement m_statement;
    std::vector<std::unique_ptr<Field_>> m_fields;
    std::vector<unsigned char> m_rows;
    int m_rowLength = 0;
    int m_rowCount = 0;
    int m_row = 0;
    bool m_active = false;
    bool m_eof = true;
    bool m_bof = true;
    int m_disableCount = 0;
};

} // namespace library
