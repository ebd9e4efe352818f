// The exact output of every TurboZerb engine, each algorithm in each number mode, through the whole
// slot (resampling to the clock, predelay, dynamics, engine, output filter): loud and quiet noise with
// silences in calls of 1, 7, 64 and 333 frames, and impulses, signed zeros, subnormals and a non-finite
// burst in calls of 128 and of drawn sizes, at the defaults, at both ends of every knob (the input
// driven into the bound and held far below it, the highest and the lowest clock) and with settings moved
// mid-stream. A change detector for rewrites of the block machinery and the engines that must keep
// every bit, beside the laws the other tests check.

#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

namespace p = qelm::parameters;

constexpr int turbozerb = 53;
using rig = distortion_rig::slot_rig<turbozerb>;
using change = output_hash::rig_change<rig>;

struct setting {
    float decay, character, mod, lf, hf, stereo, predelay_ms, dyn_threshold, dyn_speed, range_db, clock;
};

auto apply(setting s)
{
    return [=](rig& g) {
        auto& q = g.parameters;
        q.set<p::turbozerb_decay>(s.decay);
        q.set<p::turbozerb_character>(s.character);
        q.set<p::turbozerb_mod>(s.mod);
        q.set<p::turbozerb_lf>(s.lf);
        q.set<p::turbozerb_hf>(s.hf);
        q.set<p::turbozerb_stereo>(s.stereo);
        q.set<p::turbozerb_predelay>(s.predelay_ms);
        q.set<p::turbozerb_dyn_threshold>(s.dyn_threshold);
        q.set<p::turbozerb_dyn_speed>(s.dyn_speed);
        q.set<p::turbozerb_operating_range>(s.range_db);
        q.set<p::turbozerb_clock>(s.clock);
    };
}

auto engine_of(int algorithm, int mode)
{
    return [=](rig& g) {
        g.parameters.set<p::turbozerb_algorithm>(static_cast<float>(algorithm));
        g.parameters.set<p::turbozerb_mode>(static_cast<float>(mode));
    };
}

struct pinned {
    std::uint64_t runs;
    std::uint64_t edges;
};

pinned hashes_of(int algorithm, int mode)
{
    auto const engine = engine_of(algorithm, mode);
    // Full decay, character and modulation at the highest clock with the input driven into the bound and
    // gated hard, then the lowest clock; all knobs at their other ends with the input far below the bound
    // and a ducking follower, then every knob moved to the middle of its range.
    std::vector<change> const runs[] = {
        {{0, engine}},
        {{0, engine}, {0, apply({100.0f, 100.0f, 100.0f, 0.0f, 100.0f, -100.0f, 1000.0f, -60.0f, 100.0f, -36.0f, 8.0f})},
         {9000, apply({100.0f, 100.0f, 100.0f, 0.0f, 100.0f, -100.0f, 1000.0f, -60.0f, 100.0f, -36.0f, 0.0f})}},
        {{0, engine}, {0, apply({0.0f, 0.0f, 0.0f, 100.0f, 0.0f, 37.0f, 3.3f, -24.0f, -100.0f, 36.0f, 2.0f})},
         {7000, apply({73.5f, 41.0f, 22.0f, 55.0f, 35.0f, 100.0f, 0.0f, -6.0f, 60.0f, 0.0f, 5.0f})}},
    };
    auto const loud = output_hash::stereo_gapped_noise(12000, 1.0f, 31);
    auto const quiet = output_hash::stereo_gapped_noise(12000, 0.002f, 37);
    return {output_hash::hash_runs<turbozerb>(runs, {&loud, &quiet}), output_hash::hash_edge_runs<turbozerb>(runs)};
}

// By algorithm: "16-bit fixed", "16-bit float", "32-bit float".
constexpr std::array<std::array<pinned, 3>, 18> expected{{
    {{{0xa8261b42afbf5ad6ull, 0x6cb0c70cec864b28ull}, {0xa391400acc3e01ebull, 0xb99d1b9d0611a979ull}, {0x32700c9bc0c50f17ull, 0x4b264e9e0db15183ull}}},
    {{{0xdb7bfab2de2cb708ull, 0x4fd1629b878e9c14ull}, {0x2f374b581f203325ull, 0x42f1b737980a0b68ull}, {0x1961ae2c7561c665ull, 0xedb9ba283553a6e6ull}}},
    {{{0x5167a5c8e365af69ull, 0x5a6ff3a24449b1fdull}, {0x84884cd01c590e3cull, 0xb2ea33f9f70baef9ull}, {0xa5aad5f95b67baa7ull, 0x8bf2cb558437ba00ull}}},
    {{{0xc8d1a497a1eeff3dull, 0x51d36a34bd46897full}, {0x6ac6580062414edull, 0x79a3481db3e76bf9ull}, {0x1c1d19052db56c2full, 0x627bca7a1cdfc291ull}}},
    {{{0x270704786659fa7aull, 0x6f050c88c36ea071ull}, {0xf3696abf5ef6431dull, 0x89974d788f19087ull}, {0x3e431a81647044f9ull, 0x9265f0d9884eb04ull}}},
    {{{0x383e93e177556501ull, 0x7dc1302aeaf3c183ull}, {0xb47d7f0e31b8b5c1ull, 0x2365b5871e6824caull}, {0x37c183ee03446a6ull, 0xc3cee2e7a8b6e762ull}}},
    {{{0x722350bad74d969ull, 0x5025e0593369b717ull}, {0x6fecf4b67b2fb752ull, 0xad8a3f80f53269a4ull}, {0xc9fddba917b1bee0ull, 0x7c1590bf75639cc9ull}}},
    {{{0xf70377c3f4f56b34ull, 0xa8706816d68a2238ull}, {0xc0f54f78b76c4d2dull, 0xcc65b55aa7ea9f03ull}, {0xf09879e07d4bfbaeull, 0xf5992ace5372072dull}}},
    {{{0x40ffcdc1090b84fdull, 0x51444655784308a8ull}, {0xff0e367fb556b72dull, 0x4844c53cfe0e818bull}, {0x684099007d87d195ull, 0x8c6584077830e0b0ull}}},
    {{{0xc00b7071b42536eaull, 0xc0c8931b0b402b84ull}, {0x58e409927816811full, 0xbc240c4d87f18d07ull}, {0x984343e0c8904bf6ull, 0x353f82b8d5daa708ull}}},
    {{{0xdaf870fe20781c0bull, 0xdbc849aae714cddeull}, {0x59854f744676b77cull, 0x2ea6847fca2321ebull}, {0x17a88acb8ad9c8dull, 0xa521bbff9b2031a4ull}}},
    {{{0x31b74928701ce696ull, 0x9ce5bd7ce503a45full}, {0x625bddc9964b2a0ull, 0x4db3754f5233fd4cull}, {0x296e7ddb2b3eaf13ull, 0xe19bd15494eb8c9eull}}},
    {{{0x4c4987e04124cfe9ull, 0xbdce052878022970ull}, {0x7d4b1994849cf3f7ull, 0x59884f474b13dc76ull}, {0xb243750628bb4ae8ull, 0xc22ef288c8df65bfull}}},
    {{{0x39808622b701b539ull, 0x141426f930ec9b0aull}, {0x8d02f4ed5579457full, 0x8c4be999b2116c45ull}, {0xb63926ec1a6578c3ull, 0xaa3bcef2d15601f2ull}}},
    {{{0x75706a497f610fe8ull, 0x1e7b3c4f09e2aa05ull}, {0x5eee19e0d1b7ccd1ull, 0xded80ae1b3a9397dull}, {0x5566a95ee986b1bull, 0x5e395bf0083da028ull}}},
    {{{0xa8c74163270aaa53ull, 0xdc59a4d920a66f3dull}, {0x92d28dcd8c28de68ull, 0x8bbeda087307460dull}, {0x29dda7acb705c9b6ull, 0xc1c0406d67e7c609ull}}},
    {{{0xfa784117a69d1952ull, 0x4be50dc4054a9b84ull}, {0xac2eb84f4b12971dull, 0x6ea4bfe915fc60d3ull}, {0x4ef64976c3b1b256ull, 0x8521d49704248e22ull}}},
    {{{0xb0c0671b6e3cbe19ull, 0x9eed7b741ee69022ull}, {0x3f4221b938beec85ull, 0x834d94efccb63c3eull}, {0x1854f22f475801a9ull, 0xe086bea8a0a4a0ccull}}},
}};

class turbozerb_pinned_output : public testing::TestWithParam<int> {};

TEST_P(turbozerb_pinned_output, output_bits_are_pinned_in_every_mode)
{
    int const algorithm = GetParam();
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << ", mode " << mode);
        pinned const got = hashes_of(algorithm, mode);
        pinned const& want = expected[static_cast<std::size_t>(algorithm)][static_cast<std::size_t>(mode)];
        EXPECT_EQ(got.runs, want.runs) << "0x" << std::hex << got.runs;
        EXPECT_EQ(got.edges, want.edges) << "0x" << std::hex << got.edges;
    }
}

INSTANTIATE_TEST_SUITE_P(every_algorithm, turbozerb_pinned_output, testing::Range(0, 18));

} // namespace
