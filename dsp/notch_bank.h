#pragma once

#include "dsp/notch_bank_config.h"
#include "dsp/notch_filter.h"

#include <cstdint>

namespace morvelt::dsp {

// Four notch filters (RBJ peaking biquads with negative gain) on one channel.
// The owner only states a frequency and a depth per notch; the bank moves
// towards them without clicks: a notch fades in and out through its mix, its
// depth glides in limited steps, and a notch asked to move further than
// retuneRatio fades out, jumps and fades in again. Designs change only every
// updatePeriod samples.
//
// Plain data of fixed size, copied by value when channels are duplicated; no
// allocation, no lock.
class NotchBank {
public:
    static constexpr std::uint64_t kNotches = 4;

    NotchBank();

    // Takes a new configuration and resets.
    void Configure(const NotchBankConfig& c);
    // Every notch transparent, update counter 0; the configuration stays.
    void Reset();

    float ProcessSample(float x);
    void UpdateFilters();

    void SetTarget(std::uint64_t index, float frequencyHz, float depthDb);
    void ClearTarget(std::uint64_t index);

    float MaxDepthAt(float frequencyHz) const;
    float DepthStepAt(float frequencyHz) const;
    void DesignFilter(NotchFilter& filter) const;

    const NotchBankConfig& Config() const { return config; }
    const NotchFilter& Filter(std::uint64_t index) const { return filters[index]; }

    // True when both banks hold the same bit patterns in every field
    // (configuration, filters, counter). Compared field by field, since the
    // records have padding whose bytes mean nothing.
    bool StateEquals(const NotchBank& other) const;

private:
    NotchBankConfig config;
    NotchFilter filters[kNotches];
    std::uint64_t updateCounter;
};

}  // namespace morvelt::dsp
