/*
 * Reads and edits INI text while keeping the lines it does not change. IniDocument holds a file as
 * a list of parsed lines, edits that list and joins it again for saving; IniText keeps the raw
 * text and hands out views into it for reading only. Both take lines from for_each_line and judge
 * them with classify, so they agree on what counts as a header or an entry. Names compare without
 * regard to case, and when a section or key is repeated, lookups use the first one.
 */
#include "platform/ini_document.hpp"

#include "platform/atomic_file.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {

namespace {

// tolower is undefined for negative values other than EOF, so the byte passes through unsigned
// char first.
char lower(char c) noexcept {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// One pair of matching quotes around the whole value is removed, as the classic read does.
std::string_view unquoted(std::string_view value) noexcept {
    // The size check keeps a lone quote, which is both front and back, from being taken as a pair.
    // A value with different quotes at its two ends stays whole.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string unquote(std::string_view value) { return std::string(unquoted(value)); }

// What one line is: a section header (with its name), an entry (with its key) or neither (a
// comment, a blank line, a line that is not understood).
struct LineKind {
    bool is_header = false;
    bool is_entry = false;
    std::string_view name; // the section of a header, the key of an entry; trimmed
};

LineKind classify(std::string_view raw) noexcept {
    LineKind kind;
    const std::string_view text = trim_blanks(raw);
    // A line starting with a bracket is never an entry: without a closing bracket, even "[a=b"
    // counts as neither kind. The name ends at the first closing bracket, and text after it is
    // ignored.
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close != std::string_view::npos) {
            kind.is_header = true;
            kind.name = trim_blanks(text.substr(1, close - 1));
        }
        return kind;
    }
    if (!text.empty() && text.front() == ';')
        return kind; // comment
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return kind; // a line we do not understand is kept as it is
    kind.is_entry = true;
    kind.name = trim_blanks(text.substr(0, equals));
    return kind;
}

// The value of an entry line as get() reads it: after the first "=", trimmed and unquoted.
std::string_view entry_value(std::string_view raw) noexcept {
    // Meant for lines that classify has called entries, which contain an "=". Only the first one
    // splits, so "path = a=b" gives a=b. Blanks are trimmed before the quotes go, so blanks inside
    // quotes survive.
    const std::string_view text = trim_blanks(raw);
    return unquoted(trim_blanks(text.substr(text.find('=') + 1)));
}

// Calls `take` with each line of a file's text, without its line end (LF or CRLF), after a
// UTF-8 byte-order mark; a last line without a line end counts. `take` returns false to stop.
template <typename Take> void for_each_line(std::string_view text, Take take) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        // A last line without a line end has to stop here: end is then npos, and end + 1 would
        // wrap to 0, remove nothing and repeat the line forever.
        if (!take(raw) || end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// The number of a key `prefix`<number> with number below `count`, written in decimal without
// leading zeros; nullopt for any other key.
std::optional<std::size_t> key_number(std::string_view key, std::string_view prefix,
                                      std::size_t count) noexcept {
    if (key.size() <= prefix.size() || !names_equal(key.substr(0, prefix.size()), prefix))
        return std::nullopt;
    const std::string_view digits = key.substr(prefix.size());
    std::size_t number = 0;
    const auto [stop, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // With prefix "Item" and count 20, "item7" gives 7, while "Item07", "Item7x" and "Item20" give
    // nullopt. Refusing leading zeros leaves one way to write each number.
    if (error != std::errc() || stop != digits.data() + digits.size() ||
        (digits.size() > 1 && digits.front() == '0') || number >= count)
        return std::nullopt;
    return number;
}

} // namespace

bool names_equal(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim_blanks(std::string_view text) noexcept {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

IniDocument::Line IniDocument::parse_line(std::string raw) {
    Line line;
    line.raw = std::move(raw);
    // Classifies line.raw, not the parameter, which has been moved from. The name is then copied
    // into section or key, so a Line holds no views and can be moved freely.
    const LineKind kind = classify(line.raw);
    line.is_header = kind.is_header;
    line.is_entry = kind.is_entry;
    if (kind.is_header)
        line.section = std::string(kind.name);
    else if (kind.is_entry)
        line.key = std::string(kind.name);
    return line;
}

bool IniDocument::load(const std::filesystem::path& file) {
    // Dropped before reading, so a failed load leaves an empty document, not the previous one.
    lines_.clear();
    std::string content;
    if (!read_whole_file(file, content))
        return false;
    for_each_line(content, [this](std::string_view raw) {
        lines_.push_back(parse_line(std::string(raw)));
        return true;
    });
    return true;
}

std::string IniDocument::text() const {
    std::string out;
    // Each line gets a plain LF, the last one too. for_each_line dropped carriage returns and a
    // byte-order mark, so a CRLF file is written back with LF ends and without the mark.
    for (const Line& line : lines_) {
        out += line.raw;
        out += '\n';
    }
    return out;
}

bool IniDocument::save(const std::filesystem::path& file, unsigned new_file_mode) const {
    return write_file_atomically(file, text(), new_file_mode);
}

std::size_t IniDocument::find_section(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].is_header && names_equal(lines_[i].section, section))
            return i;
    return std::string::npos;
}

std::size_t IniDocument::section_end(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && !lines_[i].is_header)
        ++i;
    return i;
}

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    const std::size_t header = find_section(section);
    if (header == std::string::npos)
        return std::nullopt;
    const std::size_t end = section_end(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const Line& line = lines_[i];
        if (line.is_entry && names_equal(line.key, key))
            return std::string(entry_value(line.raw));
    }
    return std::nullopt;
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    std::string raw;
    std::size_t header = find_section(section);
    if (header == std::string::npos) {
        raw = "[";
        raw += section;
        raw += "]";
        lines_.push_back(parse_line(std::move(raw)));
        header = lines_.size() - 1;
    }
    const std::size_t end = section_end(header);
    // Starts at the header so that a section without entries gets its first key directly below it.
    // Otherwise a new key follows the last entry, ahead of trailing blank lines and comments: with
    // the header at 4, entries at 5 and 6 and a blank line at 7, it is inserted at 7.
    std::size_t last_entry = header;
    for (std::size_t i = header + 1; i < end; ++i) {
        Line& line = lines_[i];
        if (!line.is_entry)
            continue;
        if (names_equal(line.key, key)) {
            // Keeps the key as the document spells it. Blanks around the old "=" and quotes around
            // the old value are lost, since the new value is written just as given.
            raw = line.key;
            raw += "=";
            raw += value;
            line = parse_line(std::move(raw));
            return;
        }
        last_entry = i;
    }
    raw = key;
    raw += "=";
    raw += value;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last_entry + 1),
                  parse_line(std::move(raw)));
}

// Adds to whatever section comes last, without looking for an existing key. In a document with no
// header the entry belongs to no section, and get cannot find it.
void IniDocument::append(std::string_view key, std::string_view value) {
    std::string raw(key);
    raw += "=";
    raw += value;
    lines_.push_back(parse_line(std::move(raw)));
}

bool IniDocument::remove_key(std::string_view section, std::string_view key) {
    const std::size_t header = find_section(section);
    if (header == std::string::npos)
        return false;
    const std::size_t end = section_end(header);
    const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(header + 1);
    const auto last = lines_.begin() + static_cast<std::ptrdiff_t>(end);
    // Drops every repeat of the key within the section; removing just the first would let get
    // return the next one.
    const auto kept = std::remove_if(
        first, last, [&](const Line& line) { return line.is_entry && names_equal(line.key, key); });
    if (kept == last)
        return false;
    lines_.erase(kept, last);
    return true;
}

// Takes out the first section of this name with its comments and blank lines. If the name is
// repeated, the next section of that name becomes the one lookups find.
bool IniDocument::remove_section(std::string_view section) {
    const std::size_t header = find_section(section);
    if (header == std::string::npos)
        return false;
    const std::size_t end = section_end(header);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

bool IniDocument::has_section(std::string_view section) const {
    return find_section(section) != std::string::npos;
}

std::vector<std::string> IniDocument::section_names() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (!line.is_header)
            continue;
        const bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return names_equal(n, line.section);
        });
        if (!seen)
            names.push_back(line.section);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>>
IniDocument::entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    const std::size_t header = find_section(section);
    if (header == std::string::npos)
        return out;
    const std::size_t end = section_end(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const Line& line = lines_[i];
        if (!line.is_entry)
            continue;
        const bool seen = std::any_of(
            out.begin(), out.end(), [&](const auto& e) { return names_equal(e.first, line.key); });
        if (seen)
            continue;
        out.emplace_back(line.key, entry_value(line.raw));
    }
    return out;
}

std::vector<std::string> IniDocument::numbered(std::string_view section, std::string_view prefix,
                                               std::size_t count) const {
    std::vector<std::string> values;
    const std::size_t header = find_section(section);
    if (header == std::string::npos)
        return values;
    const std::size_t end = section_end(header);
    std::vector<bool> found; // the first entry of a key wins, as in get()
    for (std::size_t i = header + 1; i < end; ++i) {
        const Line& line = lines_[i];
        const std::optional<std::size_t> number =
            line.is_entry ? key_number(line.key, prefix, count) : std::nullopt;
        if (!number || (*number < found.size() && found[*number]))
            continue;
        // The result grows to the highest number seen, not to count, and gaps hold empty texts:
        // Item0 and Item3 alone give four values, with 1 and 2 empty. found is needed because an
        // empty text can also be the value of a real entry.
        if (*number >= values.size()) {
            values.resize(*number + 1);
            found.resize(*number + 1);
        }
        found[*number] = true;
        values[*number] = std::string(entry_value(line.raw));
    }
    return values;
}

std::string IniDocument::fold_name(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        c = lower(c);
    return folded;
}

// Builds in one pass a map from folded section name to folded key to value, with the same
// first-wins rules as get. Lookups must pass their names through fold_name, since the map compares
// exactly.
IniDocument::Index IniDocument::index() const {
    Index index;
    std::unordered_map<std::string, std::string>* active = nullptr;
    for (const Line& line : lines_) {
        if (line.is_header) {
            const auto [section, inserted] = index.try_emplace(fold_name(line.section));
            active = inserted ? &section->second : nullptr; // later repeats are never read
        } else if (line.is_entry && active) {
            const std::string folded = fold_name(line.key);
            if (active->count(folded) == 0) {
                const std::string_view text = trim_blanks(line.raw);
                active->emplace(folded, unquote(trim_blanks(text.substr(text.find('=') + 1))));
            }
        }
    }
    return index;
}

// Applies many values with one scan of the lines and at most one rebuild. lines_ keeps its length
// until the merge, so the indexes collected by the scan stay valid while values are replaced in
// place.
void IniDocument::set_many(const std::vector<SectionValues>& sections) {
    // Where each section's values go: for a section already in the document, its first
    // header; new keys follow its last entry. Missing sections are added at the end.
    struct Target {
        std::size_t last_entry = 0;
        std::vector<Line>* added = nullptr; // lines that follow last_entry, or a new section
        std::unordered_map<std::string, std::size_t> existing; // key -> line index
        std::unordered_map<std::string, std::size_t> pending;  // key -> index in *added
    };
    std::unordered_map<std::string, Target> targets;
    Target* active = nullptr;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.is_header) {
            const auto [target, inserted] = targets.try_emplace(fold_name(line.section));
            // Pointers to values in an unordered_map survive rehashing, so active stays valid as
            // more targets are added.
            active = inserted ? &target->second : nullptr;
            if (active)
                active->last_entry = i;
        } else if (line.is_entry && active) {
            active->existing.try_emplace(fold_name(line.key), i);
            active->last_entry = i;
        }
    }

    std::unordered_map<std::size_t, std::vector<Line>> inserted_after;
    std::vector<std::vector<Line>> new_sections;
    // into.added points at elements of this vector, so it must not reallocate; each item of
    // sections adds at most one.
    new_sections.reserve(sections.size());
    for (const SectionValues& values : sections) {
        if (values.values.empty())
            continue;
        auto [target, is_new] = targets.try_emplace(fold_name(values.section));
        Target& into = target->second;
        if (is_new) {
            new_sections.emplace_back();
            into.added = &new_sections.back();
            into.added->push_back(parse_line("[" + values.section + "]"));
        } else if (!into.added) {
            // Reached the first time an existing section is used. Later items of the same name go
            // on with the same list, which the pending indexes refer to.
            into.added = &inserted_after[into.last_entry];
        }
        for (const auto& [key, value] : values.values) {
            const std::string folded = fold_name(key);
            if (const auto found = into.existing.find(folded); found != into.existing.end()) {
                Line& line = lines_[found->second];
                line = parse_line(line.key + "=" + value);
            } else if (const auto added = into.pending.find(folded); added != into.pending.end()) {
                // The key was already added in this call, so the later value replaces the earlier
                // one instead of writing the key twice.
                Line& line = (*into.added)[added->second];
                line = parse_line(line.key + "=" + value);
            } else {
                // The size before the push is the new line's index. In a new section the header
                // holds 0, so its first key gets 1.
                into.pending.emplace(folded, into.added->size());
                into.added->push_back(parse_line(key + "=" + value));
            }
        }
    }

    if (!inserted_after.empty()) {
        std::vector<Line> merged;
        merged.reserve(lines_.size());
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            merged.push_back(std::move(lines_[i]));
            if (const auto found = inserted_after.find(i); found != inserted_after.end())
                for (Line& line : found->second)
                    merged.push_back(std::move(line));
        }
        lines_ = std::move(merged);
    }
    for (std::vector<Line>& section : new_sections)
        for (Line& line : section)
            lines_.push_back(std::move(line));
}

void IniDocument::remove_sections(const std::vector<std::string>& names) {
    std::unordered_map<std::string, std::size_t> pending; // name -> sections still to remove
    // Counts matter: a name listed twice removes the first two sections of that name, as two
    // remove_section calls would.
    for (const std::string& name : names)
        ++pending[fold_name(name)];
    std::vector<Line> kept;
    kept.reserve(lines_.size());
    bool removing = false;
    for (Line& line : lines_) {
        if (line.is_header) {
            const auto found = pending.find(fold_name(line.section));
            removing = found != pending.end() && found->second > 0;
            if (removing)
                --found->second;
        }
        if (!removing)
            kept.push_back(std::move(line));
    }
    lines_ = std::move(kept);
}

std::optional<std::string> read_profile_string(const std::filesystem::path& file,
                                               std::string_view section, std::string_view key) {
    IniDocument document;
    if (!document.load(file))
        return std::nullopt;
    return document.get(section, key);
}

// Replaces the text that get and numbered hand out views into, so views from before a load must
// not be used after it.
bool IniText::load(const std::filesystem::path& file) {
    text_.clear();
    if (!read_whole_file(file, text_)) {
        text_.clear();
        return false;
    }
    return true;
}

template <typename Take> void IniText::for_each_entry(std::string_view section, Take take) const {
    // Only the first section of the name counts, up to the next header of any name.
    bool inside = false;
    for_each_line(text_, [&](std::string_view raw) {
        const LineKind kind = classify(raw);
        if (kind.is_header) {
            if (inside)
                return false;
            inside = names_equal(kind.name, section);
            return true;
        }
        // true asks for the next line, so lines outside the section and lines that are no entries
        // are passed over; for an entry inside it, take decides whether to go on.
        return !inside || !kind.is_entry || take(kind.name, raw);
    });
}

std::optional<std::string_view> IniText::get(std::string_view section, std::string_view key) const {
    std::optional<std::string_view> value;
    for_each_entry(section, [&](std::string_view name, std::string_view raw) {
        if (!names_equal(name, key))
            return true;
        // Stopping at the first match makes it win over later repeats. The view points into text_,
        // without a copy.
        value = entry_value(raw);
        return false;
    });
    return value;
}

std::vector<std::string_view> IniText::numbered(std::string_view section, std::string_view prefix,
                                                std::size_t count) const {
    std::vector<std::string_view> values;
    std::vector<bool> found; // the first entry of a key wins, as in get()
    for_each_entry(section, [&](std::string_view name, std::string_view raw) {
        const std::optional<std::size_t> number = key_number(name, prefix, count);
        if (!number || (*number < found.size() && found[*number]))
            return true;
        if (*number >= values.size()) {
            values.resize(*number + 1);
            found.resize(*number + 1);
        }
        found[*number] = true;
        values[*number] = entry_value(raw);
        return true;
    });
    return values;
}

} // namespace platform
