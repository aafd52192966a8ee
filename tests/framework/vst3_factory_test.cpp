/*
 * Drives the VST3 factory the way a host does: get it, read its class records, create instances,
 * hand it a context and release it. Widget stands in for a plug-in instance and counts its live
 * objects, while the global gMode selects how CreateWidget succeeds or fails. The factory is
 * shared by the whole module, so a test has to release each reference it takes, or the next test
 * would start with a factory left over.
 */
#include "framework/vst3/vst3_factory.h"

#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/vst3/utf16.h"
#include "support/vst3_fakes.h"

namespace morvelt::fw {
namespace {

using namespace Steinberg;

// A minimal instance for the factory to hand out.
class Widget final : public FUnknown {
public:
    // Counts live objects, so a test can tell that a refused instance was destroyed.
    static inline std::atomic<int> alive{0};
    Widget() { ++alive; }
    ~Widget() { --alive; }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *obj = this;
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override {
        const uint32 left = --refs;
        if (left == 0) delete this;
        return left;
    }
    // Starts at 1 for the creator; queryInterface adds the caller's own reference.
    std::atomic<uint32> refs{1};
};

enum class CreateMode { Normal, Null, BadAlloc, Throws };
// Read by CreateWidget on each call. A test that changes it sets Normal again before it ends,
// because later tests share it.
CreateMode gMode = CreateMode::Normal;

FUnknown* CreateWidget(void*) {
    switch (gMode) {
        case CreateMode::Null: return nullptr;
        case CreateMode::BadAlloc: throw std::bad_alloc();
        case CreateMode::Throws: throw std::runtime_error("constructor failed");
        case CreateMode::Normal: break;
    }
    return new Widget();
}

const FactoryDescription& Description() {
    static const FactoryDescription d = [] {
        FactoryDescription x;
        x.vendor = "Maker";
        x.url = "https://maker.example";
        // Non-zero bytes at both ends of the 16-byte id make a shortened or shifted copy show up
        // in the memcmp of InfoRecordsAreZeroPadded.
        x.classId[0] = 0x12;
        x.classId[15] = 0x34;
        x.category = "Audio Module Class";
        x.name = "Thing";
        x.classFlags = 2;
        x.subCategories = "Fx";
        x.version = "1.2.3";
        x.sdkVersion = "VST 3.8.1";
        x.create = &CreateWidget;
        return x;
    }();
    return d;
}

// True when the field holds the text and zeros up to its end. N comes from the array type, so the
// whole field is checked: for "Fx" bytes 2 to N-1 must be zero. A text of N or more characters
// leaves nothing for the loop to check.
template <std::size_t N>
bool ZeroPaddedAfter(const char (&field)[N], const std::string& text) {
    if (std::strncmp(field, text.c_str(), N) != 0) return false;
    for (std::size_t i = text.size(); i < N; ++i) {
        if (field[i] != 0) return false;
    }
    return true;
}

TEST(Vst3Factory, OneFactoryAtATimeWithAReferencePerCall) {
    IPluginFactory* first = Vst3Factory::GetOrCreate(Description());
    IPluginFactory* second = Vst3Factory::GetOrCreate(Description());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->addRef(), 3u);  // one per GetOrCreate, plus this one
    EXPECT_EQ(first->release(), 2u);
    EXPECT_EQ(second->release(), 1u);
    EXPECT_EQ(first->release(), 0u);  // gone; the module no longer points at it

    IPluginFactory* fresh = Vst3Factory::GetOrCreate(Description());
    ASSERT_NE(fresh, nullptr);
    PFactoryInfo info;
    EXPECT_EQ(fresh->getFactoryInfo(&info), kResultOk);
    EXPECT_EQ(fresh->release(), 0u);
}

TEST(Vst3Factory, ConcurrentFirstCallsShareOneFactory) {
    // Repeating gives the race more chances to appear. The final release in a round must destroy
    // the factory, so that the next round again starts with a first call.
    for (int round = 0; round < 20; ++round) {
        std::vector<IPluginFactory*> got(8, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < got.size(); ++t) {
            threads.emplace_back([&got, t] { got[t] = Vst3Factory::GetOrCreate(Description()); });
        }
        for (auto& th : threads) th.join();
        for (IPluginFactory* f : got) EXPECT_EQ(f, got[0]);
        // Seven references go here, so the last release returns 0 only if the eight calls took
        // exactly one each.
        for (std::size_t t = 1; t < got.size(); ++t) got[t]->release();
        EXPECT_EQ(got[0]->release(), 0u);
    }
}

TEST(Vst3Factory, InfoRecordsAreZeroPadded) {
    IPluginFactory* f = Vst3Factory::GetOrCreate(Description());
    auto* f3 = static_cast<IPluginFactory3*>(f);
    PFactoryInfo fi;
    // Filling the record with 0x55 first exposes any byte the factory leaves unwritten; a fresh
    // record could be zero already.
    std::memset(static_cast<void*>(&fi), 0x55, sizeof fi);
    ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
    EXPECT_TRUE(ZeroPaddedAfter(fi.vendor, "Maker"));
    EXPECT_TRUE(ZeroPaddedAfter(fi.url, "https://maker.example"));
    EXPECT_TRUE(ZeroPaddedAfter(fi.email, ""));
    EXPECT_EQ(fi.flags, PFactoryInfo::kUnicode);

    EXPECT_EQ(f->countClasses(), 1);
    PClassInfo2 ci;
    std::memset(static_cast<void*>(&ci), 0x55, sizeof ci);
    ASSERT_EQ(f3->getClassInfo2(0, &ci), kResultOk);
    EXPECT_EQ(std::memcmp(ci.cid, Description().classId, 16), 0);
    EXPECT_EQ(ci.cardinality, PClassInfo::kManyInstances);
    EXPECT_TRUE(ZeroPaddedAfter(ci.category, "Audio Module Class"));
    // The vendor "Maker" appears in the factory record, while the class record leaves its own
    // field empty.
    EXPECT_TRUE(ZeroPaddedAfter(ci.vendor, ""));
    EXPECT_TRUE(ZeroPaddedAfter(ci.sdkVersion, "VST 3.8.1"));
    EXPECT_EQ(ci.classFlags, 2u);

    PClassInfoW wi;
    ASSERT_EQ(f3->getClassInfoUnicode(0, &wi), kResultOk);
    EXPECT_EQ(Utf16ToUtf8(wi.name, 64), "Thing");
    EXPECT_EQ(Utf16ToUtf8(wi.version, 64), "1.2.3");
    EXPECT_TRUE(ZeroPaddedAfter(wi.subCategories, "Fx"));
    // "Thing" fills units 0 to 4, so the remaining 59 units have to be zero.
    for (std::size_t i = 5; i < 64; ++i) EXPECT_EQ(wi.name[i], 0);

    PClassInfo old;
    // With one class, index 0 is the sole valid one.
    EXPECT_EQ(f->getClassInfo(1, &old), kInvalidArgument);
    EXPECT_EQ(f->getClassInfo(0, nullptr), kInvalidArgument);
    f->release();
}

TEST(Vst3Factory, CreateInstanceReportsEveryFailureAsAResult) {
    IPluginFactory* f = Vst3Factory::GetOrCreate(Description());
    const char* cid = reinterpret_cast<const char*>(Description().classId);
    // Widget's queryInterface answers to FUnknown alone, so this id makes it refuse.
    const char* unknownIid = reinterpret_cast<const char*>(&IPluginFactory::iid.toTUID()[0]);
    TUID funknown;
    std::memcpy(funknown, FUnknown::iid, 16);
    // A non-null marker, so a null found after a failed call must have been written by that call.
    void* obj = reinterpret_cast<void*>(1);

    gMode = CreateMode::Normal;
    ASSERT_EQ(f->createInstance(cid, funknown, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    // The caller ends up with the one reference; the creator's own has already been given back.
    EXPECT_EQ(static_cast<Widget*>(static_cast<FUnknown*>(obj))->refs.load(), 1u);
    static_cast<FUnknown*>(obj)->release();
    EXPECT_EQ(Widget::alive.load(), 0);

    TUID otherClass = {};
    EXPECT_EQ(f->createInstance(otherClass, funknown, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // The class is known here, so a Widget gets built before its queryInterface refuses, and the
    // factory has to destroy it again.
    EXPECT_EQ(f->createInstance(cid, unknownIid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(Widget::alive.load(), 0);  // released, not leaked
    EXPECT_EQ(f->createInstance(cid, funknown, nullptr), kInvalidArgument);

    struct Case {
        CreateMode mode;
        tresult expected;
    };
    // A null result and bad_alloc both count as out of memory; any other exception becomes an
    // internal error and does not reach the host.
    for (const Case& c : {Case{CreateMode::Null, kOutOfMemory}, Case{CreateMode::BadAlloc, kOutOfMemory},
                          Case{CreateMode::Throws, kInternalError}}) {
        gMode = c.mode;
        obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(f->createInstance(cid, funknown, &obj), c.expected);
        EXPECT_EQ(obj, nullptr);
    }
    gMode = CreateMode::Normal;
    f->release();
}

TEST(Vst3Factory, KeepsTheHostContextUntilTheFactoryGoes) {
    IPluginFactory* f = Vst3Factory::GetOrCreate(Description());
    testing::FakeHostContext context;
    EXPECT_EQ(ModuleHostContext(), nullptr);
    ASSERT_EQ(static_cast<IPluginFactory3*>(f)->setHostContext(&context), kResultOk);
    // The local context starts with one reference and the factory adds a second. ModuleHostContext
    // adds another for its caller, which the release of got balances.
    EXPECT_EQ(context.refs.load(), 2u);
    FUnknown* got = ModuleHostContext();
    EXPECT_EQ(got, static_cast<FUnknown*>(&context));
    got->release();
    f->release();
    // Dropping the last factory reference clears the module's context and returns the reference
    // held on it.
    EXPECT_EQ(ModuleHostContext(), nullptr);
    EXPECT_EQ(context.refs.load(), 1u);
}

}  // namespace
}  // namespace morvelt::fw
