// The reference login plug-in shipped with the maintenance program.
//
// UserCount is the number of rows of the system database's USERS table (0
// when there is no such table). Login shows a small dialog for the user name
// and password and accepts the user only when a fresh connection to the same
// system database with exactly those values succeeds. Rights are not kept by
// this plug-in: its permission exports grant everything.
//
// It talks to Firebird through the client library's C interface so that it
// carries none of the programs' own code.

#include "maintenance/MordixPlugin.h"

#include <ibase.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include <cstring>
#include <string>

namespace
{

// The test seam: a preset answer instead of the dialog.
struct TPresetAnswer
{
    bool Set = false;
    bool Accept = false;
    std::string User;
    std::string Password;
};
TPresetAnswer g_answer;
int g_dialogs = 0;

void addText(std::string& dpb, char tag, const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (n == 0) return;
    dpb += tag;
    dpb += static_cast<char>(n > 255 ? 255 : n);
    dpb.append(text, n > 255 ? 255 : n);
}

bool isRemote(const char* name)
{
    const std::string s = name ? name : "";
    const size_t colon = s.find(':');
    // "C:..." style drive letters do not exist here; any colon after a
    // host part means a server.
    return colon != std::string::npos && colon > 0 && s.find('/') != 0;
}

// Attaches with the given values; false on any error.
bool attach(const MordixDatabase* database, const char* user, const char* password, isc_db_handle& handle)
{
    if (!database || !database->DatabaseName) return false;
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    addText(dpb, isc_dpb_user_name, user);
    addText(dpb, isc_dpb_password, password);
    addText(dpb, isc_dpb_lc_ctype, database->CharSet);
    // A bare path goes to the embedded engine, as the programs open it.
    if (!isRemote(database->DatabaseName)) addText(dpb, isc_dpb_config, "Providers=Engine12");
    ISC_STATUS_ARRAY status;
    handle = 0;
    const std::string name = database->DatabaseName;
    if (isc_attach_database(status, static_cast<short>(name.size()), name.c_str(), &handle,
                            static_cast<short>(dpb.size()), dpb.data()) != 0) {
        handle = 0;
        return false;
    }
    return true;
}

void detach(isc_db_handle& handle)
{
    ISC_STATUS_ARRAY status;
    if (handle) isc_detach_database(status, &handle);
    handle = 0;
}

// The one integer of a select; false on an error.
bool queryInt(isc_db_handle& db, const char* sql, long long& value)
{
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    static char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                         isc_tpb_nowait};
    if (isc_start_transaction(status, &tr, 1, &db, static_cast<unsigned short>(sizeof tpb), tpb) != 0) return false;
    isc_stmt_handle stmt = 0;
    bool ok = false;
    alignas(XSQLDA) char buffer[XSQLDA_LENGTH(1)];
    auto* out = reinterpret_cast<XSQLDA*>(buffer);
    std::memset(buffer, 0, sizeof buffer);
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    ISC_INT64 result = 0;
    short nullFlag = 0;
    if (isc_dsql_allocate_statement(status, &db, &stmt) == 0 &&
        isc_dsql_prepare(status, &tr, &stmt, 0, sql, 3, out) == 0 && out->sqld == 1) {
        out->sqlvar[0].sqltype = SQL_INT64 + 1;
        out->sqlvar[0].sqlscale = 0;
        out->sqlvar[0].sqllen = sizeof result;
        out->sqlvar[0].sqldata = reinterpret_cast<char*>(&result);
        out->sqlvar[0].sqlind = &nullFlag;
        if (isc_dsql_execute(status, &tr, &stmt, 1, nullptr) == 0 && isc_dsql_fetch(status, &stmt, 1, out) == 0) {
            value = nullFlag ? 0 : result;
            ok = true;
        }
    }
    if (stmt) isc_dsql_free_statement(status, &stmt, DSQL_drop);
    isc_rollback_transaction(status, &tr);
    return ok;
}

bool askUser(void* mainWindow, std::string& user, std::string& password)
{
    ++g_dialogs;
    if (g_answer.Set) {
        user = g_answer.User;
        password = g_answer.Password;
        return g_answer.Accept;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    QDialog dialog(static_cast<QWidget*>(mainWindow));
    dialog.setWindowTitle(QStringLiteral("Bejelentkezés"));
    auto* form = new QFormLayout(&dialog);
    auto* userEdit = new QLineEdit(QString::fromStdString(user), &dialog);
    userEdit->setMaxLength(31);
    auto* passwordEdit = new QLineEdit(&dialog);
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setMaxLength(32);
    form->addRow(QStringLiteral("Felhasználónév:"), userEdit);
    form->addRow(QStringLiteral("Jelszó:"), passwordEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (!user.empty()) passwordEdit->setFocus();
    if (dialog.exec() != QDialog::Accepted) return false;
    user = userEdit->text().toStdString();
    password = passwordEdit->text().toStdString();
    return true;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int Login(void* MainWindow, void*, const MordixDatabase* Database,
                                                 const char* UserName, const char* Password, unsigned char* Accepted)
{
    if (!Accepted) return 1;
    *Accepted = 0;
    std::string user = UserName ? UserName : "";
    std::string password = Password ? Password : "";
    if (!askUser(MainWindow, user, password) || user.empty()) return 0;
    isc_db_handle db = 0;
    if (attach(Database, user.c_str(), password.c_str(), db)) {
        *Accepted = 1;
        detach(db);
    }
    return 0;
}

__attribute__((visibility("default"))) int UserCount(const MordixDatabase* Database)
{
    isc_db_handle db = 0;
    if (!Database || !attach(Database, Database->UserName, Database->Password, db)) return -1;
    long long tables = 0;
    long long users = 0;
    int result = -1;
    if (queryInt(db, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'USERS'", tables))
        result = tables == 0 ? 0 : queryInt(db, "select count(*) from USERS", users) ? static_cast<int>(users) : -1;
    detach(db);
    return result;
}

__attribute__((visibility("default"))) int HasPermission(void) { return 1; }
__attribute__((visibility("default"))) int HasPermissionByUserID(void) { return 1; }
__attribute__((visibility("default"))) int ShowSecurityForm(void) { return 0; }
__attribute__((visibility("default"))) int ChangePassword(void) { return 0; }
__attribute__((visibility("default"))) int GetUIDFromUserName(void) { return 0; }
__attribute__((visibility("default"))) int AddNewPermission(void) { return 0; }
__attribute__((visibility("default"))) int AddNewPermissionToSpecifiedDataDB(void) { return 0; }
__attribute__((visibility("default"))) int ListBannedPermByUserID(void) { return 0; }

// Test seam: answer the login dialog with these values (accept 0 cancels);
// a null user name brings the dialog back.
__attribute__((visibility("default"))) void MordixSetLoginAnswer(int Accept, const char* UserName,
                                                                 const char* Password)
{
    g_answer.Set = UserName != nullptr;
    g_answer.Accept = Accept != 0;
    g_answer.User = UserName ? UserName : "";
    g_answer.Password = Password ? Password : "";
}

// How many times the login asked the user.
__attribute__((visibility("default"))) int MordixLoginDialogCount(void)
{
    return g_dialogs;
}
}
