// Loading of the de-bleed model: where the blob is looked for, what is read,
// and the status text the status line shows in each case.

#include <unistd.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/bandgainio.h"
#include "framework/utf8_path.h"
#include "plugin/band_gain_model.h"
#include "plugin/model_resource_lookup.h"
#include "plugin/morvelt_defeedback.h"
#include "tools/bandgain/band_gain_blob_writer.h"

namespace morvelt {
namespace {

namespace fs = std::filesystem;
namespace bg = tools::bandgain;

// The tests compare whole status strings, so a change of version or wording in the plug-in has to
// be made here too. The two escapes are the UTF-8 bytes of a middle dot; the space after them ends
// the hex escape, which would otherwise swallow following hex digits.
const std::string kBase = "Quelmar 0.13.0 \xC2\xB7 bleed: band gains \xC2\xB7 0 samples latency";

std::string Missing(const std::string& reason) {
    return kBase + " \xC2\xB7 MODEL MISSING (band_gain_bin.bin, " + reason + "): passing through";
}
std::string Loaded(const std::string& label) { return kBase + " \xC2\xB7 model: band_gain_bin" + label; }

// Replaces a file that is already there, and an empty vector leaves an empty file. The stream
// closes on return, so the reader sees all the bytes.
void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A seeded blob, a copy with a damaged header, and a scratch bundle laid out
// as the module's: <tmp>/Quelmar.vst3/Contents/{x86_64-linux,Resources}.
class ModelLoading : public ::testing::Test {
protected:
    // Built once for the whole suite, from a fixed seed so that the bytes repeat. The gain floor
    // is set after the random fill, which gives SameAsBlob() a known value to look for. Tests must
    // change copies, never the shared blob.
    static void SetUpTestSuite() {
        auto w = std::make_unique<bg::Weights>();
        bg::FillRandom(*w, 7);
        w->gainFloorDb = -30.0f;
        blob_ = new std::vector<unsigned char>(bg::EncodeBlob(*w));
    }
    static void TearDownTestSuite() { delete blob_; }

    void SetUp() override {
        // Process id and test name keep tests running in parallel out of each other's folders; the
        // removal below clears what an earlier process with the same id may have left.
        root = fs::temp_directory_path() / ("quelmar-model-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "Quelmar.vst3/Contents/x86_64-linux");
        fs::create_directories(root / "Quelmar.vst3/Contents/Resources");
        // Only the path is set; no module file is created, so the lookup has to work from the text
        // of the path and the folders around it. Resources starts out empty, and each test adds
        // the files it needs.
        search.modulePath = (root / "Quelmar.vst3/Contents/x86_64-linux/Quelmar.so").string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path BundledFile() const { return root / "Quelmar.vst3/Contents/Resources/band_gain_bin.bin"; }
    // Patches the four version bytes that follow the first four bytes of the header, in a copy.
    // Version 2 is one the reader rejects.
    static std::vector<unsigned char> WithVersion(std::int32_t version) {
        auto b = *blob_;
        std::memcpy(b.data() + 4, &version, 4);
        return b;
    }
    // Keeps a pointer to the caller's bytes, not a copy: the vector must outlive every use of
    // `search`, so a temporary must not be passed.
    static EmbeddedResource Embed(const std::vector<unsigned char>& bytes) { return {bytes.data(), bytes.size()}; }

    // Compares the coefficients bit for bit with those after the blob's header. The gain floor is
    // not among them and is checked by its value.
    static bool SameAsBlob(const BandGainWeightSet& w) {
        return std::memcmp(&w, blob_->data() + dsp::bandgainio::kBlobHeaderSize,
                           BandGainWeightSet::kCoefficientCount * sizeof(float)) == 0 &&
               w.gainFloorDb == -30.0f;
    }

    static std::vector<unsigned char>* blob_;
    fs::path root;
    ModelSearch search;
};

std::vector<unsigned char>* ModelLoading::blob_ = nullptr;

TEST_F(ModelLoading, EmbeddedBlobIsReadAndNamedBinary) {
    search.embedded = Embed(*blob_);
    // The bundled file has an unsupported version, so reading it by mistake would change the
    // status and leave no weights.
    WriteBytes(BundledFile(), WithVersion(2));  // present, but the resource comes first
    const ModelLocation where = LocateBandGainModel(search);
    ASSERT_EQ(where.kind, ModelLocation::Kind::Embedded);
    const BandGainModel m = ReadBandGainModel(where);
    EXPECT_EQ(m.status, Loaded(" (binary)"));
    ASSERT_NE(m.weights, nullptr);
    EXPECT_TRUE(SameAsBlob(*m.weights));
}

TEST_F(ModelLoading, DamagedEmbeddedBlobLeavesNoModelAndSaysWhy) {
    auto nonFinite = *blob_;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Coefficient 1000 lies well past the start, so a check of the first values alone would miss
    // it.
    std::memcpy(nonFinite.data() + bg::CoefficientOffset(1000), &nan, 4);
    // A single missing byte leaves the last coefficient incomplete, which must refuse the whole
    // blob.
    const std::vector<unsigned char> truncated(blob_->begin(), blob_->end() - 1);
    const std::vector<unsigned char> sevenBytes(blob_->begin(), blob_->begin() + 7);
    const std::vector<unsigned char> eightBytes(blob_->begin(), blob_->begin() + 8);
    struct Case {
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {WithVersion(2), "unsupported blob version"},
        {truncated, "blob ended before all coefficients were read"},
        {nonFinite, "blob contains a non-finite coefficient"},
        {sevenBytes, "stream could not be read"},  // no pointer for a resource this small
        {eightBytes, "stream could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // `cases` outlives the loop, so the pointer stored here stays valid through the read.
        search.embedded = Embed(c.bytes);
        const ModelLocation where = LocateBandGainModel(search);
        // Damage does not change where the model is found: the location is still the embedded one,
        // and the fault appears only in the read.
        ASSERT_EQ(where.kind, ModelLocation::Kind::Embedded);
        const BandGainModel m = ReadBandGainModel(where);
        EXPECT_EQ(m.status, Missing(c.reason));
        EXPECT_EQ(m.weights, nullptr);
    }
}

TEST_F(ModelLoading, WithoutAResourceTheBundledFileIsRead) {
    WriteBytes(BundledFile(), *blob_);
    const ModelLocation where = LocateBandGainModel(search);
    ASSERT_EQ(where.kind, ModelLocation::Kind::File);
    EXPECT_EQ(fs::path(where.path), BundledFile());
    const BandGainModel m = ReadBandGainModel(where);
    EXPECT_EQ(m.status, Loaded(" (bundle)"));
    ASSERT_NE(m.weights, nullptr);
    EXPECT_TRUE(SameAsBlob(*m.weights));
}

TEST_F(ModelLoading, CorruptBundledFileIsNamedInTheStatus) {
    auto notABlob = *blob_;
    // Breaks the first byte of the header, so the data is refused as not being a blob at all,
    // before version or length matter.
    notABlob[0] = 'X';
    WriteBytes(BundledFile(), notABlob);
    BandGainModel m = ReadBandGainModel(LocateBandGainModel(search));
    EXPECT_EQ(m.status, Missing("not a band-gain weight blob"));
    EXPECT_EQ(m.weights, nullptr);

    // An empty file gives the same reason as a file that cannot be found.
    WriteBytes(BundledFile(), {});
    m = ReadBandGainModel(LocateBandGainModel(search));
    EXPECT_EQ(m.status, Missing("stream could not be read"));
}

TEST_F(ModelLoading, MissingEverywhereSaysTheStreamCouldNotBeRead) {
    // No resource, no bundled file, no development path.
    ModelLocation where = LocateBandGainModel(search);
    // The lookup itself reports no error; it returns NotFound with an empty path, and the read
    // turns that into the status text.
    ASSERT_EQ(where.kind, ModelLocation::Kind::NotFound);
    EXPECT_EQ(where.path, "");
    EXPECT_EQ(ReadBandGainModel(where).status, Missing("stream could not be read"));

    // A development path that does not exist reads the same.
    search.developmentPath = (root / "nowhere/band_gain_bin.bin").string();
    EXPECT_EQ(ReadBandGainModel(LocateBandGainModel(search)).status, Missing("stream could not be read"));

    // A folder of the model's name in the bundle is not a model file.
    fs::create_directories(BundledFile());
    // The development path still names the missing file from the step above, so neither the folder
    // nor that path may count as a find.
    EXPECT_EQ(LocateBandGainModel(search).kind, ModelLocation::Kind::NotFound);
}

TEST_F(ModelLoading, DevelopmentPathIsTheLastResortAndNamedSourceTree) {
    const fs::path dev = root / "models/band_gain_bin.bin";
    fs::create_directories(dev.parent_path());
    WriteBytes(dev, *blob_);
    // Nothing is embedded and Resources is empty, so the lookup gets as far as this path. The
    // label in the status tells which source was used.
    search.developmentPath = dev.string();
    const BandGainModel m = ReadBandGainModel(LocateBandGainModel(search));
    EXPECT_EQ(m.status, Loaded(" (source tree)"));
    EXPECT_NE(m.weights, nullptr);
}

TEST_F(ModelLoading, AFileInTheCurrentFolderIsNeverRead) {
    // A module outside any bundle, run from a folder holding a valid blob of
    // the model's name: the file must not be picked up.
    WriteBytes(root / "band_gain_bin.bin", *blob_);
    // The current folder belongs to the whole process, so it is put back right after the lookup,
    // before any check can fail and before TearDown() deletes the folder. A bare file name, left
    // when no bundle is found, would resolve to the blob here.
    const fs::path before = fs::current_path();
    fs::current_path(root);
    search.modulePath = (root / "Quelmar.so").string();
    const ModelLocation where = LocateBandGainModel(search);
    fs::current_path(before);
    EXPECT_EQ(where.kind, ModelLocation::Kind::NotFound);
    EXPECT_EQ(where.path, "");
}

// Works on path text alone; none of these files need exist. The module's file name and its
// platform folder are dropped, what remains must end in Contents, and Resources plus the model's
// name is added. A relative path or another layout gives an empty string, which keeps the lookup
// away from the current folder.
TEST(BundleResourcePath, OnlyAModuleInsideABundleHasOne) {
    struct Case {
        const char* module;
        const char* expected;
    };
    const Case cases[] = {
#if defined(_WIN32)
        {"C:\\Program Files\\Common Files\\VST3\\Quelmar.vst3\\Contents\\x86_64-win\\Quelmar.vst3",
         "C:\\Program Files\\Common Files\\VST3\\Quelmar.vst3\\Contents\\Resources\\band_gain_bin.bin"},
        // UTF-8 names outside the ANSI code page come back as they went in.
        {"D:\\Plug-ins \xc3\xa9t\xc3\xa9 \xe2\x99\xaa\\Quelmar.vst3\\Contents\\x86_64-win\\Quelmar.vst3",
         "D:\\Plug-ins \xc3\xa9t\xc3\xa9 \xe2\x99\xaa\\Quelmar.vst3\\Contents\\Resources\\band_gain_bin.bin"},
        {"C:/VST3/Quelmar.vst3/Contents/x86_64-win/Quelmar.vst3", "C:/VST3/Quelmar.vst3/Contents\\Resources\\band_gain_bin.bin"},
        {"\\Contents\\x86_64-win\\Quelmar.vst3", ""},  // no drive: relative to the current one, never
        {"Quelmar.vst3\\Contents\\x86_64-win\\Quelmar.vst3", ""},
        {"C:\\VST3\\Quelmar.vst3", ""},
        {"C:\\Quelmar.vst3\\x86_64-win\\Quelmar.vst3", ""},
#else
        {"/opt/vst3/Quelmar.vst3/Contents/x86_64-linux/Quelmar.so",
         "/opt/vst3/Quelmar.vst3/Contents/Resources/band_gain_bin.bin"},
        {"/Contents/x86_64-linux/Quelmar.so", "/Contents/Resources/band_gain_bin.bin"},
        {"Quelmar.vst3/Contents/x86_64-linux/Quelmar.so", ""},  // relative: never
        {"/usr/lib/Quelmar.so", ""},
        {"/opt/Quelmar.vst3/x86_64-linux/Quelmar.so", ""},
        {"/Quelmar.so", ""},
#endif
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(BundleResourcePath(c.module, kBandGainModelName), c.expected) << c.module;
}

TEST(ModuleFilePath, IsTheAbsolutePathOfTheRunningCode) {
    const std::string path = ModuleFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(fs::path(path).is_absolute());
    // Linked into this test executable.
#if defined(_WIN32)
    wchar_t self[32768];
    // The returned length, not a terminator, bounds the string built below.
    const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    ASSERT_GT(n, 0u);
    // The module path is UTF-8, which a plain fs::path on Windows would read in the ANSI code
    // page; hence the conversion. equivalent() compares the files themselves, so differences in
    // spelling don't matter.
    EXPECT_TRUE(fs::equivalent(fw::PathFromUtf8(path), fs::path(std::wstring(self, n))));
#else
    // This link leads to the running executable, and equivalent() follows it.
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
#endif
}

TEST(ModelStatus, AnInstanceReportsTheModelItsModuleHolds) {
    // Whether this build embedded a model depends on models/band_gain_bin.bin
    // being present; the status and the installed set must agree with it.
    const EmbeddedResource embedded = FindBinaryResource("BAND_GAIN_BIN.BIN");
    auto instance = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
    const MorveltDeFeedback& plugin = *instance;
    if (embedded.Present()) {
        auto expected = std::make_unique<BandGainWeightSet>();
        // Reads the same resource separately from the plug-in, so the status and weights expected
        // below don't come from the code being tested.
        const auto status = dsp::bandgainio::readMemory<1024, 128, 513, 128>(embedded.data, embedded.size, *expected);
        if (status == dsp::bandgainio::Status::Ok) {
            EXPECT_EQ(plugin.modelStatus, Loaded(" (binary)"));
            ASSERT_NE(plugin.bandGainWeights, nullptr);
            EXPECT_EQ(std::memcmp(plugin.bandGainWeights.get(), expected.get(), sizeof(BandGainWeightSet)), 0);
            // The reducer must use the very set the instance holds, not a second copy.
            EXPECT_EQ(plugin.chain.bleed.weights, plugin.bandGainWeights.get());
        } else {
            EXPECT_EQ(plugin.modelStatus, Missing(dsp::bandgainio::statusText(status)));
            EXPECT_EQ(plugin.bandGainWeights, nullptr);
        }
    } else {
        EXPECT_EQ(plugin.modelStatus, Missing("stream could not be read"));
        EXPECT_EQ(plugin.bandGainWeights, nullptr);
    }
    EXPECT_EQ(FindBinaryResource("band_gain_bin.bin").data, nullptr);  // resource names are upper case
}

TEST(ModelStatus, InstancesShareOneSetTheModuleKeeps) {
    auto a = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
    auto b = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
    // Without a model both pointers would be null and compare equal, proving nothing.
    if (a->bandGainWeights == nullptr) GTEST_SKIP() << "this build holds no usable model: " << a->modelStatus;
    EXPECT_EQ(b->bandGainWeights.get(), a->bandGainWeights.get());
    EXPECT_EQ(b->modelStatus, a->modelStatus);
    // Each instance's reducer points at the one set; its state is its own.
    EXPECT_EQ(b->chain.bleed.weights, a->bandGainWeights.get());
    EXPECT_NE(&b->chain.bleed, &a->chain.bleed);

    // Held by the module, not only by the instances: a later instance gets
    // the same set without reading it again (freeing it at unload is
    // ModuleBandGainModel.IsFreedWhenTheModuleIsUnloaded, tests/host).
    const std::weak_ptr<const BandGainWeightSet> seen = a->bandGainWeights;
    // The weak pointer doesn't keep the set alive. With both instances gone, an unexpired pointer
    // means that something else still owns the set.
    a.reset();
    b.reset();
    ASSERT_FALSE(seen.expired());
    auto c = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
    EXPECT_EQ(c->bandGainWeights, seen.lock());
}

TEST(ModelStatus, AdoptingAFailedModelDropsThePreviousSet) {
    auto instance = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
    MorveltDeFeedback& plugin = *instance;
    BandGainModel good;
    // Starts from a loaded set, so the checks after the failed model show that it was removed
    // rather than never there.
    good.weights = bg::MakeTransparentWeights();
    good.status = "loaded";
    plugin.AdoptBandGainModel(std::move(good));
    EXPECT_NE(plugin.bandGainWeights, nullptr);
    EXPECT_EQ(plugin.chain.bleed.weights, plugin.bandGainWeights.get());
    // A default location stands for a model found nowhere, so the read gives null weights and a
    // reason.
    plugin.AdoptBandGainModel(ReadBandGainModel(ModelLocation{}));
    EXPECT_EQ(plugin.bandGainWeights, nullptr);
    // The reducer has its own pointer to the set and must be cleared too; otherwise it would go on
    // using weights the plug-in has let go of.
    EXPECT_EQ(plugin.chain.bleed.weights, nullptr);
    EXPECT_EQ(plugin.modelStatus, Missing("stream could not be read"));
}

}  // namespace
}  // namespace morvelt
