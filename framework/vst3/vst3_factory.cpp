/*
 * Hands the host one shared factory object that describes a single class and creates instances of
 * it. GetOrCreate and the destructor meet under one mutex, so a factory that is going away can be
 * replaced while its destructor still waits. The host context is kept apart from the factory,
 * under its own mutex, so that plug-in instances can ask for it through ModuleHostContext. It goes
 * away with the current factory or when ReleaseModuleHostContext is called.
 */
#include "framework/vst3/vst3_factory.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "framework/vst3/utf16.h"

namespace morvelt::fw {

using namespace Steinberg;

namespace {

std::mutex gFactoryMutex;
// Not an owned reference: the hosts' references alone keep the factory alive, and its destructor
// clears this pointer. Guarded by gFactoryMutex.
Vst3Factory* gFactory = nullptr;

std::mutex gContextMutex;
FUnknown* gHostContext = nullptr;

// Fixed-width text field: copied up to the width (always leaving a
// terminator), the rest zero-filled.
void CopyField(char8* out, std::size_t width, const std::string& text) noexcept {
    // The zero fill supplies the terminator: a field of width 64 takes at most 63 bytes of text,
    // and the last byte stays zero.
    std::memset(out, 0, width);
    std::memcpy(out, text.data(), std::min(text.size(), width - 1));
}

template <std::size_t N>
void CopyField(char8 (&out)[N], const std::string& text) noexcept {
    CopyField(out, N, text);
}

template <std::size_t N>
void CopyField(char16 (&out)[N], const std::string& text) noexcept {
    CopyToUtf16(text, out, N);
}

void SetHostContextTo(FUnknown* context) {
    // The new reference comes before the old one is dropped, so passing the context already held
    // cannot bring its count to zero.
    if (context != nullptr) context->addRef();
    FUnknown* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(gContextMutex);
        old = gHostContext;
        gHostContext = context;
    }
    // Released outside the lock, because release may run host code, and a call from there into
    // ModuleHostContext would block on this non-recursive mutex.
    if (old != nullptr) old->release();
}

}  // namespace

FUnknown* ModuleHostContext() {
    std::lock_guard<std::mutex> lock(gContextMutex);
    if (gHostContext != nullptr) gHostContext->addRef();
    return gHostContext;
}

void ReleaseModuleHostContext() { SetHostContextTo(nullptr); }

IPluginFactory* Vst3Factory::GetOrCreate(const FactoryDescription& description) {
    try {
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        // The count may have reached zero while the destructor still waits for this mutex.
        // TryAddRef then fails, and a new factory takes the slot.
        if (gFactory != nullptr && gFactory->TryAddRef()) return gFactory;
        gFactory = new Vst3Factory(description);
        return gFactory;
    } catch (...) {
        return nullptr;
    }
}

Vst3Factory::~Vst3Factory() {
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        // False when GetOrCreate has already put a successor in the slot. The host context is then
        // left alone, since it may have been given to the successor.
        if (gFactory == this) {
            gFactory = nullptr;
            last = true;
        }
    }
    // The host context belongs to the factory the host gave it to.
    if (last) ReleaseModuleHostContext();
}

bool Vst3Factory::TryAddRef() noexcept { return refCount_.AddRefUnlessZero(); }

tresult PLUGIN_API Vst3Factory::getFactoryInfo(PFactoryInfo* info) {
    if (info == nullptr) return kInvalidArgument;
    std::memset(static_cast<void*>(info), 0, sizeof(PFactoryInfo));
    CopyField(info->vendor, description_.vendor);
    CopyField(info->url, description_.url);
    CopyField(info->email, description_.email);
    info->flags = description_.flags;
    return kResultOk;
}

int32 PLUGIN_API Vst3Factory::countClasses() { return 1; }

tresult PLUGIN_API Vst3Factory::getClassInfo(int32 index, PClassInfo* info) {
    if (info == nullptr || index != 0) return kInvalidArgument;
    std::memset(static_cast<void*>(info), 0, sizeof(PClassInfo));
    std::memcpy(info->cid, description_.classId, sizeof(TUID));
    info->cardinality = description_.cardinality;
    CopyField(info->category, description_.category);
    CopyField(info->name, description_.name);
    return kResultOk;
}

namespace {

// PClassInfo2 and PClassInfoW have the same fields, in ASCII and UTF-16.
template <typename Info>
tresult FillClassInfo(const FactoryDescription& d, int32 index, Info* info) {
    // Index 0 is the only class, in step with countClasses.
    if (info == nullptr || index != 0) return kInvalidArgument;
    std::memset(static_cast<void*>(info), 0, sizeof(Info));
    std::memcpy(info->cid, d.classId, sizeof(TUID));
    info->cardinality = d.cardinality;
    CopyField(info->category, d.category);
    CopyField(info->name, d.name);
    info->classFlags = d.classFlags;
    CopyField(info->subCategories, d.subCategories);
    CopyField(info->vendor, d.classVendor);
    CopyField(info->version, d.version);
    CopyField(info->sdkVersion, d.sdkVersion);
    return kResultOk;
}

}  // namespace

tresult PLUGIN_API Vst3Factory::getClassInfo2(int32 index, PClassInfo2* info) {
    return FillClassInfo(description_, index, info);
}

tresult PLUGIN_API Vst3Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    return FillClassInfo(description_, index, info);
}

tresult PLUGIN_API Vst3Factory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
    // Class ids are 16 raw bytes that may contain zeros, so they are compared by length and not as
    // strings.
    if (std::memcmp(cid, description_.classId, sizeof(TUID)) != 0) return kNoInterface;
    if (description_.create == nullptr) return kNotImplemented;
    try {
        FUnknown* instance = description_.create(description_.createContext);
        if (instance == nullptr) return kOutOfMemory;
        TUID wanted;
        std::memcpy(wanted, iid, sizeof(TUID));
        const tresult result = instance->queryInterface(wanted, obj);
        instance->release();  // the host's reference is the one queryInterface added
        // When the interface was refused, the release above has dropped the only reference to the
        // new instance, so there is nothing more to clean up here.
        if (result != kResultOk || *obj == nullptr) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    } catch (const std::bad_alloc&) {
        *obj = nullptr;
        return kOutOfMemory;
    } catch (...) {
        *obj = nullptr;
        return kInternalError;
    }
}

tresult PLUGIN_API Vst3Factory::setHostContext(FUnknown* context) {
    try {
        SetHostContextTo(context);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API Vst3Factory::queryInterface(const TUID iid, void** obj) {
    return QueryInterfaces<Offer<FUnknown, IPluginFactory3>, Offer<IPluginFactory, IPluginFactory3>,
                           Offer<IPluginFactory2, IPluginFactory3>, Offer<IPluginFactory3>>(this, iid, obj);
}

uint32 PLUGIN_API Vst3Factory::addRef() { return refCount_.AddRef(); }

uint32 PLUGIN_API Vst3Factory::release() { return refCount_.Release(this); }

}  // namespace morvelt::fw
