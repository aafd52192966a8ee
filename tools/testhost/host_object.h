#pragma once
// Reference counting for objects that the host owns and hands to a plug-in.
//
// The host keeps these objects alive for as long as any plug-in it created
// may call them, so the count is kept only to answer addRef/release the way
// the VST3 rules demand; it never deletes the object. That keeps the host
// free of heap traffic while it drives process() and lets tests place the
// objects on the stack or inside other objects.

#include <atomic>

#include "pluginterfaces/base/funknown.h"

namespace morvelt::testhost {

class HostRefCount {
public:
    HostRefCount() = default;
    // A copied object is a new object with a count of its own.
    HostRefCount(const HostRefCount&) {}
    HostRefCount& operator=(const HostRefCount&) { return *this; }

    Steinberg::uint32 add() { return ++count_; }
    Steinberg::uint32 drop() { return --count_; }
    Steinberg::uint32 value() const { return count_.load(); }

private:
    std::atomic<Steinberg::uint32> count_{1};
};

// Answers queryInterface for one interface I (and FUnknown) on `self`.
template <class I>
bool AnswerInterface(const Steinberg::TUID iid, I* self, void** obj) {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, I::iid)) {
        self->addRef();
        *obj = self;
        return true;
    }
    return false;
}

// queryInterface for T on `object`: the interface (add-ref'ed, caller
// releases) or null.
template <class T>
T* QueryInterfaceOf(Steinberg::FUnknown* object) {
    void* out = nullptr;
    if (object && object->queryInterface(T::iid, &out) == Steinberg::kResultOk && out) return static_cast<T*>(out);
    return nullptr;
}

}  // namespace morvelt::testhost
