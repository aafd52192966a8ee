// What a host sees of the module before it makes an instance: the factory,
// its one class, and instance creation through the factory.
#include <array>
#include <thread>

#include "host_fixture.h"
#include "text.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;

// Reads the factory's records both through the test host's wrapper and through the raw VST 3
// interfaces, compares them with fixed values, and then has the factory make instances or refuse
// to. Tests that reach into the module first assert that it is there, because a failed ASSERT
// leaves the test before a null pointer is used. Whoever takes a reference or calls an entry point
// here brings the count back before the test ends, since the loaded module goes on being used.
TEST(ModuleFactory, ReportsTheMakerAndUnicodeStrings) {
    testhost::PluginModule* module = Module();
    ASSERT_NE(module, nullptr);
    const testhost::FactoryInfo info = module->Info();
    EXPECT_EQ(info.vendor, "Morvelt");
    // Compared as a whole, not masked, so a further flag would fail here too.
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
}

TEST(ModuleFactory, OffersExactlyOneAudioEffectWithItsIdentity) {
    testhost::PluginModule* module = Module();
    ASSERT_NE(module, nullptr);
    const std::vector<testhost::ClassInfo> classes = module->Classes();
    ASSERT_EQ(classes.size(), 1u);
    const testhost::ClassInfo& c = classes[0];
    // Subcategories, version, SDK version and class flags exist only in the second-generation
    // record, so the checks below depend on this one.
    EXPECT_TRUE(c.hasInfo2) << "the factory is no IPluginFactory2";
    EXPECT_EQ(c.name, "Quelmar");
    EXPECT_EQ(c.category, "Audio Module Class");
    EXPECT_EQ(c.subCategories, "Fx|Dynamics");
    EXPECT_EQ(c.version, "0.13.0");
    EXPECT_EQ(c.sdkVersion, "VST 3.8.1");
    EXPECT_EQ(c.vendor, "");
    EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(c.classFlags, 2u);
    // The class is the GUID of the words F2AEE70D 00DE4F4E 'Mvlt' 'Qlmr'. Its
    // 16 bytes follow the SDK's layout of the platform, so that hosts on every
    // platform read the same GUID: the COM layout on Windows
    // (0D E7 AE F2 DE 00 4E 4F 4D 76 6C 74 51 6C 6D 72), each word big-endian
    // elsewhere.
#if COM_COMPATIBLE
    const std::array<std::uint8_t, 16> expected = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                                   0x4D, 0x76, 0x6C, 0x74, 0x51, 0x6C, 0x6D, 0x72};
#else
    // Only the first eight bytes differ between the two layouts: COM swaps the first word as a
    // whole and the second in halves, so 00DE4F4E becomes DE 00 4E 4F there and stays 00 DE 4F 4E
    // here.
    const std::array<std::uint8_t, 16> expected = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                                   0x4D, 0x76, 0x6C, 0x74, 0x51, 0x6C, 0x6D, 0x72};
#endif
    EXPECT_EQ(c.classId, expected);
    TUID cid;
    std::memcpy(cid, c.classId.data(), sizeof cid);
    // Room for 32 hex digits and the terminator. The text is the same under both layouts, because
    // FUID undoes the platform's byte order, so this check needs no #if.
    char8 text[33] = {};
    FUID::fromTUID(cid).toString(text);
    EXPECT_STREQ(text, "F2AEE70D00DE4F4E4D766C74516C6D72");
}

TEST(ModuleFactory, UnicodeClassInfoAgreesAndFieldsAreZeroPadded) {
    testhost::PluginModule* module = Module();
    ASSERT_NE(module, nullptr);
    void* obj = nullptr;
    // A successful query hands over a reference, which the release further down gives back.
    ASSERT_EQ(module->Factory()->queryInterface(IPluginFactory3::iid, &obj), kResultOk)
        << "the factory is no IPluginFactory3";
    auto* f3 = static_cast<IPluginFactory3*>(obj);
    PClassInfoW w;
    // Filled with a non-zero pattern first, so a field the factory forgot to write cannot pass for
    // an empty one. The cast keeps compilers from warning about memset on a class with a
    // constructor.
    std::memset(static_cast<void*>(&w), 0xAB, sizeof w);
    ASSERT_EQ(f3->getClassInfoUnicode(0, &w), kResultOk);
    EXPECT_EQ(testhost::FieldText(w.category, sizeof w.category), "Audio Module Class");
    // These widths count UTF-16 units. sizeof would give bytes, twice as many, and read beyond the
    // field.
    EXPECT_EQ(testhost::ToUtf8(w.name, PClassInfo::kNameSize), "Quelmar");
    EXPECT_EQ(testhost::ToUtf8(w.version, PClassInfoW::kVersionSize), "0.13.0");
    EXPECT_EQ(testhost::ToUtf8(w.sdkVersion, PClassInfoW::kVersionSize), "VST 3.8.1");
    EXPECT_EQ(testhost::FieldText(w.subCategories, sizeof w.subCategories), "Fx|Dynamics");
    // Index 1 is the first one past the end, as the factory has a single class.
    EXPECT_NE(f3->getClassInfoUnicode(1, &w), kResultOk) << "a second class appeared";
    f3->release();

    // Every byte behind a text's end is zero, in the 8-bit record too.
    PClassInfo2 info;
    std::memset(static_cast<void*>(&info), 0xAB, sizeof info);
    obj = nullptr;
    ASSERT_EQ(module->Factory()->queryInterface(IPluginFactory2::iid, &obj), kResultOk);
    auto* f2 = static_cast<IPluginFactory2*>(obj);
    ASSERT_EQ(f2->getClassInfo2(0, &info), kResultOk);
    f2->release();
    // Starts at the terminator and looks at every byte up to the field's width: for "0.13.0" from
    // index 6 on. The field has to be terminated, or strlen would run into its neighbour.
    auto zeroBehind = [](const char* field, std::size_t width) {
        std::size_t i = std::strlen(field);
        for (; i < width; ++i)
            if (field[i] != 0) return false;
        return true;
    };
    EXPECT_TRUE(zeroBehind(info.name, sizeof info.name));
    EXPECT_TRUE(zeroBehind(info.category, sizeof info.category));
    EXPECT_TRUE(zeroBehind(info.subCategories, sizeof info.subCategories));
    EXPECT_TRUE(zeroBehind(info.vendor, sizeof info.vendor));
    EXPECT_TRUE(zeroBehind(info.version, sizeof info.version));
    EXPECT_TRUE(zeroBehind(info.sdkVersion, sizeof info.sdkVersion));
}

TEST(ModuleFactory, LaterCallsOfGetPluginFactoryShareTheFactory) {
    testhost::PluginModule* module = Module();
    ASSERT_NE(module, nullptr);
    using GetFactory = IPluginFactory*(PLUGIN_API*)();
    // The cast has to carry PLUGIN_API, since a wrong calling convention would break the call on
    // platforms where it matters.
    auto get = reinterpret_cast<GetFactory>(module->Symbol("GetPluginFactory"));
    ASSERT_NE(get, nullptr);
    IPluginFactory* again = get();
    EXPECT_EQ(again, module->Factory());
    // One reference more than before: addRef reports it, and both releases
    // leave the module's own reference alive.
    const uint32 afterAdd = again->addRef();
    // At least the module's own reference, the one from get() and the one from addRef. It is a
    // lower bound because others may hold the factory as well.
    EXPECT_GE(afterAdd, 3u);
    EXPECT_EQ(again->release(), afterAdd - 1);
    EXPECT_EQ(again->release(), afterAdd - 2);
    EXPECT_EQ(module->Factory()->countClasses(), 1);
}

#if defined(_WIN32)
TEST(ModuleFactory, ExportsTheWindowsModuleEntryPoints) {
    testhost::PluginModule* module = Module();
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module->Symbol("InitDll"), nullptr);
    EXPECT_NE(module->Symbol("ExitDll"), nullptr);
    EXPECT_EQ(module->Symbol("ModuleEntry"), nullptr);
}

// Follows the module's entry count, which stands at 1 after loading: init 2, exit 1, exit 0,
// refused, init 1, exit 0, refused, init 1. The last init is needed so that the module is left
// entered, as the loader had it.
TEST(ModuleFactory, AnExitWithoutAnEntryIsRefused) {
    testhost::PluginModule* module = Module();
    ASSERT_NE(module, nullptr);
    auto init = reinterpret_cast<bool (*)()>(module->Symbol("InitDll"));
    auto exit = reinterpret_cast<bool (*)()>(module->Symbol("ExitDll"));
    ASSERT_TRUE(init && exit);
    // Entries and exits pair up around the one the host made when loading.
    EXPECT_TRUE(init());
    EXPECT_TRUE(exit());
    EXPECT_TRUE(exit());   // the load's own
    EXPECT_FALSE(exit());  // one too many
    EXPECT_TRUE(init());   // back to the load's entry, counted from zero
    EXPECT_TRUE(exit());
    EXPECT_FALSE(exit());
    EXPECT_TRUE(init());
    EXPECT_NE(EffectClass(), nullptr);
}
#else
TEST(ModuleFactory, ExportsTheLinuxModuleEntryPoints) {
    testhost::PluginModule* module = Module();
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module->Symbol("ModuleEntry"), nullptr);
    EXPECT_NE(module->Symbol("ModuleExit"), nullptr);
}
#endif

TEST(ModuleFactory, AcceptsAHostContext) {
    testhost::PluginModule* module = Module();
    ASSERT_NE(module, nullptr);
    testhost::HostContext context;
    EXPECT_TRUE(module->SetHostContext(&context));
    // Handed back before the context goes: the factory keeps no reference.
    EXPECT_TRUE(module->SetHostContext(nullptr));
    // The one reference left is the context's own; it is a local object and must not be pointed to
    // after this test.
    EXPECT_EQ(context.References(), 1u);
}

TEST(ModuleFactory, RefusesUnknownClassesAndInterfacesWithoutAnObject) {
    testhost::PluginModule* module = Module();
    const testhost::ClassInfo* cls = EffectClass();
    ASSERT_TRUE(module && cls);
    TUID unknownClass = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // createInstance takes both ids as raw 16-byte arrays passed through a string pointer type, so
    // the FUID is first written out as a TUID.
    TUID componentIid;
    Vst::IComponent::iid.toTUID(componentIid);
    // A non-null start value shows that the factory itself clears the pointer when it refuses.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_NE(module->Factory()->createInstance(reinterpret_cast<FIDString>(unknownClass),
                                                reinterpret_cast<FIDString>(componentIid), &obj),
              kResultOk);
    EXPECT_EQ(obj, nullptr);

    TUID cid;
    std::memcpy(cid, cls->classId.data(), sizeof cid);
    TUID unknownIid = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // Set again, because the first refusal left it null. This time the class is known and just the
    // interface is not.
    obj = reinterpret_cast<void*>(0x1);
    EXPECT_NE(module->Factory()->createInstance(reinterpret_cast<FIDString>(cid),
                                                reinterpret_cast<FIDString>(unknownIid), &obj),
              kResultOk);
    EXPECT_EQ(obj, nullptr);
}

TEST(ModuleFactory, InstancesAreIndependent) {
    Host a;
    Host b;
    ASSERT_TRUE(a && b);
    const double before = b->Normalized(kOutput);
    // Only the first instance is changed. The second is later compared exactly, as nothing should
    // have touched its value, while the first gets a small tolerance for the conversion both ways.
    ASSERT_EQ(a->SetNormalized(kOutput, a->PlainToNormalized(kOutput, 6.0)), kResultOk);
    EXPECT_NEAR(a->NormalizedToPlain(kOutput, a->Normalized(kOutput)), 6.0, 1e-9);
    EXPECT_EQ(b->Normalized(kOutput), before);
}

TEST(ModuleFactory, InstancesCanBeCreatedFromTwoThreadsAtOnce) {
    // Checked before the threads start, because they dereference the class and the module without
    // a test of their own.
    ASSERT_NE(EffectClass(), nullptr);
    constexpr int kPerThread = 4;
    // One slot for each thread, so the counts need no lock; they are read only after both joins.
    std::array<int, 2> made{};
    auto work = [&](int t) {
        for (int i = 0; i < kPerThread; ++i) {
            // Declared before the instance and therefore destroyed after it, so the instance never
            // outlives its context.
            testhost::HostContext context;
            std::string error;
            auto instance = testhost::PluginInstance::Create(*Module(), *EffectClass(), context, nullptr, &error);
            // An instance counts only with its full parameter list, so one that came out half
            // built is missed in the totals below.
            if (instance && instance->Parameters().size() == 25) ++made[static_cast<std::size_t>(t)];
        }
    };
    std::thread t0(work, 0);
    std::thread t1(work, 1);
    t0.join();
    t1.join();
    EXPECT_EQ(made[0], kPerThread);
    EXPECT_EQ(made[1], kPerThread);
}

}  // namespace
}  // namespace morvelt::hosttest
