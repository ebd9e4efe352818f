#pragma once

// The framework's VST3 client keeps one change flag per parameter and, after every block, walks all of
// them to tell the host which ones changed inside the plug-in: with 4,948 parameters that is 155 atomic
// exchanges and 4,948 bit tests a block, most blocks for nothing. This cache of one flag per item keeps
// a second level of flags, one per word of the first, so that a walk exchanges only the five summary
// words and the words they mark. What a walk reports, and in which order, is what the framework's own
// cache reports; only the cost differs.
//
// It is the framework's `FlagCache<1>` itself (its callers name no other), specialised for the VST3
// client's translation unit only, which sees it through framework_overrides/ (see src/CMakeLists.txt).

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// Configure checks that juce_FlagCache.h is the file this was written against (cmake/framework_files.cmake).
static_assert(JUCE_VERSION == 0x070005,
              "written against the interface of JUCE 7.0.5's FlagCache: check it before moving to another version");

namespace juce {

template <>
class FlagCache<1> {
    using FlagType = uint32_t;
    static constexpr std::size_t bits_per_word = 32;

public:
    FlagCache() = default;

    explicit FlagCache(std::size_t items) : flags(words_for(items)), marks(words_for(flags.size())) { clear(); }

    // Only the lowest bit of `bits` is an item's flag, as in the framework's cache.
    void set(std::size_t index, FlagType bits)
    {
        if ((bits & 1u) == 0)
            return;
        auto const word = index / bits_per_word;
        jassert(word < flags.size());
        // The flag before the mark: a walk that sees the mark sees the flag. One that takes the mark
        // before the flag is set leaves the flag for the walk after the mark is set again.
        flags[word].fetch_or(FlagType{1} << (index % bits_per_word), std::memory_order_acq_rel);
        marks[word / bits_per_word].fetch_or(FlagType{1} << (word % bits_per_word), std::memory_order_acq_rel);
    }

    // Calls `callback(index, 1)` for every item whose flag is set, in ascending order, and clears it.
    template <typename Callback>
    void ifSet(Callback&& callback)
    {
        for (std::size_t m = 0; m < marks.size(); ++m) {
            for (auto marked = marks[m].exchange(0, std::memory_order_acq_rel); marked != 0; marked &= marked - 1) {
                auto const word = m * bits_per_word + static_cast<std::size_t>(std::countr_zero(marked));
                for (auto set = flags[word].exchange(0, std::memory_order_acq_rel); set != 0; set &= set - 1)
                    callback(word * bits_per_word + static_cast<std::size_t>(std::countr_zero(set)), FlagType{1});
            }
        }
    }

    void clear()
    {
        for (auto& word : flags)
            word.store(0, std::memory_order_relaxed);
        for (auto& word : marks)
            word.store(0, std::memory_order_relaxed);
    }

private:
    static constexpr std::size_t words_for(std::size_t items) { return (items + bits_per_word - 1) / bits_per_word; }

    std::vector<std::atomic<FlagType>> flags;
    std::vector<std::atomic<FlagType>> marks; // bit w % 32 of word w / 32: flags[w] may be non-zero
};

} // namespace juce
