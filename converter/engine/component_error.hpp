#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace engine {

// A failed call on the options server or the PDF component: which call, its status, and
// what the component said about it.
class ComponentError : public std::runtime_error {
public:
    ComponentError(std::string call, std::int32_t status, const std::string& detail)
        : std::runtime_error(call + " failed" + (detail.empty() ? "" : ": " + detail)),
          call_(std::move(call)), status_(status), detail_(detail) {}
    const std::string& call() const noexcept { return call_; }
    std::int32_t status() const noexcept { return status_; }
    // What the component said, empty when it said nothing.
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string call_;
    std::int32_t status_;
    std::string detail_;
};

} // namespace engine
