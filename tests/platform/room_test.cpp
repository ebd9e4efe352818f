#include "platform/room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using qelm::room_block;
using qelm::room_lane;
using qelm::room_schedule;
namespace room_worker = qelm::room_worker;

// Waits (as a test may, never the audio thread) until `done` holds or ten seconds have passed. The
// asker does nothing meanwhile: the worker is woken only where the asker's own calls wake it.
bool wait_for(std::function<bool()> const& done)
{
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool all_zero(room_block const& block)
{
    return std::all_of(block.data, block.data + block.bytes, [](std::byte b) { return b == std::byte{0}; });
}

// A lane the worker serves while the test runs.
struct served_lane {
    served_lane() { room_worker::join(lane); }
    ~served_lane()
    {
        room_worker::leave(lane);
        lane.empty();
    }
    served_lane(served_lane const&) = delete;
    served_lane& operator=(served_lane const&) = delete;

    room_lane lane;
};

// More than any system here has, so that the worker's request fails as it would out of memory.
constexpr std::size_t beyond_memory = std::size_t{1} << 39;

TEST(room, a_block_is_zeroed_even_where_the_heap_hands_out_memory_used_before)
{
    // Blocks below warm memory's pooled size come from the plain heap, which hands a freed block out
    // again: written full, given back and asked again, its bytes must all read zero.
    for (std::size_t const bytes : {std::size_t{4096}, std::size_t{60 * 1024}, std::size_t{3 << 20}}) {
        SCOPED_TRACE(bytes);
        for (int round = 0; round < 4; ++round) {
            auto const block = qelm::make_room_block(bytes);
            ASSERT_TRUE(block);
            ASSERT_EQ(block.bytes, bytes);
            EXPECT_TRUE(all_zero(block));
            std::memset(block.data, 0xA5, block.bytes);
            qelm::give_room_block(block);
        }
    }
    EXPECT_FALSE(qelm::make_room_block(0));
}

TEST(room, a_lane_hands_over_the_block_of_its_latest_request_zeroed_and_keeps_nothing_else)
{
    served_lane served;
    auto& lane = served.lane;

    // The size asked, zeroed; served once taken.
    lane.ask(100000);
    ASSERT_TRUE(wait_for([&] { return lane.ready(); }));
    EXPECT_EQ(lane.bytes_held(), 100000u);
    auto const first = lane.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.bytes, 100000u);
    EXPECT_TRUE(all_zero(first));
    EXPECT_EQ(lane.asked(), 0u);
    EXPECT_FALSE(lane.take()) << "a request is served once";
    std::memset(first.data, 0x5A, first.bytes);
    EXPECT_TRUE(lane.hand_back(first));
    ASSERT_TRUE(wait_for([&] { return lane.bytes_held() == 0; })) << "the block handed back stays";

    // A request replaced before it is taken: only the latest one's block is handed over, and the one
    // made for the first goes back.
    lane.ask(50000);
    ASSERT_TRUE(wait_for([&] { return lane.made(); }));
    lane.ask(70000);
    // The worker may have made the new block already; whatever it has made, a take hands over no
    // block of the replaced request.
    auto second = lane.take();
    if (!second) {
        ASSERT_TRUE(wait_for([&] { return lane.ready(); }));
        second = lane.take();
    }
    ASSERT_TRUE(second);
    EXPECT_EQ(second.bytes, 70000u);
    EXPECT_TRUE(all_zero(second));
    lane.hand_back(second);
    ASSERT_TRUE(wait_for([&] { return lane.bytes_held() == 0; }));

    // Asking the size in force again changes nothing.
    lane.ask(30000);
    ASSERT_TRUE(wait_for([&] { return lane.ready(); }));
    lane.ask(30000);
    EXPECT_TRUE(lane.ready());

    // Withdrawn, made or not: nothing is taken and nothing stays.
    lane.withdraw();
    EXPECT_EQ(lane.asked(), 0u);
    EXPECT_FALSE(lane.take());
    ASSERT_TRUE(wait_for([&] { return lane.bytes_held() == 0; })) << "a withdrawn request's block stays";
    lane.ask(40000);
    lane.withdraw();
    ASSERT_TRUE(wait_for([&] { return lane.bytes_held() == 0; }));
    EXPECT_FALSE(lane.take());
}

TEST(room, a_request_the_system_refuses_is_made_when_asked_again)
{
    // The test serves the lane itself, as the worker would, so that each step is seen before the next.
    room_lane lane;
    lane.ask(beyond_memory);
    lane.serve();
    EXPECT_TRUE(lane.refused());
    EXPECT_FALSE(lane.made());
    EXPECT_FALSE(lane.take());
    // Asked again at the same size, it is tried again (and refused again).
    lane.ask(beyond_memory);
    EXPECT_FALSE(lane.refused()) << "asked again, it waits for the worker once more";
    lane.serve();
    EXPECT_TRUE(lane.refused());
    // A size the system has is made.
    lane.ask(20000);
    EXPECT_FALSE(lane.refused());
    lane.serve();
    ASSERT_TRUE(lane.ready());
    EXPECT_TRUE(lane.hand_back(lane.take()));
    lane.serve();
    EXPECT_EQ(lane.bytes_held(), 0u);
}

TEST(room, a_block_made_for_a_request_no_longer_in_force_goes_back_without_its_asker)
{
    // After it withdraws or replaces a request the asker may run no block for a long while (a host that
    // stops calling, or bypasses the plug-in): the worker gives back the block made for the old request
    // itself, here one that the asker could not have handed back, the blocks it handed back before
    // filling the lane's slots. Positive control: the block of a request that stands stays. The test
    // serves the lane itself, as the worker would, so that each step is seen before the next.
    for (bool const replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "withdrawn");
        room_lane lane;
        lane.ask(100000);
        lane.serve();
        ASSERT_TRUE(lane.made());
        std::size_t handed_back = 0;
        for (auto block = qelm::make_room_block(1000); lane.hand_back(block); block = qelm::make_room_block(1000))
            handed_back += block.bytes;
        EXPECT_EQ(lane.bytes_held(), 100000u + handed_back);
        lane.serve();
        EXPECT_EQ(lane.bytes_held(), 100000u) << "the block of the request in force went back";
        EXPECT_TRUE(lane.made());

        for (auto block = qelm::make_room_block(1000); lane.hand_back(block); block = qelm::make_room_block(1000)) {
        }
        if (replaced)
            lane.ask(70000);
        else
            lane.withdraw();
        lane.serve();
        EXPECT_EQ(lane.bytes_held(), replaced ? 70000u : 0u);
        EXPECT_EQ(lane.made(), replaced);
        if (replaced) {
            auto const block = lane.take();
            EXPECT_EQ(block.bytes, 70000u);
            EXPECT_TRUE(lane.hand_back(block));
            lane.serve();
            EXPECT_EQ(lane.bytes_held(), 0u);
        }
    }
}

// Blocks of `frames` at `rate`, as the audio thread runs them: whether what the lanes asked came into
// force in each.
struct clocked {
    room_schedule schedule;
    served_lane a;
    served_lane b;
    served_lane c;

    explicit clocked(double rate)
    {
        schedule.add(a.lane);
        schedule.add(b.lane);
        schedule.add(c.lane);
        schedule.prepare(rate);
    }
    bool block(std::uint32_t frames, bool offline = false)
    {
        bool const in_force = schedule.begin_block(offline);
        schedule.advance(frames);
        return in_force;
    }
};

TEST(room, what_one_block_asks_comes_into_force_together_a_lead_after_that_block)
{
    // The lead is 20 ms and 2 ms per MiB the block asks, in frames of the rate: nothing is taken before
    // it has passed, however soon the worker has made the blocks, and both lanes' blocks come in one
    // block.
    EXPECT_EQ(clocked(48000.0).schedule.lead_frames(0), 960u);
    EXPECT_EQ(clocked(48000.0).schedule.lead_frames(std::size_t{1} << 20), 1056u);
    EXPECT_EQ(clocked(192000.0).schedule.lead_frames(std::size_t{10} << 20), 7680u);

    clocked c(48000.0);
    c.block(256); // frame 0
    c.a.lane.ask(300000);
    c.b.lane.ask(4000);
    auto const due = c.schedule.due();
    EXPECT_EQ(due, 256u + c.schedule.lead_frames(304000));
    ASSERT_TRUE(wait_for([&] { return c.a.lane.made() && c.b.lane.made(); }));
    while (c.schedule.now() < due) {
        EXPECT_FALSE(c.block(256)) << "in force at frame " << c.schedule.now();
        EXPECT_FALSE(c.a.lane.ready());
        EXPECT_FALSE(c.b.lane.take());
    }
    EXPECT_TRUE(c.block(256));
    auto const taken_a = c.a.lane.take();
    auto const taken_b = c.b.lane.take();
    EXPECT_EQ(taken_a.bytes, 300000u);
    EXPECT_EQ(taken_b.bytes, 4000u);
    c.a.lane.hand_back(taken_a);
    c.b.lane.hand_back(taken_b);
    EXPECT_FALSE(c.schedule.pending());
}

TEST(room, a_later_request_never_moves_the_frame_of_one_asked_before_it)
{
    // A render at 48 kHz in blocks of 256, the lanes asking (or, for 0 bytes, withdrawing) in the
    // blocks given, after the block's start, and taking what came into force at its end, as the audio
    // thread does. Each request comes in the first block a lead after its own block, for what that
    // block asks in the end; a later one in another lane leaves it there. One that replaces a request
    // still waiting (also withdrawn and asked again in one block) keeps that request's frame, and what
    // its block asks, before it or after it, comes in with it; a block that replaces requests of two
    // groups brings both in with the earlier. A request withdrawn in one block and asked in a later
    // one, or asked anew in the block its first came into force in, has a lead of its own.
    constexpr std::uint32_t frames = 256;
    constexpr std::size_t mib = std::size_t{1} << 20;
    room_schedule law;
    law.prepare(48000.0);
    // The first block a lead after block `asked` for `bytes`.
    auto const lead_after = [&](int asked, std::size_t bytes) {
        return (asked * frames + law.lead_frames(bytes) + frames - 1) / frames;
    };
    ASSERT_EQ(lead_after(1, 300000), 5u) << "the last case asks in the block its first request came in";
    struct step {
        int block;
        std::size_t lane; // 0, 1, 2: a, b, c
        std::size_t bytes; // 0: withdrawn
    };
    struct comes {
        std::uint64_t block; // 0: never
        std::size_t bytes;
    };
    struct schedule_case {
        char const* what;
        std::vector<step> steps;
        std::array<comes, 3> expected;
    };
    schedule_case const cases[] = {
        {"a small request in another lane later",
         {{1, 0, 8 * mib}, {3, 1, 4000}},
         {{{lead_after(1, 8 * mib), 8 * mib}, {lead_after(3, 4000), 4000}, {}}}},
        {"a large request in another lane later",
         {{1, 0, 4000}, {3, 1, 8 * mib}},
         {{{lead_after(1, 4000), 4000}, {lead_after(3, 8 * mib), 8 * mib}, {}}}},
        {"a request replaced and another lane asked with it",
         {{1, 0, 300000}, {1, 1, 200000}, {3, 1, 600000}, {3, 2, mib}},
         {{{lead_after(1, 500000), 300000}, {lead_after(1, 500000), 600000}, {lead_after(1, 500000), mib}}}},
        {"a request asked before one that replaces in its block",
         {{1, 0, 8 * mib}, {3, 2, 4000}, {3, 0, 9 * mib}},
         {{{lead_after(1, 8 * mib), 9 * mib}, {}, {lead_after(1, 8 * mib), 4000}}}},
        {"withdrawn and asked again in one block",
         {{1, 0, 300000}, {2, 0, 0}, {2, 0, 400000}},
         {{{lead_after(1, 300000), 400000}, {}, {}}}},
        {"requests of two groups replaced in one block",
         {{1, 0, 4 * mib}, {2, 1, 100000}, {3, 0, 5 * mib}, {3, 1, 200000}},
         {{{lead_after(2, 100000), 5 * mib}, {lead_after(2, 100000), 200000}, {}}}},
        {"withdrawn in the block it was asked in",
         {{1, 0, 8 * mib}, {1, 1, 4000}, {1, 0, 0}},
         {{{}, {lead_after(1, 4000), 4000}, {}}}},
        {"withdrawn in one block, asked in a later one",
         {{1, 0, 300000}, {2, 0, 0}, {3, 0, 500000}},
         {{{lead_after(3, 500000), 500000}, {}, {}}}},
        {"asked anew in the block its first came into force in",
         {{1, 0, 300000}, {5, 0, 600000}},
         {{{lead_after(5, 600000), 600000}, {}, {}}}},
    };
    for (auto const& r : cases) {
        SCOPED_TRACE(r.what);
        clocked c(48000.0);
        room_lane* const lanes[] = {&c.a.lane, &c.b.lane, &c.c.lane};
        std::array<comes, 3> came{};
        for (int block = 0; block < 60; ++block) {
            c.schedule.begin_block(true);
            for (auto const& s : r.steps)
                if (s.block == block && s.bytes == 0)
                    lanes[s.lane]->withdraw();
                else if (s.block == block)
                    lanes[s.lane]->ask(s.bytes);
            for (std::size_t k = 0; k < 3; ++k) {
                if (lanes[k]->ready()) {
                    auto const taken = lanes[k]->take();
                    came[k] = {static_cast<std::uint64_t>(block), taken.bytes};
                    lanes[k]->hand_back(taken);
                }
            }
            c.schedule.advance(frames);
        }
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(came[k].block, r.expected[k].block) << "lane " << k;
            EXPECT_EQ(came[k].bytes, r.expected[k].bytes) << "lane " << k;
        }
    }
}

TEST(room, at_its_frame_a_render_waits_for_the_room_and_playback_takes_it_when_it_comes)
{
    // Real time: the room the worker has not made by its frame comes into force in the first block that
    // finds it made. A render: the block at that frame waits for it. One that cannot be made (the
    // system refuses it) is asked again, and neither waits for it for ever.
    {
        clocked c(1000.0);
        c.a.lane.ask(beyond_memory);
        ASSERT_TRUE(wait_for([&] { return c.a.lane.refused(); }));
        while (c.schedule.now() < c.schedule.due())
            c.block(10);
        EXPECT_FALSE(c.block(10)) << "playing, nothing is made";
        EXPECT_FALSE(c.block(10, true)) << "rendering, the refusal ends the wait";
        // Replaced by a size the system has.
        c.a.lane.ask(1 << 20);
        while (c.schedule.now() < c.schedule.due())
            EXPECT_FALSE(c.block(10));
        ASSERT_TRUE(wait_for([&] { return c.a.lane.made(); }));
        EXPECT_TRUE(c.block(10));
        c.a.lane.hand_back(c.a.lane.take());
    }
    {
        // Rendering, the frame comes long before the worker could have made 64 MiB: the block waits.
        clocked c(48000.0);
        c.a.lane.ask(std::size_t{64} << 20);
        while (c.schedule.now() < c.schedule.due())
            EXPECT_FALSE(c.block(256, true));
        EXPECT_TRUE(c.block(256, true));
        EXPECT_TRUE(c.a.lane.ready());
        auto const block = c.a.lane.take();
        EXPECT_EQ(block.bytes, std::size_t{64} << 20);
        c.a.lane.hand_back(block);
    }
}

} // namespace
