#include "converter/cli/command_line.hpp"

#include "converter/cli/refusal.hpp"
#include "converter/engine/intake/input_collection.hpp"

#include <algorithm>
#include <argtable2.h>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace cli {

namespace {

constexpr std::string_view try_help = " Try 'folionic --help'.";

// Refuses the command line: the reason, and where to read how it is written.
ParseResult refuse(const std::string& reason) {
    report_refusal(reason + std::string(try_help));
    return ParseResult::refused;
}

enum class InputKind { none, plain, recursive, list };

// One distinct argument text of the command line, in the order of its first occurrence, and
// what it turned out to be. `value` is the input it carries: the text itself, or the value
// joined to a switch ("-rphotos" carries "photos"). Both point into the arguments, which last
// as long as the process.
struct OrderEntry {
    const char* text;
    const char* value;
    InputKind kind = InputKind::none;
};

// The distinct arguments in the order of their first occurrence, found by their text in
// logarithmic time: a command line may name many thousands of files.
class ArgumentOrder {
public:
    ArgumentOrder(int argc, char** argv) {
        std::vector<std::uint32_t> by_text;
        by_text.reserve(static_cast<std::size_t>(std::max(argc - 1, 0)));
        for (int i = 1; i < argc; ++i)
            by_text.push_back(static_cast<std::uint32_t>(i));
        // Equal texts stay in the order they were typed, so the first of each is kept.
        std::stable_sort(by_text.begin(), by_text.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::strcmp(argv[a], argv[b]) < 0;
        });
        by_text.erase(std::unique(by_text.begin(), by_text.end(),
                                  [&](std::uint32_t a, std::uint32_t b) {
                                      return std::strcmp(argv[a], argv[b]) == 0;
                                  }),
                      by_text.end());
        // `by_text` names arguments; the entries follow the arguments' order, and the index
        // is turned to name entries.
        std::vector<std::uint32_t> first(by_text);
        std::sort(first.begin(), first.end());
        entries_.reserve(first.size());
        for (const std::uint32_t argument : first)
            entries_.push_back(OrderEntry{argv[argument], argv[argument]});
        for (std::uint32_t& at : by_text)
            at = static_cast<std::uint32_t>(std::lower_bound(first.begin(), first.end(), at) -
                                            first.begin());
        by_text_ = std::move(by_text);
    }

    OrderEntry* find(std::string_view text) {
        const auto at = std::lower_bound(by_text_.begin(), by_text_.end(), text,
                                         [&](std::uint32_t entry, std::string_view t) {
                                             return std::string_view(entries_[entry].text) < t;
                                         });
        if (at == by_text_.end() || std::string_view(entries_[*at].text) != text)
            return nullptr;
        return &entries_[*at];
    }

    const std::vector<OrderEntry>& entries() const { return entries_; }

private:
    std::vector<OrderEntry> entries_;
    std::vector<std::uint32_t> by_text_; // entries, by their text
};

// The number of arguments that begin with "-": each value of -r or -@ is given by one of them,
// with its switch.
int switch_arguments(int argc, char** argv) {
    int count = 0;
    for (int i = 1; i < argc; ++i)
        count += argv[i][0] == '-' ? 1 : 0;
    return count;
}

// The option table in its fixed order; frees every entry it holds. The parser takes room for
// as many values of an option as it may be given: every argument may be an input, but only
// `switches` arguments a value of -r or -@.
class OptionTable {
public:
    OptionTable(int argc, int switches) {
        const int most = argc + 2;
        inputs = arg_filen(nullptr, nullptr, "FILE(s)|DIR(s)", 0, most,
                           "Image file(s),directories with images to convert");
        recurse = arg_strn("rR", "recurse", "DIR", 0, switches + 2,
                           "Include files from directory recursively");
        from = arg_strn("@", "from", "FILE", 0, switches + 2, "Add files listed in file");
        one_per_dir = arg_lit0("dD", "one_per_dir", "Create one PDF per directory");
        one_per_file = arg_lit0("eE", "one_per_file", "Create one PDF per image file");
        prefix = arg_str0("pP", "prefix", "STRING", "Output file(s) prefix");
        bookmarks = arg_lit0("bB", "boolmarks", "Use bookmarks");
        output = arg_str0("oO", "output", "DIR|FILE", "Output target - directory or file");
        profile = arg_str0("sS", "set_profile", "STRING", "Profile name");
        open_result = arg_lit0("aA", "open_result", "Open result after processing");
        progress_window = arg_lit0("wW", "progress_window", "Show processing progress window");
        help = arg_lit0("?", "help", "Display this help and exit");
        version = arg_lit0(nullptr, "version", "Print the version and exit");
        end = arg_end(20);
        entries = {inputs, recurse, from,        one_per_dir,     one_per_file, prefix,  bookmarks,
                   output, profile, open_result, progress_window, help,         version, end};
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
    arg_lit* version;
    struct arg_end* end;
    std::array<void*, 14> entries;
};

OptionHelp help_of(const arg_hdr& header) {
    OptionHelp entry;
    entry.short_names = header.shortopts ? header.shortopts : "";
    entry.long_name = header.longopts ? header.longopts : "";
    entry.value = header.datatype ? header.datatype : "";
    entry.glossary = header.glossary ? header.glossary : "";
    return entry;
}

void print_help(OptionTable& table) {
    std::fputs("Usage: folionic", stdout);
    arg_print_syntax(stdout, table.data(), "\n");
    std::fputs(
        "Converts BMP, PNG, TIFF, JPEG and EMF images to PDF: all into one document (-o FILE),\n"
        "one per image (-e -o DIR) or one per folder (-d -o DIR). Without arguments the\n"
        "desktop window opens.\n\n",
        stdout);
    arg_print_glossary(stdout, table.data(), "  %-32s %s\n");
    std::fputs("\nExit codes: 0 every input became a page of a written document; 1 the command\n"
               "line was refused; 2 nothing to convert; 3 something was skipped or not written\n"
               "(standard error and the log say what and why).\n",
               stdout);
    std::fflush(stdout);
}

// Says what the parser found wrong, naming the argument.
std::string parse_error_text(const struct arg_end& end, int index) {
    const int code = end.error[index];
    const void* parent = end.parent[index];
    const std::string value = end.argval[index] ? end.argval[index] : "";
    if (parent != &end) {
        // An entry given more often than it may be.
        const auto* header = static_cast<const arg_hdr*>(parent);
        std::string names;
        if (header->shortopts && header->shortopts[0])
            names = std::string("-") + header->shortopts[0];
        if (header->longopts && header->longopts[0])
            names = names.empty() ? "--" + std::string(header->longopts)
                                  : names + " (--" + header->longopts + ")";
        if (names.empty())
            return "Too many inputs.";
        return "Option " + names + " may be given only once.";
    }
    switch (code) {
    case ARG_ELONGOPT:
        return "Unknown option " + value + ".";
    case ARG_EMISSARG:
        return "Option " + value + " needs a value.";
    case ARG_ENOMATCH:
        return "Unexpected argument " + value + ".";
    case ARG_EMALLOC:
        return "Cannot allocate memory for command line parsing.";
    case ARG_ELIMIT:
        return "Too many errors on the command line.";
    default:
        break;
    }
    if (code > ' ' && code < 0x7F)
        return std::string("Unknown option -") + static_cast<char>(code) + ".";
    return "Wrong command line arguments.";
}

bool ends_with_pdf(std::string_view path) {
    if (path.size() < 4)
        return false;
    std::string tail(path.substr(path.size() - 4));
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".pdf";
}

// -o names a file where a folder is wanted: an existing file, or a name that only a
// document would have.
bool names_a_file(const std::string& output) {
    struct stat status {};
    if (::stat(output.c_str(), &status) == 0)
        return !S_ISDIR(status.st_mode);
    return output.back() != '/' && ends_with_pdf(output);
}

// A value of -r or -@ written in the same argument as its switch: the argument's end.
struct JoinedValue {
    int argument;
    InputKind kind;
    const char* value;
    bool used = false;
};

constexpr std::array<std::string_view, 12> long_names = {
    "recurse", "from",        "one_per_dir", "one_per_file",    "prefix", "boolmarks",
    "output",  "set_profile", "open_result", "progress_window", "help",   "version"};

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

// The joined values of -r or -@ the arguments (index 1 on) carry, in the arguments' order.
// Follows the parser's rules: a value-taking switch at the end of an argument takes the next
// argument as its value; "--" ends the switches.
std::vector<JoinedValue> find_joined_values(int argc, char** argv) {
    constexpr std::string_view switch_letters = "dDeEbBaAwW?";
    constexpr std::string_view value_letters = "rR@pPoOsS";
    std::vector<JoinedValue> joined;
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
                joined.push_back(
                    JoinedValue{i, *name == "recurse" ? InputKind::recursive : InputKind::list,
                                argv[i] + equals + 1});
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
                joined.push_back(JoinedValue{
                    i, letter == '@' ? InputKind::list : InputKind::recursive, argv[i] + k + 1});
            break;
        }
    }
    return joined;
}

// Tags the entry whose text is `value`. A value that stands in no argument of its own was
// joined to its switch: the first argument carrying it, not yet used, is tagged instead.
void tag(ArgumentOrder& order, std::string_view value, InputKind kind, char** argv,
         std::vector<JoinedValue>& joined) {
    if (OrderEntry* entry = order.find(value)) {
        entry->kind = kind;
        entry->value = entry->text;
        return;
    }
    for (JoinedValue& carried : joined) {
        if (carried.used || carried.kind != kind || carried.value != value)
            continue;
        if (OrderEntry* entry = order.find(argv[carried.argument])) {
            entry->kind = kind;
            entry->value = carried.value;
        }
        carried.used = true;
        return;
    }
}

} // namespace

ParseResult parse_command_line(int argc, char** argv, CommandLineOptions& options,
                               const std::string& working_directory) {
    // The order of the inputs is taken from the arguments as typed, before the parser sees
    // them.
    ArgumentOrder order(argc, argv);

    OptionTable table(argc, switch_arguments(argc, argv));
    if (!table.allocated()) {
        report_refusal("Cannot allocate memory for command line parsing.");
        return ParseResult::refused;
    }
    // The parser's values point into the vector it is given; a copy keeps the caller's
    // vector as it was.
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    const int errors = arg_parse(argc, arguments.data(), table.data());

    // Help and version are answered whatever else the line holds. The parser takes "-?" for
    // an unknown option; it is the short form of --help all the same.
    bool help = table.help->count > 0;
    for (int i = 0; i < table.end->count; ++i)
        if (table.end->argval[i] && std::string_view(table.end->argval[i]) == "-?")
            help = true;
    if (help) {
        print_help(table);
        return ParseResult::done;
    }
    if (table.version->count > 0) {
        std::printf("%s %s\n", program_name, program_version);
        std::fflush(stdout);
        return ParseResult::done;
    }
    if (errors > 0)
        return refuse(parse_error_text(*table.end, 0));

    if (table.one_per_dir->count > 0 && table.one_per_file->count > 0)
        return refuse("Switches are opposite: -d and -e. Please use only one.");
    if (table.output->count == 0 || table.output->sval[0][0] == '\0')
        return refuse(
            "Output is not specified. Please use -o switch to specify target file or dir.");
    const std::string output = table.output->sval[0];
    if (output == "-")
        return refuse("Output - (standard output) is not supported: -o takes a file or folder "
                      "name.");
    const std::string prefix = table.prefix->count > 0 ? table.prefix->sval[0] : "";
    if (prefix.find('/') != std::string::npos || prefix == "..")
        return refuse("The prefix " + prefix +
                      " would write outside the output folder: a prefix may not hold \"/\" or "
                      "be \"..\".");
    const OutputMode mode = table.one_per_dir->count > 0    ? one_per_dir
                            : table.one_per_file->count > 0 ? one_per_file
                                                            : all_in_one;
    // Relative targets are taken where the user stands, as the inputs are.
    const std::string target = intake::InputCollection::complete_path(output, working_directory);
    if (mode != all_in_one && names_a_file(target))
        return refuse(std::string(mode == one_per_file ? "-e writes one PDF per image"
                                                       : "-d writes one PDF per folder") +
                      " into a folder, but -o names a file: " + output + ".");

    options.output = target;
    options.open_result = table.open_result->count > 0;
    options.bookmarks = table.bookmarks->count > 0;
    options.progress_window = table.progress_window->count > 0;
    options.prefix = prefix;
    if (table.profile->count > 0)
        options.profile = table.profile->sval[0];
    options.mode = mode;

    // Tag the inputs; a later tag replaces an earlier one.
    auto joined = find_joined_values(argc, argv);
    for (int i = 0; i < table.inputs->count; ++i)
        tag(order, table.inputs->filename[i], InputKind::plain, argv, joined);
    for (int i = 0; i < table.recurse->count; ++i)
        tag(order, table.recurse->sval[i], InputKind::recursive, argv, joined);
    for (int i = 0; i < table.from->count; ++i)
        tag(order, table.from->sval[i], InputKind::list, argv, joined);

    // Room for one file an input, taken once: a long list is not copied as it grows.
    options.files.reserve(options.files.size() +
                          static_cast<std::size_t>(std::count_if(
                              order.entries().begin(), order.entries().end(),
                              [](const OrderEntry& e) { return e.kind == InputKind::plain; })));
    intake::InputCollection collection(options.files, working_directory);
    for (const OrderEntry& entry : order.entries()) {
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
    options.skipped_inputs = collection.skipped();
    return ParseResult::convert;
}

ParseResult parse_command_line(int argc, char** argv, CommandLineOptions& options) {
    std::error_code error;
    const std::string working_directory = std::filesystem::current_path(error).string();
    return parse_command_line(argc, argv, options, working_directory);
}

std::vector<OptionHelp> option_help() {
    OptionTable table(1, 1);
    std::vector<OptionHelp> entries;
    if (!table.allocated())
        return entries;
    for (void* entry : table.entries)
        if (entry != static_cast<void*>(table.end))
            entries.push_back(help_of(*static_cast<const arg_hdr*>(entry)));
    return entries;
}

} // namespace cli
