#pragma once

#include "platform/com/hresult.hpp"

#include <new>

namespace com {

// Runs the body of an exported method and turns any exception into an HRESULT, so that no
// exception ever leaves a component: bad_alloc gives E_OUTOFMEMORY, anything else
// E_UNEXPECTED. `body` returns the HRESULT of the call.
template <class Body> HRESULT trap_errors(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace com
