#pragma once

// The framework's VST3 client keeps one change flag per parameter and, after every block, walks all of
// them to tell the host which ones changed inside the plug-in: with 4,948 parameters that is 155 atomic
// exchanges and 4,948 bit tests a block, most blocks for nothing. This cache is the plug-in's two-level
// change flags (platform/change_flags.h), so that a walk exchanges only the five summary words and the
// words they mark. What a walk reports, and in which order, is what the framework's own cache reports;
// only the cost differs.
//
// It is the framework's `FlagCache<1>` itself (its callers name no other), specialised for the VST3
// client's translation unit only, which includes this header in place of the framework's
// juce_FlagCache.h (cmake/framework_patches/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp.diff).
// That header has no include guard: this one includes it, and is never included beside it.

#include "platform/change_flags.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <cstddef>
#include <cstdint>

// Configure checks that juce_FlagCache.h is the file this was written against (cmake/framework_files.cmake).
static_assert(JUCE_VERSION == 0x070005,
              "written against the interface of JUCE 7.0.5's FlagCache: check it before moving to another version");

namespace juce {

template <>
class FlagCache<1> {
    using FlagType = uint32_t;

public:
    FlagCache() = default;

    explicit FlagCache(std::size_t items) : flags(items) {}

    // Only the lowest bit of `bits` is an item's flag, as in the framework's cache. Every set is a
    // read-modify-write, as there: the client writes the value a flag stands for relaxed.
    void set(std::size_t index, FlagType bits)
    {
        if ((bits & 1u) == 0)
            return;
        jassert(index < flags.size());
        flags.raise_always(index);
    }

    // Calls `callback(index, 1)` for every item whose flag is set, in ascending order, and clears it.
    template <typename Callback>
    void ifSet(Callback&& callback)
    {
        flags.take([&](std::size_t index) { callback(index, FlagType{1}); });
    }

    void clear() { flags.clear(); }

private:
    qelm::change_flags flags;
};

} // namespace juce
