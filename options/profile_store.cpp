#include "options/profile_store.hpp"

#include "options/password_cipher.hpp"
#include "platform/ini_document.hpp"
#include "platform/number_text.hpp"
#include "platform/program_folders.hpp"
#include "platform/utf8_text.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace tallowray {

namespace {

using platform::IniDocument;

constexpr std::string_view header_section = "Header";

// The store holds enciphered passwords: a new one is for its owner only.
constexpr unsigned store_mode = 0600;

std::string profile_section(std::size_t index) { return "Profile" + platform::decimal_text(index); }

// The section of a store-wide setting.
std::string_view store_wide_section(OptionScope scope) {
    return scope == OptionScope::printer ? "Printer settings" : "Raster parameters";
}

std::int16_t to_short(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(
        value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// Reads values with the profile-function rules from an index of the whole file.
class StoreReader {
public:
    explicit StoreReader(const IniDocument& document) : index_(document.index()) {}

    // Absent and empty values both give `fallback`.
    std::int32_t integer(std::string_view section, std::string_view key,
                         std::int32_t fallback) const {
        const std::string* value = find(section, key);
        return value && !value->empty() ? platform::leading_number<std::int32_t>(*value) : fallback;
    }

    // The first character decides; anything else gives `fallback`.
    std::int32_t flag(std::string_view section, std::string_view key, std::int32_t fallback) const {
        const std::string* value = find(section, key);
        if (!value || value->empty())
            return fallback;
        switch ((*value)[0]) {
        case '1':
        case 'Y':
        case 'y':
        case 'T':
        case 't':
            return 1;
        case '0':
        case 'N':
        case 'n':
        case 'F':
        case 'f':
            return 0;
        default:
            return fallback;
        }
    }

    // A text ends at its first zero byte and at most max_text_chars characters come back.
    std::string text(std::string_view section, std::string_view key) const {
        const std::string* value = find(section, key);
        if (!value)
            return {};
        std::string text = value->substr(0, value->find('\0'));
        return platform::cut_characters(std::move(text), ProfileStore::max_text_chars);
    }

    // One option's value into `values`. A missing key gives `fallback` (its text for texts).
    void option(std::string_view section, const OptionInfo& info, const Initial& fallback,
                std::string_view password_key, OptionValues& values) const {
        switch (info.form) {
        case StoreForm::integer: {
            const std::int32_t value = integer(section, info.store_key, fallback.number);
            values.set_number(info.option,
                              info.type == ValueType::short_number ? to_short(value) : value);
            break;
        }
        case StoreForm::flag:
            values.set_number(info.option, flag(section, info.store_key, fallback.number));
            break;
        case StoreForm::text:
            if (find(section, info.store_key))
                values.set_text(info.option, text(section, info.store_key));
            else
                values.set_text(info.option, std::string(fallback.text));
            break;
        case StoreForm::password:
            values.set_text(info.option,
                            decipher_password(text(section, info.store_key), password_key));
            break;
        }
    }

    bool has(std::string_view section, std::string_view key) const {
        return find(section, key) != nullptr;
    }

    // The numbers i below `limit` for which a section "Profile<i>" exists, in order.
    std::vector<std::size_t> profile_sections(std::size_t limit) const {
        constexpr std::string_view prefix = "profile";
        std::vector<std::size_t> numbers;
        for (const auto& [name, values] : index_) {
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const char* first = name.data() + prefix.size();
            const char* last = name.data() + name.size();
            std::size_t number = 0;
            const auto [end, error] = std::from_chars(first, last, number);
            // "Profile01" is not "Profile1": only the spelling profile_section() writes counts.
            if (error == std::errc() && end == last && (*first != '0' || last - first == 1) &&
                number < limit)
                numbers.push_back(number);
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

private:
    const std::string* find(std::string_view section, std::string_view key) const {
        const auto found = index_.find(IniDocument::fold_name(section));
        if (found == index_.end())
            return nullptr;
        const auto value = found->second.find(IniDocument::fold_name(key));
        return value == found->second.end() ? nullptr : &value->second;
    }

    IniDocument::Index index_;
};

OptionProfile read_profile(const StoreReader& in, std::string_view section, std::string_view key) {
    OptionProfile profile;
    profile.name = in.text(section, "Name");
    // A profile section without a key reads 0, N or empty, whatever the option's default.
    for (const OptionInfo& info : option_table)
        if (info.scope == OptionScope::profile)
            in.option(section, info, info.is_text() ? Initial("") : Initial(0), key,
                      profile.options);
    return profile;
}

// A value cannot hold a line break in an INI file: it would end the line and turn the rest
// into lines of their own. Line breaks are stored as blanks.
std::string single_line(std::string_view text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

// One option's value as the store spells it.
std::string stored_value(const OptionInfo& info, const OptionValues& values,
                         std::string_view password_key) {
    switch (info.form) {
    case StoreForm::integer:
        return platform::decimal_text(values.number(info.option));
    case StoreForm::flag:
        return values.number(info.option) ? "Y" : "N";
    case StoreForm::text:
        return single_line(values.text(info.option));
    case StoreForm::password:
        return encipher_password(values.text(info.option), password_key);
    }
    return {};
}

IniDocument::SectionValues profile_values(std::string section, const OptionProfile& profile,
                                          std::string_view key) {
    IniDocument::SectionValues out{std::move(section), {{"Name", single_line(profile.name)}}};
    for (const OptionInfo& info : option_table)
        if (info.scope == OptionScope::profile)
            out.values.emplace_back(std::string(info.store_key),
                                    stored_value(info, profile.options, key));
    return out;
}

// What a read of the store found.
struct StoreRead {
    StoreContents contents;
    // The number of the section each profile was read from.
    std::vector<std::size_t> sections;
    // The header or Profile0 is damaged: the store must be reset to the default profile.
    bool needs_reset = false;
};

StoreRead read_store(const IniDocument& document, std::string_view password_key) {
    const StoreReader in(document);
    StoreRead read;
    const std::int32_t count = in.integer(header_section, "ProfilesCount", 0);
    read.needs_reset = count < 1 || in.text("Profile0", "Name") != default_profile_name;
    if (read.needs_reset) {
        read.contents.profiles.push_back(
            {default_profile_name, ProfileOptions::profile_defaults()});
        read.sections.push_back(0);
    } else {
        // Only sections that exist count, so a damaged count cannot make up profiles.
        read.sections = in.profile_sections(
            static_cast<std::size_t>(std::min<std::int32_t>(count, ProfileStore::max_profiles)));
        read.contents.profiles.reserve(read.sections.size());
        for (const std::size_t number : read.sections)
            read.contents.profiles.push_back(
                read_profile(in, profile_section(number), password_key));
    }

    for (const OptionInfo& info : option_table)
        if (info.scope != OptionScope::profile)
            in.option(store_wide_section(info.scope), info, info.initial, password_key,
                      read.contents.store_wide);

    // "Last used" names a section number; it becomes the index of that section's profile.
    const std::int32_t last_used = in.integer(header_section, "Last used", 0);
    const auto found = std::find(read.sections.begin(), read.sections.end(),
                                 static_cast<std::size_t>(std::max(last_used, 0)));
    read.contents.actual = last_used >= 0 && found != read.sections.end()
                               ? static_cast<int>(found - read.sections.begin())
                               : 0;
    return read;
}

// Index of the first profile named `name`, or -1.
int index_named(const std::vector<OptionProfile>& profiles, const std::string& name) {
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const OptionProfile& p) { return p.name == name; });
    return found == profiles.end() ? -1 : static_cast<int>(found - profiles.begin());
}

// The name of the actual profile; an index outside the list means profile 0.
const std::string& actual_name(const StoreContents& contents) {
    const bool inside = contents.actual >= 0 &&
                        static_cast<std::size_t>(contents.actual) < contents.profiles.size();
    return contents.profiles[inside ? static_cast<std::size_t>(contents.actual) : 0].name;
}

// Applies to `disk` what `after` changed against `before`. Profiles are matched by name
// (names are unique in a store and never change); profile 0 is never removed.
void merge_changes(const StoreContents& before, const StoreContents& after, StoreContents& disk) {
    for (const OptionInfo& info : option_table) {
        if (info.scope == OptionScope::profile)
            continue;
        if (info.is_text()) {
            if (after.store_wide.text(info.option) != before.store_wide.text(info.option))
                disk.store_wide.set_text(info.option, after.store_wide.text(info.option));
        } else if (after.store_wide.number(info.option) != before.store_wide.number(info.option)) {
            disk.store_wide.set_number(info.option, after.store_wide.number(info.option));
        }
    }

    for (std::size_t i = 1; i < before.profiles.size(); ++i) {
        if (index_named(after.profiles, before.profiles[i].name) >= 0)
            continue;
        const int gone = index_named(disk.profiles, before.profiles[i].name);
        if (gone <= 0)
            continue;
        disk.profiles.erase(disk.profiles.begin() + gone);
        if (disk.actual == gone)
            disk.actual = 0;
        else if (disk.actual > gone)
            --disk.actual;
    }

    for (const OptionProfile& profile : after.profiles) {
        const int old = index_named(before.profiles, profile.name);
        const int on_disk = index_named(disk.profiles, profile.name);
        if (old >= 0 && before.profiles[static_cast<std::size_t>(old)].options == profile.options)
            continue;
        if (on_disk >= 0)
            disk.profiles[static_cast<std::size_t>(on_disk)].options = profile.options;
        else if (old < 0 &&
                 disk.profiles.size() < static_cast<std::size_t>(ProfileStore::max_profiles))
            disk.profiles.push_back(profile);
    }

    if (after.actual != before.actual || actual_name(after) != actual_name(before)) {
        const int actual = index_named(disk.profiles, actual_name(after));
        if (actual >= 0)
            disk.actual = actual;
    }
}

bool same_value(const OptionInfo& info, const OptionValues& a, const OptionValues& b) {
    return info.is_text() ? a.text(info.option) == b.text(info.option)
                          : a.number(info.option) == b.number(info.option);
}

// Writes `contents` into `document`, which `read` was read from. A value that is in the file
// and reads as it stands is left as written: rewriting what was read would cut long texts.
void write_contents(IniDocument& document, const StoreRead& read, StoreContents& contents,
                    std::string_view key) {
    const StoreReader in(document);
    const int count = static_cast<int>(contents.profiles.size());
    if (contents.actual < 0 || contents.actual >= count)
        contents.actual = 0;

    std::vector<IniDocument::SectionValues> sections;
    sections.reserve(contents.profiles.size() + 3);
    for (std::size_t i = 0; i < contents.profiles.size(); ++i) {
        const OptionProfile& profile = contents.profiles[i];
        const std::string name = profile_section(i);
        const auto was = std::find(read.sections.begin(), read.sections.end(), i);
        if (was == read.sections.end() || read.needs_reset) {
            sections.push_back(profile_values(name, profile, key));
            continue;
        }
        const OptionProfile& old =
            read.contents.profiles[static_cast<std::size_t>(was - read.sections.begin())];
        IniDocument::SectionValues out{name, {}};
        if (old.name != profile.name || !in.has(name, "Name"))
            out.values.emplace_back("Name", single_line(profile.name));
        for (const OptionInfo& info : option_table)
            if (info.scope == OptionScope::profile &&
                (!same_value(info, old.options, profile.options) || !in.has(name, info.store_key)))
                out.values.emplace_back(std::string(info.store_key),
                                        stored_value(info, profile.options, key));
        sections.push_back(std::move(out));
    }
    sections.push_back({std::string(header_section),
                        {{"ProfilesCount", platform::decimal_text(count)},
                         {"Last used", platform::decimal_text(contents.actual)}}});
    for (const OptionScope scope : {OptionScope::printer, OptionScope::raster}) {
        const std::string_view section_name = store_wide_section(scope);
        IniDocument::SectionValues section{std::string(section_name), {}};
        for (const OptionInfo& info : option_table)
            if (info.scope == scope &&
                (!same_value(info, read.contents.store_wide, contents.store_wide) ||
                 !in.has(section_name, info.store_key)))
                section.values.emplace_back(std::string(info.store_key),
                                            stored_value(info, contents.store_wide, key));
        sections.push_back(std::move(section));
    }
    document.set_many(sections);
}

// An exclusive advisory lock on "<store>.lock", held while the object lives. The store itself
// cannot carry the lock: every save renames a new file over it. Without a lock file (a folder
// that cannot be written) nothing is locked, and nothing can be saved there either.
class StoreLock {
public:
    explicit StoreLock(const std::filesystem::path& store) {
        if (store.empty())
            return;
        const std::string name = store.string() + ".lock";
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, store_mode);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~StoreLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

ProfileStore::ProfileStore(std::filesystem::path file, std::string password_key)
    : file_(std::move(file)), password_key_(std::move(password_key)) {}

std::filesystem::path ProfileStore::default_file() {
    const std::filesystem::path file = platform::profile_store_path();
    platform::make_private_folder(file.parent_path().string());
    return file;
}

StoreContents ProfileStore::open() {
    const StoreLock lock(file_);
    IniDocument document;
    document.load(file_);
    StoreRead read = read_store(document, password_key_);
    if (read.needs_reset) {
        document.set_many({{std::string(header_section), {{"ProfilesCount", "1"}}},
                           profile_values("Profile0", read.contents.profiles[0], password_key_)});
        document.save(file_, store_mode);
    }
    baseline_ = read.contents;
    return std::move(read.contents);
}

void ProfileStore::save(StoreContents& contents) {
    const StoreLock lock(file_);
    IniDocument document;
    document.load(file_);
    const std::string before = document.text();
    const StoreRead read = read_store(document, password_key_);
    StoreRead disk = read;
    merge_changes(baseline_, contents, disk.contents);

    // Sections of profiles that are gone would otherwise stay behind the new count.
    std::vector<std::string> stale;
    for (const std::size_t number : disk.sections)
        if (number >= disk.contents.profiles.size())
            stale.push_back(profile_section(number));
    document.remove_sections(stale);
    write_contents(document, read, disk.contents, password_key_);
    // Most saves (every release, every choice of the profile already in use) change nothing:
    // the file is then left as it is, without a rewrite and a flush to disk for each.
    if (document.text() != before && !document.save(file_, store_mode))
        return;
    baseline_ = disk.contents;
    contents = std::move(disk.contents);
}

} // namespace tallowray
