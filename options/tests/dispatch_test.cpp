// Registration, creation and late-bound calls of the real server.
#include "platform/com/class_registry.hpp"
#include "platform/registry.hpp"
#include "server_fixture.hpp"

#include <gtest/gtest.h>

namespace options_test {
namespace {

// The tests add subkeys to this path, and the unregistration test checks that the path itself is
// gone. The same id is spelled out again in the two CLSID rows below, so the three must change
// together.
const std::string clsid_key = "Software\\Classes\\CLSID\\{E6101795-5F97-47AB-B850-3AA210CCFA34}";

// The body registers nothing itself, so the server has to be registered by the time it starts.
TEST_F(ServerTest, RegistersItsClassAndTypeLibrary) {
    const platform::RegistryStore registry;
    // The rows form a chain that a client can follow: the unversioned name leads to the versioned
    // one through CurVer, both names lead to the class id, and the class id leads back to the
    // names, to the library file and to the type library. "Apartment" matches an object that holds
    // no locks and expects its calls on the thread that made it.
    const std::tuple<std::string, const char*, std::string> values[] = {
        {"Software\\Classes\\Tallowray.1", "", "Tallowray Class"},
        {"Software\\Classes\\Tallowray.1\\CLSID", "", "{E6101795-5F97-47AB-B850-3AA210CCFA34}"},
        {"Software\\Classes\\Tallowray", "", "Tallowray Class"},
        {"Software\\Classes\\Tallowray\\CLSID", "", "{E6101795-5F97-47AB-B850-3AA210CCFA34}"},
        {"Software\\Classes\\Tallowray\\CurVer", "", "Tallowray.1"},
        {clsid_key, "", "Tallowray Class"},
        {clsid_key + "\\ProgID", "", "Tallowray.1"},
        {clsid_key + "\\VersionIndependentProgID", "", "Tallowray"},
        {clsid_key + "\\InprocServer32", "", server_library()},
        {clsid_key + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {clsid_key + "\\TypeLib", "", "{169539C8-363D-4D90-9FB4-309340AEECE4}"},
        {"Software\\Classes\\TypeLib\\{169539C8-363D-4D90-9FB4-309340AEECE4}\\1.0", "",
         "Tallowray 1.0 Type Library"},
        {"Software\\Classes\\Interface\\{78A4DD0A-52F6-4E93-B9A9-2604944509F8}", "", "ITallowray"},
    };
    for (const auto& [key, name, value] : values) {
        // Names the row in a failure message, since the rows share one expectation.
        SCOPED_TRACE(key + " " + name);
        EXPECT_EQ(registry.get_string(key, name), value);
    }
    EXPECT_TRUE(registry.key_exists(clsid_key + "\\Programmable"));
}

// Unregistration has to come before the attempt to create, and it must take away the type
// library's key as well as the class's own keys.
TEST_F(ServerTest, UnregisteredClassCannotBeMade) {
    ASSERT_EQ(call_export("DllUnregisterServer"), com::S_OK);
    const platform::RegistryStore registry;
    EXPECT_FALSE(registry.key_exists(clsid_key));
    EXPECT_FALSE(registry.key_exists("Software\\Classes\\Tallowray"));
    EXPECT_FALSE(
        registry.key_exists("Software\\Classes\\TypeLib\\{169539C8-363D-4D90-9FB4-309340AEECE4}"));
    com::Ptr<ITallowray> object;
    EXPECT_EQ(tallowray::create(object), com::REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(object);
    // Making and releasing an object writes a store file, so a missing file shows that creation
    // failed before any options object came to life.
    EXPECT_FALSE(std::filesystem::exists(store()));
}

// Two lookups can fail separately: a known class asked for an unknown interface gives
// E_NOINTERFACE, and an unknown class asked for a known interface gives CLASS_E_CLASSNOTAVAILABLE.
// The same made-up id plays both parts.
TEST_F(ServerTest, CreationChecksTheClassAndTheInterface) {
    com::Ptr<ITallowray> by_version;
    EXPECT_EQ(com::create_instance(tallowray::versioned_prog_id, by_version), com::S_OK);
    void* object = nullptr;
    const com::Guid other = com::guid("{00000000-1111-2222-3333-444444444444}");
    EXPECT_EQ(com::create_instance(tallowray::prog_id, other, &object), com::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // A class that the library does not serve.
    const auto get_object =
        reinterpret_cast<com::DllGetClassObjectFn>(::dlsym(library_, "DllGetClassObject"));
    // Stops here when the export is not found, because the next line calls through this pointer.
    ASSERT_NE(get_object, nullptr);
    EXPECT_EQ(get_object(&other, &com::IClassFactory::iid, &object),
              com::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ServerTest, CanUnloadOnlyWithoutObjectsAndLocks) {
    const auto can_unload =
        reinterpret_cast<com::DllCanUnloadNowFn>(::dlsym(library_, "DllCanUnloadNow"));
    ASSERT_NE(can_unload, nullptr);
    // The baseline: an object left alive by earlier code in this process would already fail here
    // and would make the later answers meaningless.
    EXPECT_EQ(can_unload(), com::S_OK);
    com::Ptr<com::IClassFactory> factory;
    // The factory stays referenced to the end of the test. The S_OK answers further down therefore
    // also show that a held factory alone does not keep the library loaded; live objects and
    // server locks do.
    ASSERT_EQ(com::get_class_object(tallowray::CLSID_Tallowray, com::IClassFactory::iid,
                                    factory.out_void()),
              com::S_OK);
    {
        com::Ptr<ITallowray> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, ITallowray::iid, object.out_void()), com::S_OK);
        com::Ptr<com::IDispatch> second_reference;
        ASSERT_EQ(object.query(second_reference), com::S_OK);
        // Gives up one of two references. The IDispatch pointer still holds the object, so the
        // count of live objects stays at one and the answer must be S_FALSE.
        object.reset();
        EXPECT_EQ(can_unload(), com::S_FALSE);
    }
    // The end of the block released the second reference, and with it the object.
    EXPECT_EQ(can_unload(), com::S_OK);
    // A lock has to count by itself, with no object alive, and each lock needs its own unlock
    // before the library may go.
    ASSERT_EQ(factory->LockServer(true), com::S_OK);
    EXPECT_EQ(can_unload(), com::S_FALSE);
    ASSERT_EQ(factory->LockServer(false), com::S_OK);
    EXPECT_EQ(can_unload(), com::S_OK);
}

TEST_F(ServerTest, NamesMatchWithoutRegardToCase) {
    auto object = make();
    for (const char* name : {"Title", "title", "TITLE"}) {
        com::DISPID id = 0;
        EXPECT_EQ(com::dispatch_id(object.get(), name, id), com::S_OK);
        EXPECT_EQ(id, 37);
    }
    // "Titles" is one letter too long and "Tit" is a mere beginning, so the two together rule out
    // a match by prefix in either direction. A failed lookup must also set the id to
    // DISPID_UNKNOWN.
    com::DISPID id = 0;
    EXPECT_EQ(com::dispatch_id(object.get(), "Titles", id), com::DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, com::DISPID_UNKNOWN);
    EXPECT_EQ(com::dispatch_id(object.get(), "Tit", id), com::DISP_E_UNKNOWNNAME);
}

// One late-bound call and the result it must give. Arguments are written as text, so any
// conversion to the member's own type is left to the server.
struct InvokeCase {
    const char* name;
    const char* member;
    std::uint16_t flags;
    std::vector<const char*> arguments;
    HRESULT want;
};

// Found by GoogleTest through the argument's namespace; without it a failure would show the struct
// as raw bytes.
void PrintTo(const InvokeCase& c, std::ostream* out) { *out << c.name; }

// SetActual takes a 16-bit index, so 70000 overflows the limit of 32767, while "first" is no
// number at all. A missing argument is reported differently for a method (DISP_E_PARAMNOTOPTIONAL)
// and for a put (DISP_E_BADPARAMCOUNT). Spaces around a number are accepted, and a method without
// arguments may be called as a property get.
const InvokeCase invoke_cases[] = {
    {"NotANumber", "SetActual", com::DISPATCH_METHOD, {"first"}, com::DISP_E_TYPEMISMATCH},
    {"TooBigForShort", "SetActual", com::DISPATCH_METHOD, {"70000"}, com::DISP_E_OVERFLOW},
    {"MissingArgument", "SetActual", com::DISPATCH_METHOD, {}, com::DISP_E_PARAMNOTOPTIONAL},
    {"ExtraArgument", "UpdateProfile", com::DISPATCH_METHOD, {"1"}, com::DISP_E_BADPARAMCOUNT},
    {"ArgumentToAGet", "Title", com::DISPATCH_PROPERTYGET, {"x"}, com::DISP_E_BADPARAMCOUNT},
    {"PutToAMethod", "SaveData", com::DISPATCH_PROPERTYPUT, {"1"}, com::DISP_E_MEMBERNOTFOUND},
    {"PutWithoutValue", "Title", com::DISPATCH_PROPERTYPUT, {}, com::DISP_E_BADPARAMCOUNT},
    {"TextIntoNumber",
     "Compression",
     com::DISPATCH_PROPERTYPUT,
     {"Flate"},
     com::DISP_E_TYPEMISMATCH},
    {"NumberAsText", "Compression", com::DISPATCH_PROPERTYPUT, {" 0 "}, com::S_OK},
    {"RefusedValue", "Layout", com::DISPATCH_PROPERTYPUT, {"9"}, com::E_INVALIDARG},
    {"NoWayOfCalling", "Title", 0, {}, com::DISP_E_MEMBERNOTFOUND},
    {"MethodAsGet", "GetProfilesCount", com::DISPATCH_PROPERTYGET, {}, com::S_OK},
};

class Invoke : public ServerTest, public testing::WithParamInterface<InvokeCase> {};

// Compares the result code and not the returned value. No row has more than one argument, so the
// order in which arguments are passed plays no part here.
TEST_P(Invoke, ChecksHowAMemberIsCalled) {
    const InvokeCase& c = GetParam();
    auto object = make();
    std::vector<com::Variant> arguments;
    for (const char* argument : c.arguments)
        arguments.push_back(com::Variant::from_utf8(argument));
    com::Variant result;
    EXPECT_EQ(com::dispatch_call(object.get(), c.member, c.flags, std::move(arguments), result),
              c.want);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Calls, Invoke, testing::ValuesIn(invoke_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls Invoke directly, because the helpers that look up a name first could not send these
// malformed requests.
TEST_F(ServerTest, UnknownDispatchIdsAndInterfacesAreRefused) {
    auto object = make();
    com::DispParams none;
    com::Variant result;
    EXPECT_EQ(object->Invoke(99, com::IID_NULL, 0, com::DISPATCH_METHOD, &none, &result, nullptr,
                             nullptr),
              com::DISP_E_MEMBERNOTFOUND);
    // Id 37 is Title, which is valid, so the refusal can come only from the interface id: Invoke
    // accepts nothing but IID_NULL there.
    EXPECT_EQ(object->Invoke(37, ITallowray::iid, 0, com::DISPATCH_PROPERTYGET, &none, &result,
                             nullptr, nullptr),
              com::DISP_E_UNKNOWNINTERFACE);
    // A property put names its value with DISPID_PROPERTYPUT, which is -3. Any other named
    // argument, such as this 5, must be refused.
    const com::DISPID named = 5;
    com::Variant value = com::Variant::from_utf8("x");
    com::DispParams with_name{&value, &named, 1, 1};
    EXPECT_EQ(object->Invoke(37, com::IID_NULL, 0, com::DISPATCH_PROPERTYPUT, &with_name, &result,
                             nullptr, nullptr),
              com::DISP_E_PARAMNOTFOUND);
    // Starts at 9 so that a 0 afterwards proves the call wrote it.
    unsigned count = 9;
    EXPECT_EQ(object->GetTypeInfoCount(&count), com::S_OK);
    EXPECT_EQ(count, 0u);
}

} // namespace
} // namespace options_test
