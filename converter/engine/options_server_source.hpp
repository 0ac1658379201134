#pragma once

#include "converter/engine/options_source.hpp"

#include <memory>

namespace engine {

// The options server "Tallowray", made by its name. Null when it cannot be created. Call on a
// thread that has entered a com::Apartment.
std::unique_ptr<OptionsSource> open_options_server();

} // namespace engine
