/*
 * Builds an argc/argv pair for calls that expect main's arguments, and re-exports two file tree
 * helpers under cli_testing.
 */
#pragma once

#include "file_tree.hpp"

#include <string>
#include <vector>

namespace cli_testing {

using intake_testing::make_tree;
using intake_testing::under;

// An argument vector that owns its texts, the program path first.
class Arguments {
public:
    explicit Arguments(const std::vector<std::string>& arguments) : texts_{"folionic"} {
        texts_.insert(texts_.end(), arguments.begin(), arguments.end());
        // Pointers are taken only once texts_ is complete: a later insert could move the strings
        // and leave them dangling.
        for (std::string& text : texts_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

} // namespace cli_testing
