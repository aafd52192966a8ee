#pragma once

// The neighbour powers of one bin of the howl detector, kept in ascending
// order so that the floor (their upper median) is read off directly, and moved
// from one bin to the next by taking out the two powers that leave the
// neighbourhood and putting in the two that enter it, instead of gathering
// and selecting all of them again for every bin.
//
// The median is a value, not a position: whichever of several equal powers
// ends up at the median index, the floor is the same, so this gives exactly
// the floor of a fresh selection. NaN sorts as +inf, as in the selection
// (feedback::SelectNth), so the order stays strict and a NaN neighbour reads
// as a high floor.
//
// Plain data of fixed size; no allocation. Every slot from Count() on holds
// +inf, so the vector path may read whole groups of four past the end.

#include <cmath>
#include <cstdint>
#include <limits>

namespace morvelt::dsp {

namespace floorwindow {
bool Avx2Available();
// Replace on sorted[0..count) (whose following four slots hold +inf) with
// both values already keyed; AVX2 only.
void ReplaceAvx2(double* sorted, std::uint64_t count, double out, double in);
}  // namespace floorwindow

class FeedbackFloorWindow {
public:
    static constexpr std::uint64_t kCapacity = 128;

    FeedbackFloorWindow() : useAvx2_(floorwindow::Avx2Available()) {
        for (double& v : sorted_) v = kEmpty;
    }

    // Holds values[0..count), count <= kCapacity.
    void Assign(const double* values, std::uint64_t count) {
        for (std::uint64_t i = 0; i < count_; ++i) sorted_[i] = kEmpty;
        count_ = 0;
        for (std::uint64_t i = 0; i < count; ++i) Insert(values[i]);
    }

    std::uint64_t Count() const { return count_; }

    // The element at index k (< Count()) in ascending order.
    double At(std::uint64_t k) const { return sorted_[k]; }

    void Insert(double v) {
        v = Key(v);
        std::uint64_t i = count_++;
        for (; i > 0 && sorted_[i - 1] > v; --i) sorted_[i] = sorted_[i - 1];
        sorted_[i] = v;
    }

    // Takes out one element equal to v, which must be held.
    void Remove(double v) {
        for (std::uint64_t i = Find(Key(v)) + 1; i < count_; ++i) sorted_[i - 1] = sorted_[i];
        sorted_[--count_] = kEmpty;
    }

    // Remove(out) then Insert(in), shifting only the elements between the two
    // places.
    void Replace(double out, double in) {
        out = Key(out);
        in = Key(in);
        if (useAvx2_) {
            floorwindow::ReplaceAvx2(sorted_, count_, out, in);
            return;
        }
        std::uint64_t i = Find(out);
        if (in > sorted_[i]) {
            for (; i + 1 < count_ && sorted_[i + 1] < in; ++i) sorted_[i] = sorted_[i + 1];
        } else {
            for (; i > 0 && sorted_[i - 1] > in; --i) sorted_[i] = sorted_[i - 1];
        }
        sorted_[i] = in;
    }

    // Whether Replace takes the AVX2 path (decided at construction).
    bool useAvx2_;

private:
    static constexpr double kEmpty = std::numeric_limits<double>::infinity();
    static double Key(double v) { return std::isnan(v) ? kEmpty : v; }

    // Index of the first element not below v (v is held, so it equals v).
    std::uint64_t Find(double v) const {
        std::uint64_t lo = 0, hi = count_;
        while (lo < hi) {
            const std::uint64_t mid = (lo + hi) / 2;
            if (sorted_[mid] < v)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    double sorted_[kCapacity + 4];
    std::uint64_t count_ = 0;
};

}  // namespace morvelt::dsp
