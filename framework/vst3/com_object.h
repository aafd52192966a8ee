#pragma once

// The FUnknown plumbing of the framework's hand-written COM objects: which
// interface an IID names, the answer to queryInterface, and the reference
// count.

#include <atomic>

#include "pluginterfaces/base/funknown.h"

namespace morvelt::fw {

// One interface an object offers: the IID of `Interface`, answered with the
// object seen as `As` (an unambiguous base that derives from `Interface`,
// e.g. FUnknown answered as the object's main interface).
template <typename Interface, typename As = Interface>
struct Offer {
    template <typename Self>
    static void* Match(Self* self, const Steinberg::TUID iid) noexcept {
        return Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid) ? static_cast<As*>(self) : nullptr;
    }
};

// The interface of `self` that `iid` names among `Offers` (the first that
// matches), or null.
template <typename... Offers, typename Self>
void* FindInterface(Self* self, const Steinberg::TUID iid) noexcept {
    void* found = nullptr;
    ((found = found != nullptr ? found : Offers::Match(self, iid)), ...);
    return found;
}

// The end of a queryInterface: `*obj` = `found` (null when the object offers
// no such interface), with a reference counted on `self` for a found one.
// A null `obj` is refused.
template <typename Self>
Steinberg::tresult AnswerQuery(Self* self, void* found, void** obj) noexcept {
    if (obj == nullptr) return Steinberg::kInvalidArgument;
    *obj = found;
    if (found == nullptr) return Steinberg::kNoInterface;
    self->addRef();
    return Steinberg::kResultOk;
}

// queryInterface of an object that offers exactly `Offers`.
template <typename... Offers, typename Self>
Steinberg::tresult QueryInterfaces(Self* self, const Steinberg::TUID iid, void** obj) noexcept {
    if (obj == nullptr) return Steinberg::kInvalidArgument;
    return AnswerQuery(self, FindInterface<Offers...>(self, iid), obj);
}

// A COM object's reference count: 1 (its creator's) at first; the last
// Release deletes the object.
class ReferenceCount {
public:
    Steinberg::uint32 AddRef() noexcept { return ++count_; }

    // Drops a reference; deletes `object` (which holds this count) when it
    // was the last. Returns the references left.
    template <typename Object>
    Steinberg::uint32 Release(Object* object) noexcept {
        const Steinberg::uint32 left = --count_;
        if (left == 0) delete object;
        return left;
    }

    // Adds a reference unless none is left (an object being destroyed).
    bool AddRefUnlessZero() noexcept {
        Steinberg::uint32 count = count_.load();
        while (count != 0) {
            if (count_.compare_exchange_weak(count, count + 1)) return true;
        }
        return false;
    }

private:
    std::atomic<Steinberg::uint32> count_{1};
};

}  // namespace morvelt::fw
