/*
 * Counts nested COM initializations per thread; the first call fixes the model until the count is
 * back to zero.
 */
#include "platform/com/apartment.hpp"

namespace com {

namespace {

struct ThreadApartment {
    int depth = 0;
    ApartmentModel model = ApartmentModel::single_threaded;
};

thread_local ThreadApartment current;

} // namespace

HRESULT initialize(ApartmentModel model) noexcept {
    if (current.depth > 0) {
        if (current.model != model)
            return RPC_E_CHANGED_MODE;
        // S_FALSE is still a success code, so this call needs its own uninitialize.
        ++current.depth;
        return S_FALSE;
    }
    current.model = model;
    current.depth = 1;
    return S_OK;
}

void uninitialize() noexcept {
    if (current.depth > 0)
        --current.depth;
}

bool is_initialized() noexcept { return current.depth > 0; }

} // namespace com
