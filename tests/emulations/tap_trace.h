#pragma once

// A trace for the modulated reads: the tap and allpass slot of every read, in order. Give it to a reader
// (`make_tap_reader<Word>(..., recording_tap_trace{&entries})`) and compare the entries of one device
// sample with a program's list of taps.

#include "emulations/modulated_tap_read.h"

#include <cstdint>
#include <vector>

namespace qelm::sarvek {

struct recording_tap_trace {
    std::vector<tap_trace_entry>* entries = nullptr;
    std::uint64_t* slots_after = nullptr; // the allpass slot counter after the device sample's program

    void record(tap_trace_entry const& entry) const { entries->push_back(entry); }
    void sample_end(std::uint64_t slots) const
    {
        if (slots_after != nullptr)
            *slots_after = slots;
    }
};

inline bool operator==(tap_trace_entry const& a, tap_trace_entry const& b)
{
    return a.n == b.n && a.b == b.b && a.k == b.k && a.inverted == b.inverted && a.slot == b.slot;
}

} // namespace qelm::sarvek
