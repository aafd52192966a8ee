// Real-time proof from the host's side: after set-up, process() neither
// allocates nor takes a lock, in either precision, at any block size, with
// automation, both bypasses, bad samples and empty blocks.
//
// This executable replaces the allocator (malloc and friends, operator new
// and delete) and the pthread lock entry points, and exports them (it is
// linked with -rdynamic), so the calls of the dlopen-ed module resolve to
// these definitions. The counters only count on a thread that armed them,
// so the plug-in's own background threads and the test framework do not
// disturb the count. Under AddressSanitizer the sanitizer's allocation hooks
// stand in for the replaced allocator.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>

#include <random>
#include <thread>

#include "editor_input.h"
#include "editor_window.h"
#include "host_fixture.h"
#include "plugin_readouts.h"
#include "run_loop.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUELMAR_RT_SANITIZER_HOOKS 1
#endif

namespace rtcount {
thread_local bool armed = false;
std::atomic<long> allocations{0};
std::atomic<long> frees{0};
std::atomic<long> locks{0};

inline void Allocation() {
  if (armed) allocations.fetch_add(1, std::memory_order_relaxed);
}
inline void Free() {
  if (armed) frees.fetch_add(1, std::memory_order_relaxed);
}
inline void Lock() {
  if (armed) locks.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace rtcount

#if defined(QUELMAR_RT_SANITIZER_HOOKS)
// The sanitizer runtime calls these (weak in the runtime, defined here) on
// every allocation and release, operator new included.
extern "C" {
void __sanitizer_malloc_hook(const volatile void*, size_t) { rtcount::Allocation(); }
void __sanitizer_free_hook(const volatile void*) { rtcount::Free(); }
}
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  rtcount::Allocation();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  rtcount::Allocation();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  rtcount::Allocation();
  return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
  rtcount::Allocation();
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
  rtcount::Allocation();
  return __libc_memalign(alignment, n);
}
void* valloc(size_t n) {
  rtcount::Allocation();
  return __libc_valloc(n);
}
void* pvalloc(size_t n) {
  rtcount::Allocation();
  return __libc_pvalloc(n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  rtcount::Allocation();
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) {
  if (p) rtcount::Free();
  __libc_free(p);
}
}

namespace {
void* NewBytes(std::size_t n) {
  rtcount::Allocation();
  if (void* p = __libc_malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* NewAligned(std::size_t n, std::align_val_t a) {
  rtcount::Allocation();
  if (void* p = __libc_memalign(static_cast<std::size_t>(a), n ? n : 1)) return p;
  throw std::bad_alloc();
}
void DeleteBytes(void* p) noexcept {
  if (p) rtcount::Free();
  __libc_free(p);
}
}  // namespace

void* operator new(std::size_t n) { return NewBytes(n); }
void* operator new[](std::size_t n) { return NewBytes(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  rtcount::Allocation();
  return __libc_malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  rtcount::Allocation();
  return __libc_malloc(n ? n : 1);
}
void* operator new(std::size_t n, std::align_val_t a) { return NewAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return NewAligned(n, a); }
void operator delete(void* p) noexcept { DeleteBytes(p); }
void operator delete[](void* p) noexcept { DeleteBytes(p); }
void operator delete(void* p, std::size_t) noexcept { DeleteBytes(p); }
void operator delete[](void* p, std::size_t) noexcept { DeleteBytes(p); }
void operator delete(void* p, std::align_val_t) noexcept { DeleteBytes(p); }
void operator delete[](void* p, std::align_val_t) noexcept { DeleteBytes(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { DeleteBytes(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { DeleteBytes(p); }
#endif

// Lock entry points: counted, then passed on to the C library's own.
namespace {
template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
using MutexFn = int (*)(pthread_mutex_t*);
using RwFn = int (*)(pthread_rwlock_t*);
MutexFn realMutexLock = Next<MutexFn>("pthread_mutex_lock");
MutexFn realMutexTryLock = Next<MutexFn>("pthread_mutex_trylock");
RwFn realReadLock = Next<RwFn>("pthread_rwlock_rdlock");
RwFn realWriteLock = Next<RwFn>("pthread_rwlock_wrlock");
}  // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m) {
  rtcount::Lock();
  if (!realMutexLock) realMutexLock = Next<MutexFn>("pthread_mutex_lock");
  return realMutexLock(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  rtcount::Lock();
  if (!realMutexTryLock) realMutexTryLock = Next<MutexFn>("pthread_mutex_trylock");
  return realMutexTryLock(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  rtcount::Lock();
  if (!realReadLock) realReadLock = Next<RwFn>("pthread_rwlock_rdlock");
  return realReadLock(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  rtcount::Lock();
  if (!realWriteLock) realWriteLock = Next<RwFn>("pthread_rwlock_wrlock");
  return realWriteLock(l);
}
}

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;

struct Counts {
  long allocations = 0;
  long frees = 0;
  long locks = 0;
};

// Counts what the calling thread does inside `f`.
template <class F>
Counts Measure(F&& f) {
  const long a0 = rtcount::allocations.load();
  const long f0 = rtcount::frees.load();
  const long l0 = rtcount::locks.load();
  rtcount::armed = true;
  f();
  rtcount::armed = false;
  return {rtcount::allocations.load() - a0, rtcount::frees.load() - f0, rtcount::locks.load() - l0};
}

std::string ProbePath() {
  // Built next to this test executable.
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "libhost_rt_probe.so").string();
}

TEST(ModuleRealTime, TheCountersSeeADlopenedModule) {
  void* probe = dlopen(ProbePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(probe, nullptr) << dlerror();
  auto allocate = reinterpret_cast<void (*)()>(dlsym(probe, "rt_probe_allocate"));
  auto lock = reinterpret_cast<void (*)()>(dlsym(probe, "rt_probe_lock"));
  ASSERT_TRUE(allocate && lock);
  const Counts a = Measure(allocate);
  EXPECT_GE(a.allocations, 2) << "new[] and malloc in the module went unseen";
  EXPECT_GE(a.frees, 2);
  const Counts l = Measure(lock);
  EXPECT_GE(l.locks, 1) << "a std::mutex in the module went unseen";
  // Nothing is counted on a thread that did not arm the counters.
  EXPECT_EQ(Measure([] {}).allocations, 0);
  dlclose(probe);
}

// One block's worth of host changes: a rotating set of parameters, the soft
// bypass and the host bypass switched now and then, out-of-range values.
void FillChanges(Host& host, testhost::ParameterChanges& changes, long block, int frames) {
  const int last = std::max(0, frames - 1);
  auto plain = [&](Vst::ParamID id, double v, int offset) {
    changes.Add(id, offset, host->PlainToNormalized(id, v));
  };
  const double phase = static_cast<double>(block % 40) / 40.0;
  plain(kInput, -12 + 30 * phase, 0);
  plain(kOutput, 6 - 20 * phase, last);
  changes.Add(kHighPass, 0, phase);
  changes.Add(kHighPass, last / 2, 1 - phase);
  changes.Add(kLowPass, last, phase);
  changes.Add(static_cast<Vst::ParamID>(block % kPluginParameterCount), 0,
              static_cast<double>(block % 7) / 6.0);
  if (block % 13 == 0) {
    changes.Add(kHighPassSlope, 0, static_cast<double>(block % 6) / 5.0);
    changes.Add(kLowPassSlope, 0, static_cast<double>((block + 3) % 6) / 5.0);
  }
  if (block % 50 == 0) changes.Add(kSoftBypass, 0, (block / 50) % 2 ? 1.0 : 0.0);
  if (block % 170 == 0) changes.Add(kHostBypass, 0, (block / 170) % 2 ? 1.0 : 0.0);
  if (block % 31 == 0) changes.Add(kAir, 0, 2.0);  // out of range
  if (block % 37 == 0) changes.Add(9999, 0, 0.5);  // unknown
}

Counts RunBlocks(Precision p, int channels, long blocks, bool toggleProcessing) {
  constexpr int kMax = 1024;
  Host host;
  EXPECT_TRUE(host);
  if (!host || !host.Start(48000, kMax, p, channels)) return {-1, -1, -1};
  ProcessDriver driver(*host, channels, kMax, p, 48000);
  // Two seconds of signal, used round and round; a few bad samples in it.
  AudioBuffer in = VoiceLike(static_cast<std::size_t>(channels), 96000, 48000, 4);
  in.channels[0][5000] = kNaN;
  in.channels[0][20000] = kInf;
  in.channels[0][40000] = 1e30;
  AudioBuffer out(static_cast<std::size_t>(channels), 96000 + kMax, 48000);
  BlockSizes sizes = BlockSizes::Random(kMax, 77);
  std::vector<const double*> inPtr(static_cast<std::size_t>(channels));
  std::vector<double*> outPtr(static_cast<std::size_t>(channels));

  Counts total;
  std::size_t at = 0;
  for (long b = 0; b < blocks; ++b) {
    const int frames = b % 97 == 5 ? 0 : sizes.Next();
    if (at + static_cast<std::size_t>(frames) > in.Frames()) at = 0;
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c) {
      inPtr[c] = in.channels[c].data() + at;
      outPtr[c] = out.channels[c].data() + at;
    }
    FillChanges(host, driver.Changes(), b, frames);
    const bool toggle = toggleProcessing && b % 23 == 11;
    const Counts c = Measure([&] {
      if (toggle) {
        host->Processor()->setProcessing(false);
        host->Processor()->setProcessing(true);
      }
      driver.ProcessBlock(inPtr.data(), outPtr.data(), frames);
    });
    total.allocations += c.allocations;
    total.frees += c.frees;
    total.locks += c.locks;
    at += static_cast<std::size_t>(frames);
  }
  return total;
}

class RealTimeAt : public ::testing::TestWithParam<std::tuple<Precision, int>> {};

TEST_P(RealTimeAt, ProcessNeitherAllocatesNorLocks) {
  const auto [precision, channels] = GetParam();
  const Counts c = RunBlocks(precision, channels, 4000, false);
  EXPECT_EQ(c.allocations, 0);
  EXPECT_EQ(c.frees, 0);
  EXPECT_EQ(c.locks, 0);
}

TEST_P(RealTimeAt, SwitchingProcessingOffAndOnAllocatesNothing) {
  const auto [precision, channels] = GetParam();
  const Counts c = RunBlocks(precision, channels, 1000, true);
  EXPECT_EQ(c.allocations, 0);
  EXPECT_EQ(c.frees, 0);
  EXPECT_EQ(c.locks, 0);
}

// Every stage of the chain kept running: in every block every automatable
// parameter is sent, the stage amounts in the upper halves of their ranges,
// the rest anywhere (the filters on but clear of the howl, no bypass), on a
// voice with a howl building on it. The readouts, polled between blocks,
// show that the stages were at work.
Counts RunEveryStage(Precision p, int channels, long blocks, testhost::ReadoutTrack& seen) {
  constexpr int kMax = 512;
  Host host;
  EXPECT_TRUE(host);
  if (!host || !host.Start(48000, kMax, p, channels)) return {-1, -1, -1};
  ProcessDriver driver(*host, channels, kMax, p, 48000);
  AudioBuffer in = VoiceLike(static_cast<std::size_t>(channels), 96000, 48000, 6);
  for (auto& ch : in.channels)
    for (std::size_t i = 14400; i < ch.size(); ++i) ch[i] += 0.5 * std::sin(2 * M_PI * 2000 * static_cast<double>(i) / 48000);
  AudioBuffer out(static_cast<std::size_t>(channels), 96000 + kMax, 48000);
  BlockSizes sizes = BlockSizes::Random(kMax, 91);
  std::vector<const double*> inPtr(static_cast<std::size_t>(channels));
  std::vector<double*> outPtr(static_cast<std::size_t>(channels));
  std::mt19937 rng(13);
  std::uniform_real_distribution<double> unit(0.0, 1.0);

  Counts total;
  std::size_t at = 0;
  for (long b = 0; b < blocks; ++b) {
    const int frames = sizes.Next();
    if (at + static_cast<std::size_t>(frames) > in.Frames()) at = 14400;  // round again, howl included
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c) {
      inPtr[c] = in.channels[c].data() + at;
      outPtr[c] = out.channels[c].data() + at;
    }
    for (int id = 0; id < kPluginParameterCount; ++id) {
      double v = unit(rng);
      switch (id) {
        case kFeedbackReduction: case kAir: case kRideStrength: v = 0.5 + 0.5 * v; break;
        // light: a trained de-bleed model rightly removes a steady tone as bleed, and the howl must survive
        case kBleedReduction: v = 0.05 + 0.1 * v; break;
        case kSaturation: case kTopSaturation: v = 0.02 + 0.08 * v; break;  // light: the howl stays a pure tone
        case kSaturationDrive: case kTopSaturationDrive: v *= 0.3; break;
        case kInput: case kOutput: v = 0.49 + 0.02 * v; break;
        case kHighPass: v *= 0.3; break;
        case kLowPass: v = 0.8 + 0.2 * v; break;
        case kHighPassOn: case kLowPassOn: v = 1.0; break;
        case kSoftBypass: v = 0.0; break;
        case kVoiceFloor: v = host->PlainToNormalized(kVoiceFloor, -80 + 20 * v); break;
        case kSpare: continue;
        default: break;
      }
      driver.Changes().Add(static_cast<Vst::ParamID>(id), 0, v);
    }
    const Counts c = Measure([&] { driver.ProcessBlock(inPtr.data(), outPtr.data(), frames); });
    total.allocations += c.allocations;
    total.frees += c.frees;
    total.locks += c.locks;
    if (auto r = testhost::QueryReadouts(*host)) seen.Add(*r);
    at += static_cast<std::size_t>(frames);
  }
  return total;
}

TEST_P(RealTimeAt, EveryStageActiveWithEveryParameterAutomatedEachBlock) {
  const auto [precision, channels] = GetParam();
  testhost::ReadoutTrack seen;
  const Counts c = RunEveryStage(precision, channels, 1500, seen);
  EXPECT_EQ(c.allocations, 0);
  EXPECT_EQ(c.frees, 0);
  EXPECT_EQ(c.locks, 0);
  EXPECT_GT(seen.MostNotches(), 0);
  EXPECT_GT(seen.HighestRideDb() - seen.LowestRideDb(), 0.5);
}

INSTANTIATE_TEST_SUITE_P(PrecisionsAndChannels, RealTimeAt,
                         ::testing::Combine(::testing::Values(Precision::Float32, Precision::Float64),
                                            ::testing::Values(1, 2)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Precision::Float32 ? "f32" : "f64") +
                                  (std::get<1>(info.param) == 1 ? "_mono" : "_stereo");
                         });

// The editor open in a real window under Xvfb while the audio thread
// processes: the UI thread draws, runs the idle ticks that drain the meter
// queues, takes edits from clicks and follows host resizes, and none of it
// makes the audio thread allocate or lock. Skipped where no X server can be
// started.
TEST(ModuleRealTime, AnOpenEditorLeavesTheAudioThreadFreeOfAllocationsAndLocks) {
  if (!TestDisplay()) GTEST_SKIP() << "no X server could be started (Xvfb)";
  constexpr int kBlock = 256;
  Host host;
  ASSERT_TRUE(host);
  ASSERT_TRUE(host.Start(48000, kBlock, Precision::Float32, 2));
  testhost::PollRunLoop loop;
  testhost::EditorWindow window(host->Controller(), loop);
  std::string error;
  ASSERT_TRUE(window.Open(&error)) << error;
  EditorInput input;
  ASSERT_TRUE(input.Ok());

  ProcessDriver driver(*host, 2, kBlock, Precision::Float32, 48000);
  const AudioBuffer in = VoiceLike(2, 48000, 48000, 5);
  AudioBuffer out(2, 48000, 48000);
  std::atomic<bool> stop{false};
  Counts total;
  long blocks = 0;
  std::thread audio([&] {
    std::size_t at = 0;
    const double* inPtr[2];
    double* outPtr[2];
    while (!stop.load()) {
      if (at + kBlock > in.Frames()) at = 0;
      for (std::size_t c = 0; c < 2; ++c) {
        inPtr[c] = in.channels[c].data() + at;
        outPtr[c] = out.channels[c].data() + at;
      }
      const Counts c = Measure([&] { driver.ProcessBlock(inPtr, outPtr, kBlock); });
      total.allocations += c.allocations;
      total.frees += c.frees;
      total.locks += c.locks;
      ++blocks;
      at += kBlock;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  loop.RunFor(300);
  input.Click(window, 473, 59);  // "Soft Bypass" on, then off again
  loop.RunFor(200);
  input.Click(window, 473, 59);
  loop.RunFor(200);
  window.ProposeSize(1084, 952);
  loop.RunFor(300);
  input.Click(window, 48, 432);  // "High-Pass On"
  loop.RunFor(300);
  stop.store(true);
  audio.join();
  window.Close();

  EXPECT_GT(blocks, 100);
  EXPECT_EQ(total.allocations, 0);
  EXPECT_EQ(total.frees, 0);
  EXPECT_EQ(total.locks, 0);
  int ends = 0;
  for (const testhost::EditEvent& e : host.Handler().Events()) ends += e.kind == testhost::EditEvent::Kind::End;
  EXPECT_EQ(ends, 3) << "the clicks did not all reach the host";
}

}  // namespace
}  // namespace morvelt::hosttest
