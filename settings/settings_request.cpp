/*
 * Turns the command line into a SettingsRequest by way of an argtable2 table, and lists the same
 * table for the help text, so both always agree on the switches. Each call builds its own table
 * and checks its allocation before use. Parsing copies the values out of the table, checks the
 * window id separately and applies the page rule last, once all switches are known.
 */
#include "settings/settings_request.hpp"

#include <argtable2.h>

#include <array>
#include <charconv>
#include <limits>
#include <system_error>
#include <vector>

namespace settings {

namespace {

// The argument table: nine switches and the end entry, freed with the object.
class ArgumentTable {
public:
    // The arg_lit0 and arg_str0 entries allow a switch zero times or once, so a repeated one is a
    // parse error. The end entry closes the table and keeps up to 20 errors.
    ArgumentTable()
        : security_(arg_lit0("p", nullptr, "PDF protection")),
          general_(arg_lit0("s", nullptr, "PDF settings")),
          document_info_(arg_lit0("d", nullptr, "PDF description")),
          raster_(arg_lit0("r", nullptr, "raster parameters")),
          profiles_(arg_lit0("m", nullptr, "Profiles manager")),
          caption_(arg_str0("c", nullptr, "STRING", "Window caption")),
          // Taken as text: the library's integer entry also reads hexadecimal, octal and
          // unit suffixes, which a window id must not have.
          parent_(arg_str0("h", nullptr, "HWND", "Parent window handle")),
          common_(arg_lit0("o", nullptr, "Common settings")),
          bookmarks_(arg_lit0("b", nullptr, "Use bookmarks")),
          end_(arg_end(20)), table_{security_, general_, document_info_, raster_,    profiles_,
                                    caption_,  parent_,  common_,        bookmarks_, end_} {}
    ~ArgumentTable() { arg_freetable(table_.data(), table_.size()); }
    // A copy would hold the same entries and free them a second time.
    ArgumentTable(const ArgumentTable&) = delete;
    ArgumentTable& operator=(const ArgumentTable&) = delete;

    // Must be true before parse or any entry is used, as each constructor call above may have
    // returned null.
    bool allocated() { return arg_nullcheck(table_.data()) == 0; }
    const std::array<void*, 10>& entries() const { return table_; }
    int parse(int argc, char** argv) { return arg_parse(argc, argv, table_.data()); }

    arg_lit* security_;
    arg_lit* general_;
    arg_lit* document_info_;
    arg_lit* raster_;
    arg_lit* profiles_;
    arg_str* caption_;
    arg_str* parent_;
    arg_lit* common_;
    arg_lit* bookmarks_;
    struct arg_end* end_;

private:
    // Must stay declared after the entry pointers: members are initialised in declaration order,
    // and the table copies those pointers.
    std::array<void*, 10> table_;
};

} // namespace

std::optional<std::uint32_t> parse_window_id(std::string_view text) {
    bool negative = false;
    // std::from_chars takes no plus sign, and no minus for an unsigned type, so one sign is
    // removed here. A second one, as in "+-5", then fails in the conversion.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    constexpr std::uint64_t unsigned_limit = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint64_t negative_limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test rejects trailing text such as "12k". Numbers too large for 64 bits fail through
    // the error code, and 4294967296 fails through the limit.
    if (error != std::errc() || end != text.data() + text.size() || value > unsigned_limit)
        return std::nullopt;
    if (!negative)
        return static_cast<std::uint32_t>(value);
    // The lowest value accepted is -2147483648; -2147483649 is refused.
    if (value > negative_limit)
        return std::nullopt;
    // Unsigned subtraction wraps, which gives the two's complement: -1 becomes 4294967295.
    return static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(value));
}

std::variant<SettingsRequest, CommandLineError> parse_command_line(int argc, char** argv) {
    ArgumentTable table;
    if (!table.allocated())
        return CommandLineError::memory;

    // The parser reorders the vector it is given; the caller's stays as it was.
    std::vector<char*> arguments(argv, argv + argc);
    if (table.parse(argc, arguments.data()) > 0)
        return CommandLineError::wrong_parameters;

    SettingsRequest request;
    if (table.parent_->count > 0) {
        const auto id = parse_window_id(table.parent_->sval[0]);
        if (!id)
            return CommandLineError::wrong_parameters;
        if (*id != 0)
            request.parent_window = *id;
    }
    // Copied into the request's own string, because the request outlives the table.
    if (table.caption_->count > 0)
        request.caption = table.caption_->sval[0];

    request.show_security = table.security_->count > 0;
    request.show_general = table.general_->count > 0;
    request.show_document_info = table.document_info_->count > 0;
    request.show_raster = table.raster_->count > 0;
    request.show_profiles = table.profiles_->count > 0;
    request.show_common = table.common_->count > 0;
    request.show_bookmarks = table.bookmarks_->count > 0;

    // Page rule: the profile box only beside a PDF page, and never a dialog without pages.
    if (!request.show_security && !request.show_general && !request.show_document_info) {
        request.show_profiles = false;
        request.show_raster = true;
    }
    return request;
}

const char* error_message(CommandLineError error) noexcept {
    switch (error) {
    case CommandLineError::memory:
        return "Memory allocation failed !";
    case CommandLineError::wrong_parameters:
        break;
    }
    // Placed after the switch so that every path returns a text. The texts are literals, so the
    // caller must not free them.
    return "Wrong commandline parameters !";
}

// Returns an empty list when the table could not be allocated.
std::vector<SwitchHelp> switch_help() {
    ArgumentTable table;
    std::vector<SwitchHelp> switches;
    if (!table.allocated())
        return switches;
    for (void* entry : table.entries()) {
        if (entry == static_cast<void*>(table.end_))
            continue;
        // Each argtable2 entry starts with its arg_hdr, which makes this cast from the untyped
        // pointer valid. Plain switches have no data type, so their value becomes empty; -c gives
        // 'c', "STRING" and "Window caption".
        const auto& header = *static_cast<const arg_hdr*>(entry);
        switches.push_back({header.shortopts[0], header.datatype ? header.datatype : "",
                            header.glossary ? header.glossary : ""});
    }
    return switches;
}

} // namespace settings
