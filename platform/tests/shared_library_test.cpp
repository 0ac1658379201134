// Libraries opened on demand: the functions found, and the reason when a library or a
// function is not there.
#include "platform/shared_library.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SharedLibrary, BindsAFunctionOfALibraryFoundByPath) {
    platform::SharedLibrary library;
    std::string reason;
    ASSERT_TRUE(library.open(COM_TEST_PLAIN_LIBRARY_PATH, reason)) << reason;
    // A symbol looked up by name carries no signature, so this pointer type has to match the
    // library's function by hand; a mismatch would show only when it is called.
    int (*answer)() = nullptr;
    ASSERT_TRUE(library.bind(answer, "com_test_plain_library", reason)) << reason;
    EXPECT_EQ(answer(), 42);
}

TEST(SharedLibrary, FindsASystemLibraryByItsFileName) {
    platform::SharedLibrary library;
    std::string reason;
    // A name without a slash makes the loader search its own library folders.
    ASSERT_TRUE(library.open("libm.so.6", reason)) << reason;
    double (*root)(double) = nullptr;
    ASSERT_TRUE(library.bind(root, "sqrt", reason)) << reason;
    // Exact comparison is fine here, since both 9 and its root 3 are represented exactly.
    EXPECT_EQ(root(9.0), 3.0);
}

struct Unloadable {
    const char* name;
    const char* reason_part; // what the reason says after the name
};

class SharedLibraryUnloadable : public testing::TestWithParam<Unloadable> {};

// After the failed open, the same object is used for bind, which must leave the pointer null and
// replace the reason with its own.
TEST_P(SharedLibraryUnloadable, GivesTheNameAndTheLoadersReasonOnce) {
    platform::SharedLibrary library;
    std::string reason;
    EXPECT_FALSE(library.open(GetParam().name, reason));
    const std::string start = std::string("cannot load ") + GetParam().name + ": ";
    EXPECT_TRUE(reason.starts_with(start)) << reason;
    EXPECT_NE(reason.find(GetParam().reason_part), std::string::npos) << reason;
    // The loader's own words begin with the name too; it is not said twice.
    EXPECT_EQ(reason.find(GetParam().name, start.size()), std::string::npos) << reason;

    void (*function)() = nullptr;
    EXPECT_FALSE(library.bind(function, "anything", reason));
    EXPECT_EQ(function, nullptr);
    EXPECT_NE(reason.find("is not loaded"), std::string::npos) << reason;
}

// The two cases fail at different stages: the first name is found nowhere, while the second file
// is found but rejected for its contents.
INSTANTIATE_TEST_SUITE_P(Cases, SharedLibraryUnloadable,
                         testing::Values(Unloadable{"libfolionic-nowhere.so.9", "No such file"},
                                         Unloadable{COM_TEST_NOT_A_LIBRARY, "invalid ELF header"}));

TEST(SharedLibrary, NamesTheLibraryThatLacksAFunction) {
    platform::SharedLibrary library;
    std::string reason;
    ASSERT_TRUE(library.open(COM_TEST_PLAIN_LIBRARY_PATH, reason)) << reason;
    void (*missing)() = nullptr;
    // The library itself loads, so the reason has to name both the library and the function it
    // lacks.
    EXPECT_FALSE(library.bind(missing, "DllGetClassObject", reason));
    EXPECT_EQ(missing, nullptr);
    EXPECT_TRUE(
        reason.starts_with(std::string(COM_TEST_PLAIN_LIBRARY_PATH) + " has no DllGetClassObject"))
        << reason;
}

} // namespace
