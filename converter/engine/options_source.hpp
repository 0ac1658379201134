#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

// The values of one option profile that a conversion uses, as the options server gives them.
struct ConversionOptions {
    int page_mode = 0;
    int page_layout = 0;
    int compression = 0; // content streams: 0 plain, 1 Flate
    int version = 0;
    std::string title;
    std::string author;
    std::string subject;
    std::string keywords;
    int color_compression = 0; // image code for colour and grey pages
    int bw_compression = 4;    // image code for 1-bit pages
    bool protection = false;
    // Read only with protection on.
    int allow_copy = 0;
    int allow_printing = 0;
    int allow_modify_annotations = 0;
    int allow_modify_structure = 0;
    std::string user_password;
    std::string owner_password;
    int key_length = 0; // read only when one of the passwords is set
};

// The profile asked for does not exist; what() is the line that tells the user so and names
// the profiles there are.
class UnknownProfile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the engine reads its options from: the options server in production, a fixed set of
// values where a test has no server to talk to.
class OptionsSource {
public:
    virtual ~OptionsSource() = default;

    // Makes the profile named `profile_name` the current one (the first profile when the name
    // is empty) and reads its values. Throws UnknownProfile when no profile has the name, and
    // ComponentError when a call on the source fails.
    virtual ConversionOptions read_profile(const std::string& profile_name) = 0;
};

// Opens the options source on the worker thread; null when there is none to open. The source
// stays open until the documents are written, and is released after them.
using OptionsSourceFactory = std::function<std::unique_ptr<OptionsSource>()>;

} // namespace engine
