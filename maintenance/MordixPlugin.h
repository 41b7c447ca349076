/*
 * The C interface of the login and user-rights plug-in "Mordix.so" that the
 * maintenance program loads from its Plugin/ folder. Every export is looked
 * up by the name given here; all take and return plain C types, texts are
 * UTF-8 and zero-terminated, and nothing allocated on one side is freed on
 * the other. A plug-in must export every function below except
 * AddNewPermissionToSpecifiedDataDB, which is optional.
 */
#ifndef TALVEX_MORDIX_PLUGIN_H
#define TALVEX_MORDIX_PLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

#define MORDIX_PLUGIN_FILE_NAME "Mordix.so"

/* The program's system database as the caller is connected to it. The
 * plug-in opens connections of its own with these values; it must not keep
 * the pointers after the call returns. */
typedef struct MordixDatabase
{
    int StructSize;           /* sizeof(MordixDatabase) */
    const char* DatabaseName; /* "host[/port]:path" or a bare path (embedded) */
    const char* UserName;     /* the connection's user */
    const char* Password;     /* the connection's password */
    const char* CharSet;      /* lc_ctype, e.g. "ISO8859_2" */
} MordixDatabase;

/* Asks the user to log in (the plug-in may show a dialog of its own over
 * MainWindow, a QWidget* or null). UserName and Password are the values the
 * caller proposes (at most 255 characters each). *Accepted is set non-zero
 * when the user may work on the program's data. Returns 0, or non-zero when
 * the plug-in could not ask at all. */
typedef int (*MordixLoginFunc)(void* MainWindow, void* Security, const MordixDatabase* Database,
                               const char* UserName, const char* Password, unsigned char* Accepted);
/* The number of users defined in the database; -1 when it cannot be read. */
typedef int (*MordixUserCountFunc)(const MordixDatabase* Database);

/* Exports the maintenance program binds but never calls; their arguments are
 * the plug-in's own business. */
typedef int (*MordixOtherFunc)(void);

#ifdef __cplusplus
}
#endif

#endif
