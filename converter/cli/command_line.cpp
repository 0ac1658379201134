#include "converter/cli/command_line.hpp"

#include "converter/cli/refusal.hpp"
#include "converter/engine/intake/input_collection.hpp"

#include <algorithm>
#include <argtable2.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

namespace cli {

namespace {

constexpr std::string_view wrong_arguments = "Wrong command line arguments.";

enum class InputKind { none, plain, recursive, list };

// One distinct argument text of the command line, in the order of its first occurrence, and
// what it turned out to be. `value` is the input it carries: the text itself, or the value
// joined to a switch ("-rphotos" carries "photos").
struct OrderEntry {
    std::string text;
    InputKind kind = InputKind::none;
    std::string value;
};

// The option table in its fixed order; frees every entry it holds.
class OptionTable {
public:
    explicit OptionTable(int argc) {
        const int most = argc + 2;
        inputs = arg_filen(nullptr, nullptr, "FILE(s)|DIR(s)", 0, most,
                           "Image file(s),directories with images to convert");
        recurse =
            arg_strn("rR", "recurse", "DIR", 0, most, "Include files from directory recursively");
        from = arg_strn("@", "from", "FILE", 0, most, "Add files listed in file");
        one_per_dir = arg_lit0("dD", "one_per_dir", "Create one PDF per directory");
        one_per_file = arg_lit0("eE", "one_per_file", "Create one PDF per image file");
        prefix = arg_str0("pP", "prefix", "STRING", "Output file(s) prefix");
        bookmarks = arg_lit0("bB", "boolmarks", "Use bookmarks");
        output = arg_str0("oO", "output", "DIR|FILE", "Output target - directory or file");
        profile = arg_str0("sS", "set_profile", "STRING", "Profile name");
        open_result = arg_lit0("aA", "open_result", "Open result after processing");
        progress_window = arg_lit0("wW", "progress_window", "Show processing progress window");
        help = arg_lit0("?", "help", "Display this help and exit");
        end = arg_end(20);
        entries = {inputs, recurse, from,        one_per_dir,     one_per_file, prefix, bookmarks,
                   output, profile, open_result, progress_window, help,         end};
    }
    ~OptionTable() { arg_freetable(entries.data(), entries.size()); }
    OptionTable(const OptionTable&) = delete;
    OptionTable& operator=(const OptionTable&) = delete;

    bool allocated() { return arg_nullcheck(entries.data()) == 0; }
    void** data() { return entries.data(); }

    arg_file* inputs;
    arg_str* recurse;
    arg_str* from;
    arg_lit* one_per_dir;
    arg_lit* one_per_file;
    arg_str* prefix;
    arg_lit* bookmarks;
    arg_str* output;
    arg_str* profile;
    arg_lit* open_result;
    arg_lit* progress_window;
    arg_lit* help;
    struct arg_end* end;
    std::array<void*, 13> entries;
};

void print_help(OptionTable& table) {
    std::fputs("Usage: folionic", stdout);
    arg_print_syntax(stdout, table.data(), "\n");
    std::fputs("Converts images to PDF. Without arguments the desktop window opens.\n\n", stdout);
    arg_print_glossary(stdout, table.data(), "  %-32s %s\n");
    std::fflush(stdout);
}

// A value of -r or -@ written in the same argument as its switch.
struct JoinedValue {
    InputKind kind;
    std::string value;
};

constexpr std::array<std::string_view, 11> long_names = {
    "recurse", "from",        "one_per_dir", "one_per_file",    "prefix", "boolmarks",
    "output",  "set_profile", "open_result", "progress_window", "help"};

// The long name that `name` stands for: the name itself or an unambiguous abbreviation.
std::optional<std::string_view> resolve_long_name(std::string_view name) {
    std::optional<std::string_view> found;
    for (const std::string_view candidate : long_names) {
        if (name.empty() || !candidate.starts_with(name))
            continue;
        if (candidate == name)
            return candidate;
        if (found)
            return std::nullopt;
        found = candidate;
    }
    return found;
}

// For each argument (index 1 on), the joined value of -r or -@ it carries, if any. Follows the
// parser's rules: a value-taking switch at the end of an argument takes the next argument as
// its value; "--" ends the switches.
std::vector<std::optional<JoinedValue>> find_joined_values(int argc, char** argv) {
    constexpr std::string_view switch_letters = "dDeEbBaAwW?";
    constexpr std::string_view value_letters = "rR@pPoOsS";
    std::vector<std::optional<JoinedValue>> joined(static_cast<std::size_t>(argc));
    bool value_follows = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (value_follows) {
            value_follows = false;
            continue;
        }
        if (argument == "--")
            break;
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            const auto name = resolve_long_name(argument.substr(2, equals - 2));
            if (!name)
                continue;
            const bool takes_value = *name == "recurse" || *name == "from" || *name == "prefix" ||
                                     *name == "output" || *name == "set_profile";
            if (takes_value && equals == std::string_view::npos)
                value_follows = true;
            else if (equals != std::string_view::npos && (*name == "recurse" || *name == "from"))
                joined[static_cast<std::size_t>(i)] =
                    JoinedValue{*name == "recurse" ? InputKind::recursive : InputKind::list,
                                std::string(argument.substr(equals + 1))};
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        for (std::size_t k = 1; k < argument.size(); ++k) {
            const char letter = argument[k];
            if (switch_letters.find(letter) != std::string_view::npos)
                continue;
            if (value_letters.find(letter) == std::string_view::npos)
                break;
            if (k + 1 == argument.size())
                value_follows = true;
            else if (letter == 'r' || letter == 'R' || letter == '@')
                joined[static_cast<std::size_t>(i)] =
                    JoinedValue{letter == '@' ? InputKind::list : InputKind::recursive,
                                std::string(argument.substr(k + 1))};
            break;
        }
    }
    return joined;
}

OrderEntry* find_entry(std::vector<OrderEntry>& order, std::string_view text) {
    const auto found = std::find_if(order.begin(), order.end(),
                                    [&](const OrderEntry& entry) { return entry.text == text; });
    return found == order.end() ? nullptr : &*found;
}

// Tags the entry whose text is `value`. A value that stands in no argument of its own was
// joined to its switch: the first argument carrying it, not yet used, is tagged instead.
void tag(std::vector<OrderEntry>& order, std::string_view value, InputKind kind, int argc,
         char** argv, std::vector<std::optional<JoinedValue>>& joined) {
    if (OrderEntry* entry = find_entry(order, value)) {
        entry->kind = kind;
        entry->value = entry->text;
        return;
    }
    for (int i = 1; i < argc; ++i) {
        auto& carried = joined[static_cast<std::size_t>(i)];
        if (!carried || carried->kind != kind || carried->value != value)
            continue;
        if (OrderEntry* entry = find_entry(order, argv[i])) {
            entry->kind = kind;
            entry->value = carried->value;
        }
        carried.reset();
        return;
    }
}

} // namespace

bool parse_command_line(int argc, char** argv, CommandLineOptions& options,
                        const std::string& working_directory) {
    // The order of the inputs is taken from the arguments as typed, before the parser sees
    // them.
    std::vector<OrderEntry> order;
    for (int i = 1; i < argc; ++i)
        if (!find_entry(order, argv[i]))
            order.push_back(OrderEntry{argv[i], InputKind::none, argv[i]});

    OptionTable table(argc);
    if (!table.allocated()) {
        report_refusal("Cannot allocate memory for command line parsing.");
        return false;
    }
    // The parser's values point into the vector it is given; a copy keeps the caller's
    // vector as it was.
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    if (arg_parse(argc, arguments.data(), table.data()) > 0) {
        report_refusal(wrong_arguments);
        return false;
    }
    const bool help = table.help->count > 0;
    if (help)
        print_help(table);
    if (argc < 4) {
        // Whoever asked for help has it on the terminal already.
        if (help)
            log_refusal(wrong_arguments);
        else
            report_refusal(wrong_arguments);
        return false;
    }
    if (help)
        return false;
    if (table.one_per_dir->count > 0 && table.one_per_file->count > 0) {
        report_refusal("Switches are opposite: -d and -e. Please use only one.");
        return false;
    }
    if (table.output->count == 0) {
        report_refusal(
            "Output is not specified. Please use -o switch to specify target file or dir.");
        return false;
    }

    options.output = table.output->sval[0];
    options.open_result = table.open_result->count > 0;
    options.bookmarks = table.bookmarks->count > 0;
    options.progress_window = table.progress_window->count > 0;
    if (table.prefix->count > 0)
        options.prefix = table.prefix->sval[0];
    if (table.profile->count > 0)
        options.profile = table.profile->sval[0];
    options.mode = table.one_per_dir->count > 0    ? one_per_dir
                   : table.one_per_file->count > 0 ? one_per_file
                                                   : all_in_one;

    // Tag the inputs; a later tag replaces an earlier one.
    auto joined = find_joined_values(argc, argv);
    for (int i = 0; i < table.inputs->count; ++i)
        tag(order, table.inputs->filename[i], InputKind::plain, argc, argv, joined);
    for (int i = 0; i < table.recurse->count; ++i)
        tag(order, table.recurse->sval[i], InputKind::recursive, argc, argv, joined);
    for (int i = 0; i < table.from->count; ++i)
        tag(order, table.from->sval[i], InputKind::list, argc, argv, joined);

    intake::InputCollection collection(options.files, working_directory);
    for (const OrderEntry& entry : order) {
        switch (entry.kind) {
        case InputKind::none:
            break;
        case InputKind::plain:
            collection.add_input_path(entry.value);
            break;
        case InputKind::recursive:
            collection.add_recursive_input(entry.value);
            break;
        case InputKind::list:
            collection.read_list_file(entry.value);
            break;
        }
    }
    return true;
}

bool parse_command_line(int argc, char** argv, CommandLineOptions& options) {
    std::error_code error;
    const std::string working_directory = std::filesystem::current_path(error).string();
    return parse_command_line(argc, argv, options, working_directory);
}

} // namespace cli
