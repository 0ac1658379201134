#include "options/profile_store.hpp"

#include "options/password_cipher.hpp"
#include "platform/ini_document.hpp"
#include "platform/number_text.hpp"
#include "platform/utf8_text.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace tallowray {

namespace {

using platform::IniDocument;

constexpr std::string_view header_section = "Header";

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

} // namespace

ProfileStore::ProfileStore(std::filesystem::path file, std::string password_key)
    : file_(std::move(file)), password_key_(std::move(password_key)) {}

std::filesystem::path ProfileStore::file_in_working_directory() {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    if (error)
        return {};
    return directory / "PdfPrinter.ini";
}

StoreContents ProfileStore::open() {
    IniDocument document;
    document.load(file_);
    std::optional<StoreReader> in(std::in_place, document);

    StoreContents contents;
    contents.actual = in->integer(header_section, "Last used", 0);
    std::int32_t count = in->integer(header_section, "ProfilesCount", 0);
    if (count < 1 || in->text("Profile0", "Name") != default_profile_name) {
        OptionProfile fresh{default_profile_name, ProfileOptions::profile_defaults()};
        document.set_many({{std::string(header_section), {{"ProfilesCount", "1"}}},
                           profile_values("Profile0", fresh, password_key_)});
        document.save(file_);
        in.emplace(document);
        count = 1;
    }
    count = std::min(count, max_profiles);

    contents.profiles.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
        contents.profiles.push_back(read_profile(*in, profile_section(i), password_key_));

    for (const OptionInfo& info : option_table)
        if (info.scope != OptionScope::profile)
            in->option(store_wide_section(info.scope), info, info.initial, password_key_,
                       contents.store_wide);

    if (contents.actual < 0 || contents.actual >= count)
        contents.actual = 0;
    return contents;
}

void ProfileStore::write_contents(IniDocument& document, StoreContents& contents) const {
    const int count = static_cast<int>(contents.profiles.size());
    if (contents.actual < 0 || contents.actual >= count)
        contents.actual = 0;

    std::vector<IniDocument::SectionValues> sections;
    sections.reserve(contents.profiles.size() + 3);
    for (std::size_t i = 0; i < contents.profiles.size(); ++i)
        sections.push_back(profile_values(profile_section(i), contents.profiles[i], password_key_));
    sections.push_back({std::string(header_section),
                        {{"ProfilesCount", platform::decimal_text(count)},
                         {"Last used", platform::decimal_text(contents.actual)}}});
    for (const OptionScope scope : {OptionScope::printer, OptionScope::raster}) {
        IniDocument::SectionValues section{std::string(store_wide_section(scope)), {}};
        for (const OptionInfo& info : option_table)
            if (info.scope == scope)
                section.values.emplace_back(std::string(info.store_key),
                                            stored_value(info, contents.store_wide, password_key_));
        sections.push_back(std::move(section));
    }
    document.set_many(sections);
}

void ProfileStore::save(StoreContents& contents) {
    IniDocument document;
    document.load(file_);
    write_contents(document, contents);
    document.save(file_);
}

void ProfileStore::write_last_used(int index) {
    IniDocument document;
    document.load(file_);
    document.set_many(
        {{std::string(header_section), {{"Last used", platform::decimal_text(index)}}}});
    document.save(file_);
}

void ProfileStore::remove_profile_at(StoreContents& contents, int index) {
    IniDocument document;
    document.load(file_);
    // Every profile section but Profile0 goes, so the renumbered list leaves none behind.
    if (contents.profiles.size() > 1) {
        std::vector<std::string> stale;
        for (std::size_t i = 1; i < contents.profiles.size(); ++i)
            stale.push_back(profile_section(i));
        document.remove_sections(stale);
    }
    if (index >= 0 && static_cast<std::size_t>(index) < contents.profiles.size())
        contents.profiles.erase(contents.profiles.begin() + index);
    write_contents(document, contents);
    document.save(file_);
}

} // namespace tallowray
