#include "converter/engine/failure_reason.hpp"

#include "converter/engine/component_error.hpp"

#include <new>

namespace engine {

std::string failure_line(std::string_view words, std::string_view reason) {
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
        reason.remove_suffix(1);
    std::string line(words);
    if (!reason.empty()) {
        line += ": ";
        const std::size_t first = line.size();
        line += reason;
        const auto is_upper = [](char c) { return c >= 'A' && c <= 'Z'; };
        const auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
        if (reason.size() > 1 && is_upper(reason[0]) && is_lower(reason[1]))
            line[first] = static_cast<char>(reason[0] - 'A' + 'a');
    }
    line += '.';
    return line;
}

std::string without_subject(std::string reason, std::string_view subject) {
    // The lead-in is a few words at the start ("cannot write ", "cannot replace ").
    constexpr std::size_t longest_lead_in = 24;
    if (subject.empty())
        return reason;
    const std::string named = std::string(subject) + ": ";
    const std::size_t at = reason.find(named);
    if (at == std::string::npos || at > longest_lead_in || at + named.size() == reason.size())
        return reason;
    return reason.substr(at + named.size());
}

std::string reason_of(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "there is not enough memory";
    if (const auto* component = dynamic_cast<const ComponentError*>(&error))
        return component->detail().empty() ? component->call() + " failed" : component->detail();
    return error.what();
}

} // namespace engine
