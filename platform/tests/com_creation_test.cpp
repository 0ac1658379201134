// Apartments, interface pointers, the classes root and creation of registered classes.
#include "com/test_server.hpp"
#include "platform/com/apartment.hpp"
#include "platform/com/class_registry.hpp"
#include "platform/com/creation.hpp"
#include "platform/com/ptr.hpp"
#include "platform/registry.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <thread>

using namespace com;
using com_test::CLSID_Counter;
using com_test::ICounter;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

TEST(Apartment, NestsPerThreadAndRefusesTheOtherModel) {
    ASSERT_FALSE(is_initialized());
    {
        Apartment outer;
        EXPECT_EQ(outer.result(), S_OK);
        Apartment nested;
        EXPECT_EQ(nested.result(), S_FALSE);
        // Nothing balances this refused call, so it must not add to the nesting, or the check
        // after the block would fail.
        EXPECT_EQ(initialize(ApartmentModel::multithreaded), RPC_E_CHANGED_MODE);
        EXPECT_TRUE(is_initialized());
        // The state belongs to the thread: a new one starts uninitialised although this one is two
        // levels deep.
        std::thread([] { EXPECT_FALSE(is_initialized()); }).join();
    }
    EXPECT_FALSE(is_initialized());
}

// A registry in a temporary folder with the test server registered under "ComTest.Counter".
class Creation : public testing::Test {
protected:
    Creation() : config_("XDG_CONFIG_HOME", dir_.path().string()) {
        ClassRegistration entry{CLSID_Counter,     "Counter Class",      "ComTest.Counter.1",
                                "ComTest.Counter", COM_TEST_SERVER_PATH, "Apartment",
                                std::nullopt};
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(register_class(store_, entry));
    }
    // Points the class at another library.
    void set_server_path(const std::string& path) {
        // The empty value name sets the key's default value, which holds the library path. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(store_.set_string("Software\\Classes\\CLSID\\" + format_guid(CLSID_Counter) +
                                          "\\InprocServer32",
                                      "", path));
    }

    // The order of these members matters: the folder must exist before the variable names it, and
    // the variable must be set before the store for the current user is made. They are destroyed
    // in reverse, so the folder goes last.
    TempDir dir_;
    ScopedEnv config_;
    platform::RegistryStore store_;
    Apartment apartment_;
};

TEST_F(Creation, RegistersTheClassKeys) {
    const std::string clsid = format_guid(CLSID_Counter);
    EXPECT_EQ(store_.get_string("Software\\Classes\\ComTest.Counter", ""), "Counter Class");
    EXPECT_EQ(store_.get_string("Software\\Classes\\ComTest.Counter\\CurVer", ""),
              "ComTest.Counter.1");
    EXPECT_EQ(store_.get_string("Software\\Classes\\ComTest.Counter.1\\CLSID", ""), clsid);
    const std::string key = "Software\\Classes\\CLSID\\" + clsid;
    EXPECT_EQ(store_.get_string(key + "\\ProgID", ""), "ComTest.Counter.1");
    EXPECT_EQ(store_.get_string(key + "\\VersionIndependentProgID", ""), "ComTest.Counter");
    EXPECT_TRUE(store_.key_exists(key + "\\Programmable"));
    EXPECT_EQ(store_.get_string(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
}

TEST_F(Creation, MakesObjectsByProgIdAndByClsid) {
    // The version-independent name, the versioned name and the CLSID in braces must all lead to
    // the same class.
    for (const std::string& name : {std::string("ComTest.Counter"),
                                    std::string("ComTest.Counter.1"), format_guid(CLSID_Counter)}) {
        SCOPED_TRACE(name);
        Ptr<ICounter> counter;
        ASSERT_EQ(create_instance(name, counter), S_OK);
        std::int32_t value = 0;
        EXPECT_EQ(counter->Increment(&value), S_OK);
        EXPECT_EQ(counter->Increment(&value), S_OK);
        // Each pass makes a new counter that starts at zero, so two increments give 2 every time.
        EXPECT_EQ(value, 2);
    }
}

TEST_F(Creation, PointersCountReferences) {
    // Opening a library that is already loaded gives the same copy, so the count read through this
    // handle is the one that create_instance's objects change.
    void* library = ::dlopen(COM_TEST_SERVER_PATH, RTLD_NOW);
    ASSERT_NE(library, nullptr);
    const auto live = reinterpret_cast<int (*)()>(::dlsym(library, "com_test_live_objects"));
    ASSERT_NE(live, nullptr);
    // The later checks are relative to this baseline, so they hold whatever the count was at the
    // start.
    const int before = live();
    {
        Ptr<ICounter> counter;
        ASSERT_EQ(create_instance("ComTest.Counter", counter), S_OK);
        Ptr<IUnknown> unknown;
        ASSERT_EQ(counter.query(unknown), S_OK);
        Ptr<ICounter> copy = counter;
        counter.reset();
        Ptr<ICounter> moved = std::move(copy);
        // Still one object: `unknown` and `moved` hold it, while `counter` was reset and `copy`
        // was moved from.
        EXPECT_EQ(live(), before + 1);
        Ptr<IClassFactory> not_there;
        EXPECT_EQ(moved.query(not_there), E_NOINTERFACE);
        EXPECT_FALSE(not_there);
    }
    // Leaving the block released the last references; one AddRef too many would keep the count at
    // before + 1.
    EXPECT_EQ(live(), before);
    ::dlclose(library);
}

struct FailureCase {
    const char* name;
    // Also takes a CLSID in braces, as the UnknownClsid case does.
    const char* prog_id;
    const char* server_path; // nullptr: leave the registration as it is
    Guid iid;
    HRESULT want;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// The cases fail at successively later steps: finding the class, loading its library, finding the
// server function in it, and asking the object for the interface. An empty server path counts as
// not registered, not as a library that cannot be loaded.
const FailureCase failure_cases[] = {
    {"UnknownProgId", "ComTest.Nothing", nullptr, ICounter::iid, REGDB_E_CLASSNOTREG},
    {"UnknownClsid", "{01234567-89AB-CDEF-0123-456789ABCDEF}", nullptr, ICounter::iid,
     REGDB_E_CLASSNOTREG},
    {"EmptyServerPath", "ComTest.Counter", "", ICounter::iid, REGDB_E_CLASSNOTREG},
    {"MissingLibrary", "ComTest.Counter", "/nonexistent/libnothing.so", ICounter::iid,
     CO_E_DLLNOTFOUND},
    {"NotALibrary", "ComTest.Counter", COM_TEST_NOT_A_LIBRARY, ICounter::iid, CO_E_DLLNOTFOUND},
    {"LibraryWithoutExports", "ComTest.Counter", COM_TEST_PLAIN_LIBRARY_PATH, ICounter::iid,
     CO_E_ERRORINDLL},
    {"WrongInterface", "ComTest.Counter", nullptr, com_test::IID_Unknown, E_NOINTERFACE},
};

// Every case starts from the fixture's working registration and spoils at most the server path.
class CreationFailure : public Creation, public testing::WithParamInterface<FailureCase> {};

TEST_P(CreationFailure, GivesAFailedResultAndNoObject) {
    const FailureCase& c = GetParam();
    if (c.server_path)
        set_server_path(c.server_path);
    // Starts non-null, so the check below proves that a failed creation clears the pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(create_instance(c.prog_id, c.iid, &object), c.want);
    EXPECT_EQ(object, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreationFailure, testing::ValuesIn(failure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Creation, ServerThatDoesNotServeTheClassRefuses) {
    const Guid other = guid("{FEDCBA98-7654-3210-FEDC-BA9876543210}");
    // Registers the test server under a CLSID it does not know: the library loads, and the refusal
    // of its DllGetClassObject must reach the caller unchanged.
    ClassRegistration entry{other, "Other", "ComTest.Other", "", COM_TEST_SERVER_PATH, "", {}};
    ASSERT_TRUE(register_class(store_, entry));
    Ptr<ICounter> counter;
    EXPECT_EQ(create_instance("ComTest.Other", counter), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(counter);
}

TEST_F(Creation, UnregisteredClassIsNotFound) {
    ClassRegistration entry{CLSID_Counter, "", "ComTest.Counter.1", "ComTest.Counter", "", "", {}};
    ASSERT_TRUE(unregister_class(store_, entry));
    EXPECT_FALSE(store_.key_exists("Software\\Classes\\CLSID\\" + format_guid(CLSID_Counter)));
    Guid clsid;
    // The two calls report the same missing name differently: the lookup gives CO_E_CLASSSTRING,
    // while creation gives REGDB_E_CLASSNOTREG.
    EXPECT_EQ(clsid_from_prog_id("ComTest.Counter", clsid), CO_E_CLASSSTRING);
    Ptr<ICounter> counter;
    EXPECT_EQ(create_instance("ComTest.Counter", counter), REGDB_E_CLASSNOTREG);
}

// The counter registered in a system-wide store only; the user's store is empty until a test
// registers there.
class SystemWideCreation : public testing::Test {
protected:
    SystemWideCreation() {
        EXPECT_TRUE(register_class(system_store_, entry(COM_TEST_SERVER_PATH)));
    }
    static ClassRegistration entry(const std::string& path) {
        return {CLSID_Counter, "Counter Class", "ComTest.Counter.1", "ComTest.Counter",
                path,          "Apartment",     std::nullopt};
    }

    TempDir dir_;
    // Both variables are set before the user's store is made and point into the temporary folder,
    // so the real settings are not touched.
    ScopedEnv user_{"XDG_CONFIG_HOME", (dir_ / "user").string()};
    // Ahead of the real folder stand a relative entry, an absolute folder without a store and an
    // empty entry (between the two colons); the search must get past all three.
    ScopedEnv system_{"XDG_CONFIG_DIRS",
                      "relative:" + (dir_ / "none").string() + "::" + (dir_ / "system").string()};
    platform::RegistryStore user_store_;
    // This path must match what the search builds from the last entry above: the folder followed
    // by brindlewick/registry.
    platform::RegistryStore system_store_{dir_ / "system" / "brindlewick" / "registry"};
    Apartment apartment_;
};

TEST_F(SystemWideCreation, ClassRegisteredForEveryUserIsMade) {
    Ptr<ICounter> counter;
    ASSERT_EQ(create_instance("ComTest.Counter", counter), S_OK);
    std::int32_t value = 0;
    EXPECT_EQ(counter->Increment(&value), S_OK);
    // Creating an object only reads the stores, so it must not leave a file for the user.
    EXPECT_FALSE(std::filesystem::exists(user_store_.path()));
}

TEST_F(SystemWideCreation, UserRegistrationComesFirst) {
    ASSERT_TRUE(register_class(user_store_, entry(COM_TEST_PLAIN_LIBRARY_PATH)));
    Ptr<ICounter> counter;
    // The user's entry names a library without the server functions. Its error is final: creation
    // does not fall back to the working system-wide entry until the user's is removed.
    EXPECT_EQ(create_instance("ComTest.Counter", counter), CO_E_ERRORINDLL);
    ASSERT_TRUE(unregister_class(user_store_, entry("")));
    EXPECT_EQ(create_instance("ComTest.Counter", counter), S_OK);
}

TEST_F(SystemWideCreation, UnregisteredEverywhereIsNotFound) {
    ASSERT_TRUE(unregister_class(system_store_, entry("")));
    Ptr<ICounter> counter;
    EXPECT_EQ(create_instance("ComTest.Counter", counter), REGDB_E_CLASSNOTREG);
}

TEST(CreationOutsideApartment, IsRefused) {
    // The test uses no fixture, so no Apartment exists; one left open on this thread by another
    // test would make the result meaningless.
    ASSERT_FALSE(is_initialized());
    Ptr<ICounter> counter;
    // Nothing is registered here, so this result, rather than REGDB_E_CLASSNOTREG, also shows that
    // the apartment is checked before the class is looked up.
    EXPECT_EQ(create_instance("ComTest.Counter", counter), CO_E_NOTINITIALIZED);
}

} // namespace
