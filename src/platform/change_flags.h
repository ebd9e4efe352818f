#pragma once

// One change flag per item, raised from any thread without a lock, and a reader that visits only the
// raised ones: a second level of flags, one per word of the first, tells the reader which words to
// look at, so a visit over thousands of items that nothing changed costs a few summary words. The
// editor's follower reads the parameters' changes through it, and the framework's VST3 client its own
// (platform/word_flag_cache.h).
//
// `raise` is meant for a value published before its flag: a raise that finds its flag up already
// leaves it, since the visit that takes the flag reads the value after taking it and so sees this one
// too (every flag operation is sequentially consistent, as the framework's parameter values are). A
// flag raised while another thread is between raising a flag of the same word and its summary flag
// reaches the visit after that thread's summary flag, at worst one visit late.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qelm {

class change_flags {
    using word = std::uint32_t;
    static constexpr std::size_t bits_per_word = 32;

public:
    change_flags() = default;

    explicit change_flags(std::size_t items)
        : item_count(items), flag_words(words_for(items)), summary_words(words_for(flag_words)),
          flags(std::make_unique<std::atomic<word>[]>(flag_words)),
          summary(std::make_unique<std::atomic<word>[]>(summary_words))
    {
        clear();
    }

    std::size_t size() const noexcept { return item_count; }

    // Any thread; an index beyond the items is ignored.
    void raise(std::size_t index) noexcept
    {
        if (index < item_count)
            raise_flags<true>(index);
    }

    // Any thread, an index within the items: the flag and its word's summary flag each raised by a
    // read-modify-write, up already or not. For values published with weaker ordering than the flags
    // (the framework's VST3 client writes its values relaxed): only the raise's own write carries such a
    // value to the visit that takes the flag, and a raise that left a flag up could be overtaken by a
    // visit that takes it and reads the value before it lands.
    void raise_always(std::size_t index) noexcept { raise_flags<false>(index); }

    // One reader at a time: calls visit(index) for every raised flag, in ascending order, lowering it
    // before the call. A flag goes up before its summary flag, so a visit that takes the summary flag
    // finds the flag; one that takes the summary flag before the flag goes up leaves the flag for the
    // visit after the summary flag goes up again.
    template <class Visit>
    void take(Visit&& visit)
    {
        for (std::size_t s = 0; s < summary_words; ++s)
            for (auto marked = summary[s].exchange(0); marked != 0; marked &= marked - 1) {
                auto const w = s * bits_per_word + static_cast<std::size_t>(std::countr_zero(marked));
                for (auto raised = flags[w].exchange(0); raised != 0; raised &= raised - 1)
                    visit(w * bits_per_word + static_cast<std::size_t>(std::countr_zero(raised)));
            }
    }

    // Lowers every flag; while no other thread raises or takes.
    void clear() noexcept
    {
        for (std::size_t w = 0; w < flag_words; ++w)
            flags[w].store(0, std::memory_order_relaxed);
        for (std::size_t w = 0; w < summary_words; ++w)
            summary[w].store(0, std::memory_order_relaxed);
    }

private:
    static constexpr std::size_t words_for(std::size_t items) { return (items + bits_per_word - 1) / bits_per_word; }

    template <bool LeaveRaised>
    void raise_flags(std::size_t index) noexcept
    {
        auto const w = index / bits_per_word;
        auto const bit = word{1} << (index % bits_per_word);
        if (LeaveRaised && (flags[w].load() & bit) != 0)
            return;
        flags[w].fetch_or(bit);
        // For `raise`, a summary flag found up already stands for this word too: the visit that takes it
        // takes the word after it. Skipping its read-modify-write keeps the thousands of raises after a
        // visit to one locked operation per word.
        auto const mark = word{1} << (w % bits_per_word);
        auto& marks = summary[w / bits_per_word];
        if (!LeaveRaised || (marks.load() & mark) == 0)
            marks.fetch_or(mark);
    }

    std::size_t item_count = 0;
    std::size_t flag_words = 0;
    std::size_t summary_words = 0;
    std::unique_ptr<std::atomic<word>[]> flags;
    std::unique_ptr<std::atomic<word>[]> summary; // bit w % 32 of word w / 32: flags[w] may be non-zero
};

} // namespace qelm
