#pragma once

#include "platform/com/hresult.hpp"

namespace com {

enum class ApartmentModel { single_threaded, multithreaded };

// Enters the calling thread into an apartment. The first call on a thread returns S_OK, a
// nested call with the same model S_FALSE (each successful call needs its uninitialize), and
// a call with the other model RPC_E_CHANGED_MODE (which needs none). Objects are made only on
// a thread that is inside an apartment, and an apartment-model object must be called only on
// the thread that made it: nothing marshals calls between threads.
HRESULT initialize(ApartmentModel model = ApartmentModel::single_threaded) noexcept;
// Leaves one level; the thread is out of its apartment when every successful initialize
// has been matched.
void uninitialize() noexcept;
bool is_initialized() noexcept;

// initialize in the constructor, the matching uninitialize in the destructor.
class Apartment {
public:
    explicit Apartment(ApartmentModel model = ApartmentModel::single_threaded) noexcept
        : result_(initialize(model)) {}
    ~Apartment() {
        if (succeeded(result_))
            uninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

    HRESULT result() const noexcept { return result_; }

private:
    HRESULT result_;
};

} // namespace com
