#include "options/profile_store.hpp"

#include "options/password_cipher.hpp"
#include "platform/ini_document.hpp"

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
constexpr std::string_view printer_section = "Printer settings";
constexpr std::string_view raster_section = "Raster parameters";

std::string profile_section(std::size_t index) { return "Profile" + std::to_string(index); }

// Signed decimal at the start of `text` after blanks; 0 without digits; saturates.
std::int32_t leading_number(std::string_view text) {
    std::size_t pos = text.find_first_not_of(" \t");
    if (pos == std::string_view::npos)
        return 0;
    bool negative = false;
    if (text[pos] == '-' || text[pos] == '+')
        negative = text[pos++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = std::min(value * 10 + (text[pos] - '0'), limit);
    if (negative)
        value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int16_t to_short(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(
        value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// The first `max_chars` characters of a UTF-8 text (a character begins at every byte that is
// not a continuation byte).
std::string cut_characters(std::string text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (chars++ == max_chars) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// Reads values with the profile-function rules from an index of the whole file.
class StoreReader {
public:
    explicit StoreReader(const IniDocument& document) : index_(document.index()) {}

    // Absent and empty values both give `fallback`.
    std::int32_t integer(std::string_view section, std::string_view key,
                         std::int32_t fallback) const {
        const std::string* value = find(section, key);
        return value && !value->empty() ? leading_number(*value) : fallback;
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
        return cut_characters(std::move(text), ProfileStore::max_text_chars);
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
    ProfileOptions& o = profile.options;
    o.compression = in.integer(section, "Compression", 0);
    o.layout = in.integer(section, "Page layout", 0);
    o.version = in.integer(section, "PDF version", 0);
    o.mode = in.integer(section, "Page mode", 0);
    o.key_length = in.integer(section, "Key length", 0);
    o.bw_image_compression = in.integer(section, "BW Compression", 0);
    o.color_image_compression = in.integer(section, "Color image compression", 0);
    o.pdf_protection_enabled = in.flag(section, "Pdf protection enabled", 0);
    o.enable_copy_information = in.flag(section, "Enable copying information", 0);
    o.enable_modify_annotation = in.flag(section, "Enable modifying annotation", 0);
    o.enable_modify_structure = in.flag(section, "Enable modifying structure", 0);
    o.enable_printing = in.flag(section, "Enable printing", 0);
    o.url_autodetection = in.flag(section, "URL autodetection", 0);
    o.use_bookmarks = in.flag(section, "Use bookmarks", 0);
    o.title = in.text(section, "Title");
    o.author = in.text(section, "Author");
    o.subject = in.text(section, "Subject");
    o.keywords = in.text(section, "Keywords");
    o.user_password = decipher_password(in.text(section, "User password"), key);
    o.owner_password = decipher_password(in.text(section, "Owner password"), key);
    return profile;
}

std::string flag_text(std::int32_t value) { return value ? "Y" : "N"; }

// A value cannot hold a line break in an INI file: it would end the line and turn the rest
// into lines of their own. Line breaks are stored as blanks.
std::string single_line(std::string_view text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

IniDocument::SectionValues profile_values(std::string section, const OptionProfile& profile,
                                          std::string_view key) {
    const ProfileOptions& o = profile.options;
    return {std::move(section),
            {
                {"Name", single_line(profile.name)},
                {"Title", single_line(o.title)},
                {"Author", single_line(o.author)},
                {"Subject", single_line(o.subject)},
                {"Keywords", single_line(o.keywords)},
                {"Compression", std::to_string(o.compression)},
                {"BW Compression", std::to_string(o.bw_image_compression)},
                {"Color image compression", std::to_string(o.color_image_compression)},
                {"Page layout", std::to_string(o.layout)},
                {"PDF version", std::to_string(o.version)},
                {"Page mode", std::to_string(o.mode)},
                {"Key length", std::to_string(o.key_length)},
                {"Pdf protection enabled", flag_text(o.pdf_protection_enabled)},
                {"Enable copying information", flag_text(o.enable_copy_information)},
                {"Enable modifying annotation", flag_text(o.enable_modify_annotation)},
                {"Enable modifying structure", flag_text(o.enable_modify_structure)},
                {"Enable printing", flag_text(o.enable_printing)},
                {"URL autodetection", flag_text(o.url_autodetection)},
                {"Use bookmarks", flag_text(o.use_bookmarks)},
                {"User password", encipher_password(o.user_password, key)},
                {"Owner password", encipher_password(o.owner_password, key)},
            }};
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
        OptionProfile fresh{default_profile_name, {}};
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

    PrinterSettings& printer = contents.printer;
    printer.target_file = in->text(printer_section, "Target file");
    printer.target_dir = in->text(printer_section, "Target directory");
    printer.show_error_messages = in->flag(printer_section, "Show error messages", 1);
    printer.silent_mode = in->flag(printer_section, "Silent mode", 1);
    printer.create_directory_if_not_exist =
        in->flag(printer_section, "Create directory if not exist", 1);
    printer.overwrite_file_if_exist = in->flag(printer_section, "Overwrite file if exist", 0);
    printer.using_target_file = in->flag(printer_section, "Using target file", 1);

    RasterParameters& raster = contents.raster;
    raster.jpeg_compression = to_short(in->integer(raster_section, "Jpeg compression", 40));
    raster.tiff_colormode = to_short(in->integer(raster_section, "TIFF colormode", 24));
    raster.tiff_multipage = in->flag(raster_section, "TIFF is multipage", 0);
    raster.bmp_colormode = to_short(in->integer(raster_section, "BMP colormode", 24));
    raster.png_colormode = to_short(in->integer(raster_section, "PNG colormode", 24));
    raster.jpeg_grayscale = in->flag(raster_section, "Jpeg grayscale", 0);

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
                        {{"ProfilesCount", std::to_string(count)},
                         {"Last used", std::to_string(contents.actual)}}});
    const PrinterSettings& printer = contents.printer;
    sections.push_back(
        {std::string(printer_section),
         {{"Target file", single_line(printer.target_file)},
          {"Target directory", single_line(printer.target_dir)},
          {"Show error messages", flag_text(printer.show_error_messages)},
          {"Silent mode", flag_text(printer.silent_mode)},
          {"Create directory if not exist", flag_text(printer.create_directory_if_not_exist)},
          {"Overwrite file if exist", flag_text(printer.overwrite_file_if_exist)},
          {"Using target file", flag_text(printer.using_target_file)}}});
    const RasterParameters& raster = contents.raster;
    sections.push_back({std::string(raster_section),
                        {{"Jpeg compression", std::to_string(raster.jpeg_compression)},
                         {"TIFF colormode", std::to_string(raster.tiff_colormode)},
                         {"TIFF is multipage", flag_text(raster.tiff_multipage)},
                         {"BMP colormode", std::to_string(raster.bmp_colormode)},
                         {"PNG colormode", std::to_string(raster.png_colormode)},
                         {"Jpeg grayscale", flag_text(raster.jpeg_grayscale)}}});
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
    document.set_many({{std::string(header_section), {{"Last used", std::to_string(index)}}}});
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
