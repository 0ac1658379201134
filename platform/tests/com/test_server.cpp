/*
 * An in-process server for the tests: DllGetClassObject hands out one static factory, whose
 * CreateInstance makes heap counters that delete themselves at their last Release. The number of
 * live counters, raised in the constructor and lowered in the destructor, is exported so that a
 * test can check that references balance.
 */
#include "test_server.hpp"

#include <atomic>
#include <new>

namespace {

using namespace com;
using com_test::ICounter;

std::atomic<int> live_objects{0};

class Counter final : public ICounter {
public:
    Counter() { ++live_objects; }
    HRESULT QueryInterface(const Guid& iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == IUnknown::iid || iid == ICounter::iid) {
            *object = static_cast<ICounter*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++references_; }
    std::uint32_t Release() override {
        const std::uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Increment(std::int32_t* value) override {
        *value = ++count_;
        return S_OK;
    }

private:
    ~Counter() { --live_objects; }
    // Starts at one for the creator, who owes one Release; QueryInterface adds a reference of its
    // own.
    std::atomic<std::uint32_t> references_{1};
    std::int32_t count_ = 0;
};

class Factory final : public IClassFactory {
public:
    HRESULT QueryInterface(const Guid& iid, void** object) override {
        if (iid == IUnknown::iid || iid == IClassFactory::iid) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object, so both counts are fixed and no Release destroys it.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) override {
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* counter = new (std::nothrow) Counter;
        if (!counter)
            return E_OUTOFMEMORY;
        const HRESULT hr = counter->QueryInterface(iid, object);
        // Drops the creator's reference. After a successful query the count has gone 1, 2, 1 and
        // the caller owns the object; after a failed one it goes 1, 0 and the counter is deleted.
        counter->Release();
        return hr;
    }
    HRESULT LockServer(bool) override { return S_OK; }
};

Factory factory;

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(const Guid* clsid, const Guid* iid, void** object) {
    if (*clsid != com_test::CLSID_Counter) {
        *object = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory.QueryInterface(*iid, object);
}

extern "C" __attribute__((visibility("default"))) int com_test_live_objects() {
    return live_objects;
}
