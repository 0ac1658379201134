/*
 * Connects tests to the options server from two sides: by calling its objects through IDispatch,
 * and by reading the ini file those objects write. The constructor points the configuration folder
 * at temporary space and loads the library; SetUp then registers the server, which must happen
 * before an object can be made by ProgID. A test can seed the store, make an object, drive it by
 * member name, and read the file back, in some cases only after the release, which also writes.
 */
#pragma once

#include "platform/com/apartment.hpp"
#include "platform/com/dispatch.hpp"
#include "platform/ini_document.hpp"
#include "scoped_env.hpp"
#include "tallowray/itallowray.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace options_test {

using com::HRESULT;
using tallowray::ITallowray;

inline std::string server_library() { return std::string(FOLIONIC_BIN_DIR) + "/libtallowray.so"; }

// The built server registered in a registry of its own (XDG_CONFIG_HOME in a temporary
// folder), where objects also keep their store (the test program's folder holds none), and a
// temporary working directory.
class ServerTest : public testing::Test {
protected:
    // The members are initialised in declaration order, so dir_ exists before config_ takes its
    // path, and old_directory_ is read before the body changes the working directory.
    ServerTest()
        : config_("XDG_CONFIG_HOME", (dir_ / "config").string()),
          key_("TALLOWRAY_PASSWORD_KEY", std::nullopt), old_directory_(current_directory()) {
        std::filesystem::create_directories(work());
        // Creates the folder of the store but not the ini file, so a test begins with no store
        // unless it writes one.
        std::filesystem::create_directories(store().parent_path());
        std::filesystem::current_path(work());
        // A failed load leaves library_ null for SetUp to report, because gtest's fatal assertions
        // cannot be used in a constructor.
        library_ = ::dlopen(server_library().c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~ServerTest() override {
        // This body runs before dir_ is destroyed, so the process has already left the temporary
        // folder by then.
        std::error_code error;
        std::filesystem::current_path(old_directory_, error);
        if (library_)
            ::dlclose(library_);
    }

    void SetUp() override {
        ASSERT_NE(library_, nullptr) << "cannot load " << server_library() << ": " << ::dlerror();
        ASSERT_EQ(call_export("DllRegisterServer"), com::S_OK);
    }

    static std::filesystem::path current_directory() {
        std::error_code error;
        return std::filesystem::current_path(error);
    }

    // The cast is unchecked, so name must be an export that takes no arguments and returns an
    // HRESULT; a name that is not found gives E_FAIL.
    HRESULT call_export(const char* name) {
        const auto function = reinterpret_cast<HRESULT (*)()>(::dlsym(library_, name));
        return function ? function() : com::E_FAIL;
    }

    // A new options object by ProgID; null (and a failure) when it cannot be made.
    com::Ptr<ITallowray> make() {
        com::Ptr<ITallowray> object;
        const HRESULT hr = tallowray::create(object);
        EXPECT_EQ(hr, com::S_OK) << com::format_hresult(hr);
        return object;
    }

    std::filesystem::path work() const { return dir_ / "work"; }
    std::filesystem::path store() const { return dir_ / "config" / "folionic" / "PdfPrinter.ini"; }

    // Reads the file anew on each call, so it shows what is on disk and not what a live object
    // holds; a missing key gives nullopt, not an empty string.
    std::optional<std::string> stored(std::string_view section, std::string_view key) const {
        return platform::read_profile_string(store(), section, key);
    }
    bool has_section(std::string_view section) const {
        platform::IniDocument document;
        document.load(store());
        return document.has_section(section);
    }

    testing_support::TempDir dir_;
    testing_support::ScopedEnv config_;
    testing_support::ScopedEnv key_;
    std::filesystem::path old_directory_;
    void* library_ = nullptr;
    com::Apartment apartment_;
};

// --- Members by name, through IDispatch ---

inline HRESULT put(ITallowray* object, std::string_view member, com::Variant value) {
    com::Variant result;
    std::vector<com::Variant> args;
    args.push_back(std::move(value));
    return com::dispatch_call(object, member, com::DISPATCH_PROPERTYPUT, std::move(args), result);
}

inline HRESULT put(ITallowray* object, std::string_view member, std::int32_t value) {
    return put(object, member, com::Variant::from_i4(value));
}

inline HRESULT put(ITallowray* object, std::string_view member, std::string_view value) {
    return put(object, member, com::Variant::from_utf8(value));
}

// A property's value or a method's result as text ("5", "Report"); "<error XXXXXXXX>" on
// failure.
inline std::string get(ITallowray* object, std::string_view member,
                       std::vector<com::Variant> args = {}) {
    com::Variant result;
    // Without arguments both flags go in, so the same helper reads the property Title and calls
    // the method GetProfilesCount.
    const std::uint16_t flags =
        args.empty() ? com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD : com::DISPATCH_METHOD;
    const HRESULT hr = com::dispatch_call(object, member, flags, std::move(args), result);
    if (com::failed(hr))
        return "<error " + com::format_hresult(hr) + ">";
    com::Variant text;
    EXPECT_EQ(com::change_type(text, result, com::VarType::bstr), com::S_OK);
    return com::utf8_from_bstr(text.bstr);
}

inline HRESULT call(ITallowray* object, std::string_view member,
                    std::vector<com::Variant> args = {}) {
    com::Variant result;
    return com::dispatch_call(object, member, com::DISPATCH_METHOD, std::move(args), result);
}

inline std::vector<com::Variant> args(std::string_view text) {
    std::vector<com::Variant> list;
    list.push_back(com::Variant::from_utf8(text));
    return list;
}

inline std::vector<com::Variant> args(std::int16_t number) {
    std::vector<com::Variant> list;
    list.push_back(com::Variant::from_i2(number));
    return list;
}

} // namespace options_test
