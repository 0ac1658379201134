#pragma once

#include "platform/com/unknown.hpp"

#include <cstdint>

// A small in-process server for the mini-COM tests: class `Counter` with interface ICounter.
namespace com_test {

inline constexpr com::Guid CLSID_Counter = com::guid("{5B1C2A7E-3D4F-4E5A-9B6C-7D8E9F0A1B2C}");

class ICounter : public com::IUnknown {
public:
    static constexpr com::Guid iid = com::guid("{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0}");
    virtual com::HRESULT Increment(std::int32_t* value) = 0;

protected:
    ~ICounter() = default;
};

// Asked for by no object.
inline constexpr com::Guid IID_Unknown = com::guid("{11111111-2222-3333-4444-555555555555}");

} // namespace com_test
