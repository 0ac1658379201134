#pragma once

#include "lang/language_texts.hpp"
#include "platform/ini_document.hpp"
#include "platform/tests/scoped_env.hpp"
#include "platform/tests/temp_dir.hpp"
#include "settings/options_connection.hpp"
#include "tallowray/itallowray.hpp"

#include <QString>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace settings_testing {

// Changes the working directory for the life of the object.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& directory)
        : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~ScopedWorkingDirectory() {
        std::error_code error;
        std::filesystem::current_path(old_, error);
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path old_;
};

// One profile to put into the store before a test: its name and the changes to the default
// options it holds, made through the options object.
struct SeedProfile {
    std::string name;
    std::function<void(tallowray::ITallowray&)> configure = [](tallowray::ITallowray&) {};
};

// The real options server, registered with the real registration program into a registry of
// its own (XDG_CONFIG_HOME points at a temporary folder), where objects made here also read
// and write "PdfPrinter.ini" (in "folionic/"); another folder is the working directory while
// the test runs. A program folder for the language files is there too.
class ServerTest : public testing::Test {
protected:
    ServerTest()
        : config_env_("XDG_CONFIG_HOME", config_.path().string()),
          working_directory_(store_.path()) {
        std::filesystem::create_directories(store_file().parent_path());
    }

    void SetUp() override {
        const std::string bin = FOLIONIC_BIN_DIR;
        const std::string command =
            "'" + bin + "/regsvr' '" + bin + "/libtallowray.so' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "could not register the options server";
    }

    // A new options object by ProgID, as the programs make it.
    com::Ptr<tallowray::ITallowray> make_options() {
        com::Ptr<tallowray::ITallowray> options;
        const com::HRESULT hr = tallowray::create(options);
        EXPECT_TRUE(com::succeeded(hr)) << com::format_hresult(hr);
        return options;
    }

    // Puts profiles after the default one into the store and makes `actual` the actual one.
    void seed(const std::vector<SeedProfile>& profiles, int actual = 0,
              const std::function<void(tallowray::ITallowray&)>& store_wide = {}) {
        auto options = make_options();
        ASSERT_TRUE(options);
        for (const SeedProfile& profile : profiles) {
            ASSERT_TRUE(com::succeeded(options->SetActual(0)));
            profile.configure(*options.get());
            com::Bstr name(profile.name);
            ASSERT_TRUE(com::succeeded(options->AddProfile(name.by_ref()))) << profile.name;
        }
        ASSERT_TRUE(com::succeeded(options->SetActual(static_cast<std::int16_t>(actual))));
        if (store_wide)
            store_wide(*options.get());
    }

    std::filesystem::path store_file() const {
        return config_.path() / "folionic" / "PdfPrinter.ini";
    }

    // The store as it is on disk now.
    platform::IniDocument store() const {
        platform::IniDocument document;
        document.load(store_file());
        return document;
    }

    std::optional<std::string> stored(std::string_view section, std::string_view key) const {
        return store().get(section, key);
    }

    std::string profile_value(int index, std::string_view key) const {
        return stored("Profile" + std::to_string(index), key).value_or("<missing>");
    }

    // The names of the stored profiles, in order.
    std::vector<std::string> stored_names() const {
        const auto document = store();
        const int count = std::stoi(document.get("Header", "ProfilesCount").value_or("0"));
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(
                document.get("Profile" + std::to_string(i), "Name").value_or("<missing>"));
        return names;
    }

    // The program folder for the language texts: "Lang.ini" and the "Lang" folder.
    const std::filesystem::path& program_directory() const { return program_.path(); }
    void add_language_file(const std::string& file_name, const std::string& text) {
        std::filesystem::create_directories(program_.path() / "Lang");
        testing_support::write_text(program_.path() / "Lang" / file_name, text);
    }
    void choose_language(const std::string& name) {
        testing_support::write_text(program_.path() / "Lang.ini",
                                    "[Language used]\nName=" + name + "\n");
    }

private:
    testing_support::TempDir config_;
    testing_support::ScopedEnv config_env_;
    testing_support::TempDir store_;
    testing_support::TempDir program_;
    ScopedWorkingDirectory working_directory_;
};

inline com::Bstr bstr(const std::string& text) { return com::Bstr(text); }

} // namespace settings_testing
