#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The per-user settings store that stands in for HKEY_CURRENT_USER: a text file at
// $XDG_CONFIG_HOME/brindlewick/registry (~/.config/brindlewick/registry by default).
// Key paths use backslashes ("Software\Brindlewick\Folionic") and match without regard to
// case. Values are strings (REG_SZ) or 32-bit numbers (REG_DWORD); the value name "" is the
// key's default value. Every change rewrites the file atomically; every call reads it anew,
// so several processes see each other's changes.
class RegistryStore {
public:
    // The store of the current user.
    RegistryStore();
    // A store in an explicit file (tests).
    explicit RegistryStore(std::filesystem::path file);

    static std::filesystem::path default_path();

    // The system-wide stores, read after the user's for the classes root: brindlewick/registry
    // in each folder of $XDG_CONFIG_DIRS (absolute entries, in order), or
    // /etc/xdg/brindlewick/registry when the variable names none. Written by installers only.
    static std::vector<std::filesystem::path> system_paths();
    const std::filesystem::path& path() const noexcept { return file_; }

    // Creates the key and its parents. Returns false when the store cannot be written.
    bool create_key(std::string_view key);
    bool key_exists(std::string_view key) const;
    // Deletes the key with every subkey and value. Returns false when the store cannot be
    // written; a missing key is not a failure.
    bool delete_key(std::string_view key);

    std::optional<std::string> get_string(std::string_view key, std::string_view name) const;
    std::optional<std::uint32_t> get_dword(std::string_view key, std::string_view name) const;
    // Setting a value creates its key.
    bool set_string(std::string_view key, std::string_view name, std::string_view value);
    bool set_dword(std::string_view key, std::string_view name, std::uint32_t value);
    bool delete_value(std::string_view key, std::string_view name);

    // Direct subkey names of `key`, in the order they were created.
    std::vector<std::string> subkeys(std::string_view key) const;

private:
    std::filesystem::path file_;
};

} // namespace platform
