#pragma once

#include <atomic>

#include "pluginterfaces/base/funknown.h"

namespace morvelt {

// Base of the private interfaces the component hands to our own test host
// (IQuelmarReadouts, IQuelmarPresets): an object that lives inside the
// plug-in and has no identity of its own. Its FUnknown calls go to the
// component that handed it out, so its references keep that component alive.
template <typename Interface, const Steinberg::TUID& kIid>
class PrivateExtension : public Interface {
public:
    PrivateExtension() = default;
    PrivateExtension(const PrivateExtension&) = delete;
    PrivateExtension& operator=(const PrivateExtension&) = delete;

    // This object for `kIid` (counting on `owner` from now on), else null.
    void* Query(const Steinberg::TUID iid, Steinberg::FUnknown* owner) noexcept {
        if (owner == nullptr || !Steinberg::FUnknownPrivate::iidEqual(iid, kIid)) return nullptr;
        owner_.store(owner, std::memory_order_release);
        return static_cast<Interface*>(this);
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        Steinberg::FUnknown* owner = owner_.load(std::memory_order_acquire);
        if (owner == nullptr) {
            if (obj != nullptr) *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        return owner->queryInterface(iid, obj);
    }
    Steinberg::uint32 PLUGIN_API addRef() override {
        Steinberg::FUnknown* owner = owner_.load(std::memory_order_acquire);
        return owner != nullptr ? owner->addRef() : 1;
    }
    Steinberg::uint32 PLUGIN_API release() override {
        Steinberg::FUnknown* owner = owner_.load(std::memory_order_acquire);
        return owner != nullptr ? owner->release() : 1;
    }

private:
    std::atomic<Steinberg::FUnknown*> owner_{nullptr};
};

}  // namespace morvelt
