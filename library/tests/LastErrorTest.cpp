/*
 * Tests the record of the last error, made up of class name, message and three codes for the
 * system, SQL and the database engine. The save functions fill it from the exception being handled
 * or from a stored exception pointer, and the setters write single parts. Saving replaces the
 * whole record, so nothing of an earlier error may survive. The tests therefore put stale values
 * in first and read everything back through current().
 */
#include "library/GeneralCommon.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace library;

namespace
{

struct Recorded
{
    QString className;
    QString message;
    int os, sql, ib;
};

Recorded current()
{
    return {LastErrorClassName(), LastErrorMessage(), LastErrorOSCode(), LastErrorSQLCode(),
            LastErrorIBCode()};
}

// Fills all five parts with stale values, so one that the save call failed to reset shows up in
// the result. The save has to happen inside the handler, because only there does the language
// offer a current exception.
template <class Thrower> Recorded saveFrom(Thrower thrower, bool ex)
{
    SetLastError("Stale", "stale", 99);
    SetLastErrorSQLCode(98);
    SetLastErrorIBCode(97);
    try {
        thrower();
    } catch (...) {
        if (ex)
            SaveLastErrorEx();
        else
            SaveLastError();
    }
    return current();
}

} // namespace

TEST(LastError, SaveClassifiesTheExceptionBeingHandled)
{
    struct Case
    {
        const char* what;
        std::function<void()> thrower;
        bool ex;
        Recorded expected;
    };
    // Both variants keep the system code of an EOSError, but only the Ex one takes over the SQL
    // and engine codes of a database error; the plain one sets them to 0. A standard exception is
    // recorded under its own class name, and a thrown int, which carries no text, under a general
    // class and message.
    const Case cases[] = {
        {"plain", [] { throw platform::Exception("Hiba ő"); }, false, {"Exception", "Hiba ő", 0, 0, 0}},
        {"abort", [] { throw platform::EAbort("megszakítva"); }, true, {"EAbort", "megszakítva", 0, 0, 0}},
        {"convert", [] { throw platform::EConvertError("x"); }, false, {"EConvertError", "x", 0, 0, 0}},
        {"os", [] { throw platform::EOSError("nincs fájl", 2); }, false, {"EOSError", "nincs fájl", 2, 0, 0}},
        {"os ex", [] { throw platform::EOSError("tele", 28); }, true, {"EOSError", "tele", 28, 0, 0}},
        {"db",
         [] { throw platform::EDatabaseError("lock", -913, 335544336); },
         false,
         {"EDatabaseError", "lock", 0, 0, 0}},
        {"db ex",
         [] { throw platform::EDatabaseError("lock", -913, 335544336); },
         true,
         {"EDatabaseError", "lock", 0, -913, 335544336}},
        {"std",
         [] { throw std::runtime_error("bad thing"); },
         true,
         {"std::runtime_error", "bad thing", 0, 0, 0}},
        {"other", [] { throw 42; }, true, {"Exception", "Ismeretlen hiba", 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Recorded r = saveFrom(c.thrower, c.ex);
        EXPECT_EQ(r.className, c.expected.className) << c.what;
        EXPECT_EQ(r.message, c.expected.message) << c.what;
        EXPECT_EQ(r.os, c.expected.os) << c.what;
        EXPECT_EQ(r.sql, c.expected.sql) << c.what;
        EXPECT_EQ(r.ib, c.expected.ib) << c.what;
    }
}

TEST(LastError, OutsideAHandlerOnlyClears)
{
    for (bool ex : {false, true}) {
        SetLastError("EOSError", "x", 5);
        SetLastErrorSQLCode(-1);
        // With no exception being handled there is nothing to describe, so both variants leave an
        // empty record instead of the old one.
        ex ? SaveLastErrorEx() : SaveLastError();
        const Recorded r = current();
        EXPECT_TRUE(r.className.isEmpty() && r.message.isEmpty()) << ex;
        EXPECT_EQ(r.os + r.sql + r.ib, 0) << ex;
    }
}

// The current exception is the one whose handler was entered last. Within the inner handler that
// is the second error; once that handler ends, the first one is current again and can be saved
// anew.
TEST(LastError, RethrownAndNestedHandlersRecordTheInnermost)
{
    try {
        try {
            throw platform::EOSError("inner", 13);
        } catch (...) {
            try {
                throw std::logic_error("second");
            } catch (...) {
                SaveLastError();
                EXPECT_EQ(LastErrorMessage(), "second");
            }
            SaveLastError(); // back in the outer handler
            EXPECT_EQ(LastErrorMessage(), "inner");
            // Passes on the original exception, so its code 13 must still be there after two
            // saves.
            throw;
        }
    } catch (const platform::EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), 13); // recording does not swallow the exception
    }
    // A stored pointer works outside a handler too, with the same difference: only the Ex variant
    // keeps the engine code 7.
    SaveLastError(std::make_exception_ptr(platform::EDatabaseError("stored", -1, 7)));
    EXPECT_EQ(LastErrorIBCode(), 0);
    SaveLastErrorEx(std::make_exception_ptr(platform::EDatabaseError("stored", -1, 7)));
    EXPECT_EQ(LastErrorIBCode(), 7);
}

TEST(LastError, SettersAndClear)
{
    SetLastError("EPlatform", QString::fromUtf8("ezen a rendszeren nem érhető el"), 38);
    EXPECT_EQ(LastErrorClassName(), "EPlatform");
    EXPECT_EQ(LastErrorOSCode(), 38);
    // Message and system code can each be replaced on their own, here to hold an HTTP status.
    SetLastErrorMessage("HTTP 404");
    SetLastErrorOSCode(404);
    EXPECT_EQ(LastErrorMessage(), "HTTP 404");
    EXPECT_EQ(LastErrorOSCode(), 404);
    SetLastErrorSQLCode(-803);
    SetLastErrorIBCode(1);
    // Every part has been set before this call, so clearing has to reset them all.
    ClearLastError();
    const Recorded r = current();
    EXPECT_TRUE(r.className.isEmpty() && r.message.isEmpty());
    EXPECT_EQ(r.os + r.sql + r.ib, 0);
}
