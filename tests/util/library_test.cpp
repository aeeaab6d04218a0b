/*
 * Exercises loading shared libraries at run time against the system's own libm and libz. Places
 * are tried in order until one opens and passes the caller's check, and a table of function
 * pointers is then filled from it. The last test covers a value made on first use, where a failure
 * is not remembered but a success is.
 */
#include "util/library.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

// Declared so a table can ask for it; no library has it.
extern "C" int tuvora_no_such_function(int);

namespace {

using util::library::Library;

// Holds one function libm has and one it lacks, so a single table serves both the filled and the
// refused cases.
struct MathTable {
    TUVORA_LIBRARY_FUNCTION(nanf)
    TUVORA_LIBRARY_FUNCTION(tuvora_no_such_function)
};

} // namespace

TEST(Library, ATableIsFilledFromTheFirstPlaceThatOpensOrSaysWhyNot) {
    TempDir dir;
    const std::string missing = (dir.path() / "lib" / "libm.so.6").string();
    // A real file with a library's name but plain text inside, so it is found and yet fails to
    // open.
    const std::string not_a_library = dir.write("text/libm.so.6", "not a library").string();

    struct Case {
        const char* name;
        std::vector<std::string> places;
        bool ask_missing; // also ask for a function the library lacks
        std::string error; // empty: filled
    };
    // An absolute path with no file behind it gives only the general not-found message, while a
    // bare name or a bad file gives a specific reason. With two such reasons the earlier one is
    // reported, and none matters once a later place opens.
    const Case cases[] = {
        {"no such library", {"libtuvora-no-such.so.1"}, false, "libtuvora-no-such.so.1: cannot open shared object file"},
        {"nowhere", {missing}, false, "not found beside the program or on this system"},
        {"not a library", {not_a_library}, false, not_a_library},
        {"the first reason is kept", {not_a_library, "libtuvora-no-such.so.1"}, false, not_a_library},
        {"a function missing", {"libm.so.6"}, true, "libm.so.6 has no tuvora_no_such_function"},
        {"past the missing ones", {missing, not_a_library, "libm.so.6"}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MathTable math;
        auto filled = util::library::fill(math, c.places, [&c](Library& library, MathTable& table) {
            TUVORA_LIBRARY_BIND(nanf)
            if (c.ask_missing)
                TUVORA_LIBRARY_BIND(tuvora_no_such_function)
        });
        if (c.error.empty()) {
            ASSERT_TRUE(filled.ok()) << filled.error();
            ASSERT_NE(math.nanf, nullptr);
            // Calling through the pointer shows that it leads to the real function, not merely
            // that it is set.
            EXPECT_TRUE(std::isnan(math.nanf("")));
            continue;
        }
        ASSERT_FALSE(filled.ok());
        EXPECT_NE(filled.error().find(c.error), std::string::npos) << filled.error();
    }
}

// libm opens but has no zlibVersion, so the check's error moves the search on to libz.
TEST(Library, APlaceItsCheckRefusesIsPassedOver) {
    auto opened = Library::open({"libm.so.6", "libz.so.1"}, [](const Library& library) -> util::Result<void> {
        if (!library.find("zlibVersion"))
            return util::err(library.place() + " is not zlib");
        return {};
    });
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->place(), "libz.so.1");

    auto refused = Library::open({"libm.so.6"}, [](const Library& library) -> util::Result<void> {
        return util::err(library.place() + " is not zlib");
    });
    ASSERT_FALSE(refused.ok());
    // With no place left to try, the check's own error is what the caller gets.
    EXPECT_EQ(refused.error(), "libm.so.6 is not zlib");
}

namespace {

int g_makes = 0;
util::Result<int> fails_once() {
    if (++g_makes == 1)
        return util::err("not yet installed");
    return 42;
}

} // namespace

TEST(Library, AFailureIsTriedAgainAndWhatIsMadeIsKept) {
    util::library::Lazy<int> lazy(fails_once);
    auto first = lazy.get();
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error(), "not yet installed");
    auto second = lazy.get();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(**second, 42);
    auto third = lazy.get();
    ASSERT_TRUE(third.ok());
    // Compares the pointers, not the numbers: the third call returns the very object the second
    // one made.
    EXPECT_EQ(*third, *second);
    EXPECT_EQ(g_makes, 2);
}
