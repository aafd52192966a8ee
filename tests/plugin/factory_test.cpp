/*
 * Checks the plug-in factory as a host would use it: how long the shared factory lives, what its
 * information records say, how the class id is laid out in bytes, and which interfaces an instance
 * can be made for. QuelmarPluginFactory hands out a counted reference on each call, so every test
 * must release what it took; a leftover reference would upset the exact counts expected by another
 * test in the same process. The class id ties the tests together, since the bytes checked on their
 * own must also be those in the class records and those accepted by createInstance.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "framework/vst3/utf16.h"
#include "plugin/plugin_factory.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace morvelt {
namespace {

using namespace Steinberg;

// The records hold fixed-size character arrays, and strnlen stops at N even if a text fills its
// array without a terminator. N is deduced from the array, so a plain pointer does not compile
// here.
template <std::size_t N>
std::string Field(const char8 (&f)[N]) {
    return std::string(f, strnlen(f, N));
}

TEST(Factory, RepeatedCallsHandOutTheSameFactoryWithOneMoreReference) {
    IPluginFactory* a = QuelmarPluginFactory();
    IPluginFactory* b = QuelmarPluginFactory();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Two calls to the factory function hold two references, so this one makes three; the three
    // releases below bring the count to 0.
    EXPECT_EQ(a->addRef(), 3u);
    a->release();
    b->release();
    EXPECT_EQ(a->release(), 0u);
    // After the last release the module holds no stale pointer: the next call
    // builds a working factory again.
    IPluginFactory* c = QuelmarPluginFactory();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->countClasses(), 1);
    EXPECT_EQ(c->release(), 0u);
}

TEST(Factory, FactoryAndClassInformation) {
    IPluginFactory* f = QuelmarPluginFactory();
    PFactoryInfo fi;
    ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
    EXPECT_EQ(Field(fi.vendor), "Morvelt");
    // rfind with start position 0 can only match at the very beginning, so this is a prefix test
    // that leaves the rest of the address open.
    EXPECT_EQ(Field(fi.url).rfind("https://", 0), 0u);
    EXPECT_EQ(Field(fi.email), "");
    EXPECT_EQ(fi.flags, 0x10);

    ASSERT_EQ(f->countClasses(), 1);
    PClassInfo2 ci;
    // The casts to IPluginFactory2 and IPluginFactory3 rely on the factory object implementing the
    // whole chain. Unlike queryInterface they add no reference, so the single release at the end
    // is enough.
    ASSERT_EQ(static_cast<IPluginFactory2*>(f)->getClassInfo2(0, &ci), kResultOk);
    EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(Field(ci.category), "Audio Module Class");
    EXPECT_EQ(Field(ci.name), "Quelmar");
    EXPECT_EQ(ci.classFlags, 2u);
    EXPECT_EQ(Field(ci.subCategories), "Fx|Dynamics");
    EXPECT_EQ(Field(ci.vendor), "");
    EXPECT_EQ(Field(ci.version), "0.13.0");
    EXPECT_EQ(Field(ci.sdkVersion), "VST 3.8.1");

    PClassInfoW wi;
    ASSERT_EQ(static_cast<IPluginFactory3*>(f)->getClassInfoUnicode(0, &wi), kResultOk);
    // The Unicode record must carry the same 16 id bytes as the narrow one, or a host could take
    // them for two classes.
    EXPECT_EQ(std::memcmp(wi.cid, ci.cid, 16), 0);
    EXPECT_EQ(fw::Utf16ToUtf8(wi.name, 64), "Quelmar");
    EXPECT_EQ(fw::Utf16ToUtf8(wi.version, 64), "0.13.0");
    EXPECT_EQ(fw::Utf16ToUtf8(wi.sdkVersion, 64), "VST 3.8.1");
    EXPECT_EQ(Field(wi.subCategories), "Fx|Dynamics");
    f->release();
}

TEST(Factory, ClassIdIsBuiltFromTheMakerAndPluginCodes) {
    EXPECT_EQ(kPluginClassIdWords[2], 0x4D766C74u);  // 'Mvlt'
    EXPECT_EQ(kPluginClassIdWords[3], 0x516C6D72u);  // 'Qlmr'
    const FUID id = FUID::fromTUID(PluginClassId());
    EXPECT_EQ(id.getLong1(), 0xF2AEE70Du);
    EXPECT_EQ(id.getLong2(), 0x00DE4F4Eu);
    EXPECT_EQ(id.getLong3(), 0x4D766C74u);
    EXPECT_EQ(id.getLong4(), 0x516C6D72u);
    // 32 hexadecimal digits and the terminator.
    char text[33];
    id.toString(text);
    EXPECT_STREQ(text, "F2AEE70D00DE4F4E4D766C74516C6D72");
#if COM_COMPATIBLE
    // In the COM layout the first word is stored low byte first and the second as two 16-bit
    // halves, each low byte first: 0xF2AEE70D becomes 0D E7 AE F2, and 0x00DE4F4E becomes DE 00 4E
    // 4F. The last eight bytes stay in reading order.
    const unsigned char expected[16] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                        0x4D, 0x76, 0x6C, 0x74, 0x51, 0x6C, 0x6D, 0x72};
#else
    // Without COM compatibility all four words are stored high byte first, in the order of the
    // text form above.
    const unsigned char expected[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                        0x4D, 0x76, 0x6C, 0x74, 0x51, 0x6C, 0x6D, 0x72};
#endif
    EXPECT_EQ(std::memcmp(PluginClassId(), expected, 16), 0);

    IPluginFactory* f = QuelmarPluginFactory();
    PClassInfo ci;
    ASSERT_EQ(f->getClassInfo(0, &ci), kResultOk);
    EXPECT_EQ(std::memcmp(ci.cid, expected, 16), 0);
    f->release();
}

TEST(Factory, CreatesTheOneClassWithEachOfItsInterfaces) {
    IPluginFactory* f = QuelmarPluginFactory();
    // createInstance takes its ids as char pointers, but they point to 16 raw bytes, not to
    // readable text.
    const char* cid = reinterpret_cast<const char*>(PluginClassId());
    for (const FUID* iid : {&Vst::IAudioProcessor::iid, &Vst::IComponent::iid, &Vst::IEditController::iid,
                            &FUnknown::iid}) {
        void* obj = nullptr;
        ASSERT_EQ(f->createInstance(cid, reinterpret_cast<const char*>(&iid->toTUID()[0]), &obj), kResultOk);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u);  // the host holds the only reference
    }
    TUID other = {};
    // A non-null start value shows that a refused request clears the output pointer instead of
    // leaving it untouched.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->createInstance(reinterpret_cast<const char*>(other),
                                reinterpret_cast<const char*>(&Vst::IComponent::iid.toTUID()[0]), &obj),
              kNoInterface);
    EXPECT_EQ(obj, nullptr);
    f->release();
}

}  // namespace
}  // namespace morvelt
