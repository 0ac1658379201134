#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace engine {

// The line that reports a failure to the user: `words` ("Cannot convert a.png"), then ": " and
// the reason, then a full stop. A reason that already ends in a full stop keeps only one; a
// reason that starts with a capitalised word (as system and library messages do: "No space
// left on device") starts in lower case, while one that starts with an abbreviation ("PNG")
// stays as it is. An empty reason gives just "<words>.".
std::string failure_line(std::string_view words, std::string_view reason);

// `reason` without a lead-in that names `subject` once more: "cannot write a.pdf: it is a
// folder" about "a.pdf" gives "it is a folder". Any other reason is returned as it is.
std::string without_subject(std::string reason, std::string_view subject);

// Why `error` happened, in words that follow "Cannot convert <path>: ".
std::string reason_of(const std::exception& error);

} // namespace engine
