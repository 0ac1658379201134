// comcall: calls members of an automation object from the command line.
//     comcall PROGID STEP [-- STEP]...
// where a STEP is one of
//     MEMBER              gets a property (or calls a method without arguments)
//     MEMBER=VALUE        puts a property
//     MEMBER ARG...       calls a method with arguments
// One object is made before the first step and released after the last. Every value a step
// yields is printed on a line of its own (numbers in decimal, texts as they are). The first
// failing step ends the call: its HRESULT goes to standard error as eight hex digits and the
// exit code is 1. Usage errors exit with 2.
#include "platform/com/apartment.hpp"
#include "platform/com/creation.hpp"
#include "platform/com/dispatch.hpp"
#include "platform/com/ptr.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Step {
    std::string member;
    bool is_put = false;
    std::vector<std::string> arguments; // the value of a put, or a method's arguments
};

int usage() {
    std::fputs("usage: comcall PROGID MEMBER[=VALUE] [ARG...] [-- MEMBER[=VALUE] [ARG...]]...\n",
               stderr);
    return 2;
}

int failure(std::string_view what, com::HRESULT hr) {
    const char* name = com::hresult_name(hr);
    std::fprintf(stderr, "comcall: %.*s: %s%s%s%s\n", static_cast<int>(what.size()), what.data(),
                 com::format_hresult(hr).c_str(), *name ? " (" : "", name, *name ? ")" : "");
    return 1;
}

// Splits the words after the ProgID into steps; false for an empty step or a put with
// arguments.
bool parse_steps(int argc, char** argv, std::vector<Step>& steps) {
    std::vector<std::string> words;
    for (int i = 2; i <= argc; ++i) {
        if (i < argc && std::string_view(argv[i]) != "--") {
            words.emplace_back(argv[i]);
            continue;
        }
        if (words.empty())
            return false;
        Step step;
        const std::size_t equals = words[0].find('=');
        if (equals != std::string::npos) {
            if (words.size() > 1 || equals == 0)
                return false;
            step.member = words[0].substr(0, equals);
            step.is_put = true;
            step.arguments.push_back(words[0].substr(equals + 1));
        } else {
            step.member = words[0];
            step.arguments.assign(words.begin() + 1, words.end());
        }
        steps.push_back(std::move(step));
        words.clear();
    }
    return true;
}

void print(const com::Variant& value) {
    switch (value.type) {
    case com::VarType::empty:
        return;
    case com::VarType::i2:
        std::printf("%d\n", value.i2);
        break;
    case com::VarType::i4:
        std::printf("%d\n", static_cast<int>(value.i4));
        break;
    case com::VarType::bstr: {
        const std::string text = com::utf8_from_bstr(value.bstr);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        break;
    }
    }
}

int run(std::string_view prog_id, const std::vector<Step>& steps) {
    com::Apartment apartment;
    com::Ptr<com::IDispatch> object;
    if (const com::HRESULT hr = com::create_instance(prog_id, object); com::failed(hr))
        return failure(prog_id, hr);
    for (const Step& step : steps) {
        std::vector<com::Variant> arguments;
        for (const std::string& argument : step.arguments)
            arguments.push_back(com::Variant::from_utf8(argument));
        std::uint16_t flags = com::DISPATCH_METHOD;
        if (step.is_put)
            flags = com::DISPATCH_PROPERTYPUT;
        else if (arguments.empty())
            flags = com::DISPATCH_METHOD | com::DISPATCH_PROPERTYGET;
        com::Variant result;
        const com::HRESULT hr =
            com::dispatch_call(object.get(), step.member, flags, std::move(arguments), result);
        if (com::failed(hr))
            return failure(step.member, hr);
        print(result);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Step> steps;
    if (argc < 3 || !parse_steps(argc, argv, steps))
        return usage();
    try {
        const int code = run(argv[1], steps);
        std::fflush(stdout);
        return code;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "comcall: %s\n", error.what());
        return 1;
    }
}
