// Stand-in login plug-ins for the tests, built in variants: complete, without
// the optional export (STUB_NO_OPTIONAL) and without ListBannedPermByUserID
// (STUB_NO_LISTBANNED). The test sets the user count and the login's answer
// through the Stub* exports and reads back how often Login was called.

#include "maintenance/MordixPlugin.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
int g_userCount = 0;
int g_accept = 0;
int g_logins = 0;
}

EXPORT int Login(void*, void*, const MordixDatabase* Database, const char*, const char*, unsigned char* Accepted)
{
    ++g_logins;
    *Accepted = Database && Database->StructSize == sizeof(MordixDatabase) ? static_cast<unsigned char>(g_accept) : 0;
    return 0;
}
EXPORT int UserCount(const MordixDatabase*)
{
    return g_userCount;
}
EXPORT int HasPermission(void) { return 1; }
EXPORT int HasPermissionByUserID(void) { return 1; }
EXPORT int ShowSecurityForm(void) { return 0; }
EXPORT int ChangePassword(void) { return 0; }
EXPORT int GetUIDFromUserName(void) { return 0; }
EXPORT int AddNewPermission(void) { return 0; }
#ifndef STUB_NO_OPTIONAL
EXPORT int AddNewPermissionToSpecifiedDataDB(void) { return 0; }
#endif
#ifndef STUB_NO_LISTBANNED
EXPORT int ListBannedPermByUserID(void) { return 0; }
#endif

EXPORT void StubSet(int UserCount, int Accept)
{
    g_userCount = UserCount;
    g_accept = Accept;
    g_logins = 0;
}
EXPORT int StubLogins(void)
{
    return g_logins;
}
EXPORT int StubVariant(void)
{
    return STUB_VARIANT;
}
