/*
 * Keeps a tree of named keys with text or number values in one text file. The operations on keys
 * and values load the whole file into a flat list, work on that list, and write a change back as a
 * whole through save, so no state but the file path is kept between calls. The tree exists in the
 * paths alone, whose parts are joined by backslashes. Paths from callers pass through normalise
 * before they are compared, and find_or_add stores the parents of a new key so that subkeys can
 * list them.
 */
#include "platform/registry.hpp"

#include "platform/atomic_file.hpp"
#include "platform/ini_document.hpp"
#include "platform/number_text.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace platform {

namespace {

// The file is a list of keys, each followed by its values:
//   [Software\Brindlewick\Folionic]
//   "Mode"=dword:00000002
//   "Last"=sz:"text with \"escapes\"\n"
// Names and texts are escaped so that any byte survives the round trip.

struct Value {
    std::string name;
    // Selects the field that counts: number when true, text when false. The other one keeps its
    // empty or zero default.
    bool is_dword = false;
    std::string text;
    std::uint32_t number = 0;
};

// One bracketed header with the values below it. Parent and child are separate entries in the
// list, related by their paths alone.
struct Key {
    std::string path;
    std::vector<Value> values;
};

// Puts text in quotes on a single line. Line breaks have to be escaped because load splits the
// file at each newline before it looks at quotes.
std::string escape(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Plain char may be signed; without this copy, bytes from 0x80 up would be negative and
        // pass the test for control characters. As it is, they are written unchanged.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20 || u == 0x7f) {
                // The width of 2 matters, as unescape reads exactly two digits: byte 1 is written
                // as \x01.
                out += "\\x" + hex_text(u, 2);
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

// Reads a quoted text at `pos`; leaves `pos` after the closing quote.
std::optional<std::string> unescape(std::string_view line, std::size_t& pos) {
    // A missing opening quote is a failure, not an empty text. After any failure pos has no useful
    // meaning, so callers drop the line.
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    std::string out;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return std::nullopt;
        c = line[pos];
        switch (c) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // pos is on the x here, so both pos + 1 and pos + 2 must lie inside the line.
            if (pos + 2 >= line.size())
                return std::nullopt;
            const int hi = hex_digit_value(line[pos + 1]);
            const int lo = hex_digit_value(line[pos + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            // Stops on the second digit; the loop's own step then moves past it. For \x1f the byte
            // is 1 * 16 + 15 = 31.
            pos += 2;
            break;
        }
        // Handles the escaped quote and backslash; any other character after a backslash stands
        // for itself.
        default:
            out += c;
        }
    }
    // Reached when the line ends before a closing quote.
    return std::nullopt;
}

// Reads the file into keys in file order. A file that cannot be read gives an empty list. Lines
// that do not parse are skipped, so they are absent from what a later save writes.
std::vector<Key> load(const std::filesystem::path& file) {
    std::vector<Key> keys;
    std::string content;
    if (!read_whole_file(file, content))
        return keys;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        // A last line without a newline runs to the end of the content; start then lands past the
        // end and stops the loop.
        if (end == std::string::npos)
            end = content.size();
        std::string_view line(content.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            keys.push_back(Key{std::string(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        // A value belongs to the nearest header above it, so one before the first header has no
        // owner.
        if (keys.empty())
            continue;
        std::size_t pos = 0;
        auto name = unescape(line, pos);
        if (!name || pos >= line.size() || line[pos] != '=')
            continue;
        ++pos;
        Value value;
        value.name = std::move(*name);
        const std::string_view rest = line.substr(pos);
        if (rest.substr(0, 6) == "dword:") {
            value.is_dword = true;
            // Digits are read as hexadecimal and the result saturates: 0000001F gives 31,
            // 100000000 gives 0xFFFFFFFF, and no digits give 0.
            value.number = leading_number<std::uint32_t>(rest.substr(6), 16);
        } else if (rest.substr(0, 3) == "sz:") {
            // unescape works on the whole line, not on rest, so pos has to be moved past "sz:" to
            // the opening quote.
            pos += 3;
            auto text = unescape(line, pos);
            if (!text)
                continue;
            value.text = std::move(*text);
        } else {
            continue;
        }
        keys.back().values.push_back(std::move(value));
    }
    return keys;
}

bool save(const std::filesystem::path& file, const std::vector<Key>& keys) {
    std::string out;
    for (const Key& key : keys) {
        out += '[';
        out += key.path;
        out += "]\n";
        for (const Value& value : key.values) {
            out += escape(value.name);
            out += '=';
            if (value.is_dword) {
                out += "dword:" + hex_text(value.number, 8);
            } else {
                out += "sz:";
                out += escape(value.text);
            }
            out += '\n';
        }
    }
    std::error_code error;
    // Passing error selects the overload that reports failure without throwing. The outcome is not
    // examined here; the write below decides the result.
    std::filesystem::create_directories(file.parent_path(), error);
    return write_file_atomically(file, out);
}

std::string normalise(std::string_view key) {
    std::string out;
    for (const char c : key) {
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

// True for key itself and for everything below it. Requiring a backslash right after the prefix
// keeps siblings apart: A\B contains A\B\C but not A\BC.
bool is_within(std::string_view path, std::string_view key) {
    return names_equal(path, key) || (path.size() > key.size() && path[key.size()] == '\\' &&
                                      names_equal(path.substr(0, key.size()), key));
}

// Expects a normalised path and gives the first match. The pointer refers into keys and is invalid
// once the vector grows or has elements erased.
Key* find(std::vector<Key>& keys, std::string_view key) {
    for (Key& k : keys)
        if (names_equal(k.path, key))
            return &k;
    return nullptr;
}

Key& find_or_add(std::vector<Key>& keys, std::string_view key) {
    // Parents are made first, so that enumeration finds them.
    const std::string path = normalise(key);
    std::size_t pos = 0;
    while (true) {
        // For A\B\C the passes handle A, A\B and A\B\C. On the last one pos is npos, and substr
        // then takes the whole path.
        pos = path.find('\\', pos);
        const std::string_view prefix = std::string_view(path).substr(0, pos);
        if (!find(keys, prefix))
            keys.push_back(Key{std::string(prefix), {}});
        if (pos == std::string::npos)
            break;
        ++pos;
    }
    // Searched again because push_back may have moved the elements. The result cannot be null: the
    // last pass added the full path if it was missing.
    return *find(keys, path);
}

// Where a file repeats a header, the search goes on to the later key if the first lacks the name.
// The pointer refers into keys, which must outlive it.
const Value* find_value(const std::vector<Key>& keys, std::string_view key, std::string_view name) {
    const std::string path = normalise(key);
    for (const Key& k : keys)
        if (names_equal(k.path, path))
            for (const Value& v : k.values)
                if (names_equal(v.name, name))
                    return &v;
    return nullptr;
}

void put(std::vector<Key>& keys, std::string_view key, Value value) {
    Key& k = find_or_add(keys, key);
    for (Value& v : k.values)
        if (names_equal(v.name, value.name)) {
            // Replaces the whole entry, so a number set over a text changes the type too, and the
            // name takes the caller's spelling. The position in the file stays.
            v = std::move(value);
            return;
        }
    k.values.push_back(std::move(value));
}

} // namespace

RegistryStore::RegistryStore() : file_(default_path()) {}

RegistryStore::RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

// Takes the first usable base of three: XDG_CONFIG_HOME if absolute, .config under a non-empty
// HOME, then /tmp.
std::filesystem::path RegistryStore::default_path() {
    std::filesystem::path base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = "/tmp";
    return base / "brindlewick" / "registry";
}

std::vector<std::filesystem::path> RegistryStore::system_paths() {
    std::vector<std::filesystem::path> paths;
    if (const char* folders = std::getenv("XDG_CONFIG_DIRS")) {
        std::string_view rest(folders);
        while (!rest.empty()) {
            const std::string_view folder = rest.substr(0, rest.find(':'));
            // Drops the folder together with its colon; min covers the last folder, which has no
            // colon after it. From "/a:/b" the first pass takes "/a" and leaves "/b".
            rest.remove_prefix(std::min(rest.size(), folder.size() + 1));
            if (!folder.empty() && folder.front() == '/')
                paths.push_back(std::filesystem::path(folder) / "brindlewick" / "registry");
        }
    }
    // Applies when the variable is unset, empty or lists no absolute folder.
    if (paths.empty())
        paths.emplace_back("/etc/xdg/brindlewick/registry");
    return paths;
}

bool RegistryStore::create_key(std::string_view key) {
    std::vector<Key> keys = load(file_);
    const std::string path = normalise(key);
    if (path.empty())
        return false;
    // An existing key counts as success and the file is not rewritten.
    if (find(keys, path))
        return true;
    find_or_add(keys, path);
    return save(file_, keys);
}

bool RegistryStore::key_exists(std::string_view key) const {
    std::vector<Key> keys = load(file_);
    return find(keys, normalise(key)) != nullptr;
}

// Removes the key and all keys below it, which are entries of their own and would otherwise stay
// behind without a parent. A key that is not there counts as deleted, without a write.
bool RegistryStore::delete_key(std::string_view key) {
    std::vector<Key> keys = load(file_);
    const std::string path = normalise(key);
    const auto before = keys.size();
    std::erase_if(keys, [&](const Key& k) { return is_within(k.path, path); });
    if (keys.size() == before)
        return true;
    return save(file_, keys);
}

std::optional<std::string> RegistryStore::get_string(std::string_view key,
                                                     std::string_view name) const {
    const std::vector<Key> keys = load(file_);
    const Value* value = find_value(keys, key, name);
    // A missing key, a missing value and a value of the other type all read as nullopt.
    if (!value || value->is_dword)
        return std::nullopt;
    return value->text;
}

std::optional<std::uint32_t> RegistryStore::get_dword(std::string_view key,
                                                      std::string_view name) const {
    const std::vector<Key> keys = load(file_);
    const Value* value = find_value(keys, key, name);
    if (!value || !value->is_dword)
        return std::nullopt;
    return value->number;
}

bool RegistryStore::set_string(std::string_view key, std::string_view name,
                               std::string_view value) {
    std::vector<Key> keys = load(file_);
    // put also creates the key and its parents when they are missing, so no create_key call is
    // needed first.
    put(keys, key, Value{std::string(name), false, std::string(value), 0});
    return save(file_, keys);
}

bool RegistryStore::set_dword(std::string_view key, std::string_view name, std::uint32_t value) {
    std::vector<Key> keys = load(file_);
    put(keys, key, Value{std::string(name), true, {}, value});
    return save(file_, keys);
}

// True means the value is gone, whether or not it was there; the file is written only when
// something was erased. The key stays, even with no values left.
bool RegistryStore::delete_value(std::string_view key, std::string_view name) {
    std::vector<Key> keys = load(file_);
    Key* k = find(keys, normalise(key));
    if (!k)
        return true;
    const auto before = k->values.size();
    std::erase_if(k->values, [&](const Value& v) { return names_equal(v.name, name); });
    if (k->values.size() == before)
        return true;
    return save(file_, keys);
}

std::vector<std::string> RegistryStore::subkeys(std::string_view key) const {
    const std::vector<Key> keys = load(file_);
    const std::string path = normalise(key);
    std::vector<std::string> names;
    for (const Key& k : keys) {
        // Leaves out the key itself and anything outside it. The size test also guarantees at
        // least one character after the backslash for the substr below.
        if (k.path.size() <= path.size() + 1 || !is_within(k.path, path))
            continue;
        const std::string_view rest = std::string_view(k.path).substr(path.size() + 1);
        // A further backslash marks a deeper level: under A, the path A\B gives B, while A\B\C
        // leaves B\C and is skipped.
        if (rest.find('\\') == std::string_view::npos)
            names.emplace_back(rest);
    }
    return names;
}

} // namespace platform
