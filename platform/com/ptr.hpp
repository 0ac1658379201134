#pragma once

#include "platform/com/hresult.hpp"
#include "platform/com/unknown.hpp"

#include <cstddef>

namespace com {

// Holds one reference to an interface and releases it; copies AddRef, moves steal.
//     com::Ptr<tallowray::ITallowray> options;
//     HRESULT hr = com::create_instance("Tallowray", options);
//     com::Ptr<com::IDispatch> dispatch;
//     hr = options.query(dispatch);
template <class T> class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) noexcept {}
    ~Ptr() { reset(); }
    Ptr(const Ptr& other) noexcept : pointer_(other.pointer_) {
        if (pointer_)
            pointer_->AddRef();
    }
    Ptr(Ptr&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
    Ptr& operator=(const Ptr& other) noexcept {
        if (other.pointer_)
            other.pointer_->AddRef();
        reset();
        pointer_ = other.pointer_;
        return *this;
    }
    Ptr& operator=(Ptr&& other) noexcept {
        if (this != &other) {
            reset();
            pointer_ = other.pointer_;
            other.pointer_ = nullptr;
        }
        return *this;
    }

    // Takes over a reference the caller already owns.
    static Ptr attach(T* pointer) noexcept {
        Ptr held;
        held.pointer_ = pointer;
        return held;
    }
    // Adds a reference of its own.
    static Ptr share(T* pointer) noexcept {
        if (pointer)
            pointer->AddRef();
        return attach(pointer);
    }

    T* get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    // Gives the reference up to the caller.
    T* detach() noexcept {
        T* pointer = pointer_;
        pointer_ = nullptr;
        return pointer;
    }
    void reset() noexcept {
        if (pointer_) {
            T* pointer = pointer_;
            pointer_ = nullptr;
            pointer->Release();
        }
    }

    // For an out-parameter of type T**: releases the current reference first.
    T** out() noexcept {
        reset();
        return &pointer_;
    }

    // For an out-parameter of type void** (QueryInterface, creation): the pointer stored
    // there is taken over when the full expression ends.
    class VoidSlot {
    public:
        explicit VoidSlot(Ptr& owner) noexcept : owner_(owner) {}
        ~VoidSlot() { owner_.pointer_ = static_cast<T*>(slot_); }
        VoidSlot(const VoidSlot&) = delete;
        VoidSlot& operator=(const VoidSlot&) = delete;
        operator void**() noexcept { return &slot_; }

    private:
        Ptr& owner_;
        void* slot_ = nullptr;
    };
    VoidSlot out_void() noexcept {
        reset();
        return VoidSlot(*this);
    }

    // Asks the object for interface U.
    template <class U> HRESULT query(Ptr<U>& target) const noexcept {
        if (!pointer_) {
            target.reset();
            return E_POINTER;
        }
        return pointer_->QueryInterface(U::iid, target.out_void());
    }

private:
    T* pointer_ = nullptr;
};

} // namespace com
