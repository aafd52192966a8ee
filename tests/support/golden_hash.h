#pragma once

// Bit-exact fingerprints of rendered output for the golden suites: every
// value is hashed by its bytes (FNV-1a, 64 bit), so a change in the last bit
// of one sample or the sign of a zero shows. NaNs are the one exception: each
// is hashed as the same value, because the sign and payload that an operation
// on NaNs gives depend on the order in which the compiler placed its operands
// (the normal and the sanitizer build of unchanged code differ there), and no
// output the chain passes on can be a NaN. The inputs come from a small
// generator of our own, so they do not depend on the standard library's
// distributions.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

// The fingerprints are those of the Linux build: the FFT tables and the
// filter designs call the C library's sin, cos, exp and pow, which another C
// library (Windows' msvcrt) rounds differently in the last bit. There the
// fingerprint checks skip, and the render comparison between the two builds
// bounds the difference instead.
#if defined(_WIN32)
#define GOLDEN_FINGERPRINTS_OF_THIS_PLATFORM() \
    GTEST_SKIP() << "fingerprints are of the glibc build; compared by render tolerance instead"
#else
#define GOLDEN_FINGERPRINTS_OF_THIS_PLATFORM() static_cast<void>(0)
#endif

namespace golden {

class Hash {
public:
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            value_ ^= b[i];
            value_ *= 0x100000001b3ull;
        }
    }
    template <typename T>
    void Add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        if constexpr (std::is_floating_point_v<T>) {
            if (v != v) {
                const T canonical = std::numeric_limits<T>::quiet_NaN();
                Bytes(&canonical, sizeof(T));
                return;
            }
        }
        Bytes(&v, sizeof(T));
    }
    template <typename T>
    void Add(const T* v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) Add(v[i]);
    }
    std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

inline std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

// splitmix64: a fixed, portable sequence.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1), 24 random bits.
    float Uniform() { return static_cast<float>(static_cast<std::int32_t>(Next() >> 40) - (1 << 23)) * 0x1p-23f; }
    // 0 .. n-1.
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }

private:
    std::uint64_t state_;
};

}  // namespace golden
