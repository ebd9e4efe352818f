/*
 * Constant tables that tell the conformance checks which departures from the strict rules to
 * accept, and which extra settings to play. A check takes an effect's menu number, looks for it in
 * the table for the property under test, and relaxes that one property if a row matches; the other
 * properties stay under test. The mixer's table is keyed by a condition in the block instead of an
 * effect. The last table works the other way round: its rows add cases rather than excuse them.
 * There is no mutable state and no order of calls, and being inline constexpr, the tables are one
 * object each however many tests include them.
 */
#pragma once

// What the conformance checks allow, row by row, each with its reason. Nothing else is allowed: an
// effect type that is not listed must be silent for silent input, must give the same output after a
// state round trip, and must not touch the heap while its parameters are handed over or while it runs.

#include <array>
#include <string_view>
#include <utility>

namespace conformance {

// Heap use the mixer itself is allowed on the audio thread. The processor-level checks exempt a block
// only when the condition holds in that block, and count on in every other block.
enum class mixer_allowance { host_block_grew, delay_memory_grew, effect_created, bypass_history_grew };

// Ties one condition in the mixer to the text that explains it. A row carries no limit on bytes or
// on the number of allocations, so it says when heap use is accepted and not how much. A bound on
// size needs a test of its own, as effect_memory_heap_test.cpp has for the block that creates an
// effect: there the largest single allocation has to stay below 256 * 1024 bytes.
struct mixer_allocation_row {
    // The key of the row. The check has to establish for itself that the condition holds in the
    // block it is counting; the row only names it. Taking host_block_grew as an example: after
    // preparation for 128 samples, a first block of 512 is exempt, a second block of 512 counts
    // again, and a later block of 1024 is exempt once more, because it is again larger than any
    // before it.
    mixer_allowance allowance;
    // A short name for output meant for people. It is a view of a string literal, which lives as
    // long as the program, so nothing owns or frees it; the same holds for the other texts in
    // these tables.
    std::string_view label;
    // Says what makes the allocation unavoidable in that block and why it does not recur in the
    // blocks after it. The longer texts are adjacent literals that the compiler joins without
    // adding anything, so each piece has to keep its trailing space: "the mixing buffer " followed
    // by "once" would otherwise read as one word.
    std::string_view reason;
};

// One row for each enumerator of mixer_allowance, in the same order. The compiler does not tie the
// two together: a new enumerator without a row still builds. The count does matter: a fifth row
// under a count of 4 fails to compile, while a count of 5 over four rows adds a value-initialised
// row, which is host_block_grew again (the enumerator with value 0) with empty texts. The doubled
// braces are the std::array and the plain array inside it.
inline constexpr std::array<mixer_allocation_row, 4> mixer_allocation_allowed = {{
    {mixer_allowance::host_block_grew, "host block grew",
     "a host block larger than any before it (the announced maximum included) regrows the mixing buffer "
     "once; later blocks of that size reuse it"},
    {mixer_allowance::delay_memory_grew, "alignment memory grew",
     "a routing rebuild whose alignment lines need more than the memory reserved in prepareToPlay grows "
     "that memory"},
    {mixer_allowance::effect_created, "effect created",
     "a channel whose effect type changed destroys the old effect and creates and resets the new one in "
     "that block; effects size their buffers in reset"},
    {mixer_allowance::bypass_history_grew, "bypass history grew",
     "a total latency longer than the bypass history reserved in prepareToPlay (the latency then and 0.5 s) "
     "grows that history once, so that the host's bypass stays in time; the linear-phase crossover's long "
     "splits reach far beyond it"},
}};

// Parameter changes after which an effect may use the heap on the audio thread, while the change is
// handed over and for `settle_seconds` of processing after it. The same window follows every reset
// (creation and prepareToPlay), since a reset returns these settings to their defaults and the next
// hand-over applies them again.
struct allocating_change_row {
    // The effect's number in the menu, the same value the tests write to the fx_type parameter and
    // use as an index into fx_menu_names: 44 is ":Filter Crossover Lin" and 52 is ":Modulation:
    // Qelm Mod". It is a plain int, so if the menu is renumbered the rows still compile and
    // quietly excuse a different effect. The type fields of the other tables follow the same
    // numbering.
    int type;
    // Names of parameter families, without a channel: a family such as redidede_clock has a slot
    // for each channel, and the name covers them all. A row with fewer names leaves the rest
    // value-initialised; the fullest rows, 54 to 56, use four of the five places. Code that walks
    // the array has to skip the empty views rather than look them up. The names are text, so the
    // compiler does not notice a misspelt or renamed family.
    std::array<std::string_view, 5> families; // empty entries unused
    // Length of the window in seconds of processed audio, not of wall-clock time, so the number of
    // blocks it spans grows with the host rate. Zero still covers the hand-over itself and nothing
    // after it. The value has to hold at the slowest rate: for type 48 the start delay of 4096
    // frames lasts 0.5 s at 8000 Hz but 4096 / 1234 = 3.3 s at 1234 Hz, hence 4.0. Allocations of
    // any other origin are excused inside the window too, so a longer value than needed makes the
    // heap check weaker.
    double settle_seconds;
    // Names the step that allocates and, where settle_seconds is not zero, accounts for its
    // length, so the two have to change together. For types 54 to 56 the 0.15 s fade comes first
    // and the preparation follows it: at 48 kHz the fade is 7200 samples and the window of 0.25 s
    // is 12000, which leaves 4800 samples for the block that takes the change over.
    std::string_view reason;
};

// Each type has one row holding all of its families, so a search can stop at the first match. What
// is left out counts as much as what is listed: types 54 to 56 do not name their algorithm or
// input level, because these only clear the unit, whereas type 53 names its algorithm, because
// that can move the internal clock. A row is a permission and not a claim that the heap is used:
// emulation_heap_test.cpp demands no heap use at all from 54 to 56 for the changes it walks
// through at 44.1, 48 and 96 kHz.
inline constexpr std::array<allocating_change_row, 8> allocating_changes = {{
    {44, {"lin_iir_crossv_band1_quality", "lin_iir_crossv_band2_quality", "lin_iir_crossv_band3_quality"}, 0.0,
     "a quality that needs a longer block lays the crossover's buffer out again, growing it"},
    {48, {"rubberband_semitones", "rubberband_detune"}, 4.0,
     "a new pitch scale makes the stretcher lay out its windows and buffers again, and its resampler "
     "builds the filter for the new ratio when it next writes a chunk, up to a start delay later: half a "
     "window over the pitch scale, 4096 frames three octaves down at 8000 Hz, the rate the stretcher "
     "also runs at below it (over 3 s at 1234 Hz)"},
    {49, {"soundtouch_semitones", "soundtouch_detune", "soundtouch_mode"}, 1.0,
     "a new pitch or anti-alias mode makes the library design its anti-alias filter again (also while "
     "the filter is off), and its stage buffers grow to the new rate's needs over the sequences of the "
     "following second"},
    {52, {"mod_oversampling"}, 0.0,
     "a new amount resets the effect at the raised rate, and its delay lines grow with the rate"},
    {53, {"turbozerb_clock", "turbozerb_algorithm"}, 0.0,
     "a new clock choice, or a new algorithm whose clock table gives another rate, moves the internal "
     "clock: the resampler is reset (sizing its buffers anew) and a faster clock outgrows the memory arena"},
    {54, {"redidede_modtype", "redidede_clock", "redidede_mode", "redidede_aa"}, 0.25,
     "the unit prepares anew once its 0.15 s fade-out has ended, and preparing may grow its memory"},
    {55, {"redidede2_modtype", "redidede2_clock", "redidede2_mode", "redidede2_aa"}, 0.25,
     "the unit prepares anew once its 0.15 s fade-out has ended, and preparing may grow its memory"},
    {56, {"revorur_modtype", "revorur_clock", "revorur_mode", "revorur_aa"}, 0.25,
     "the unit prepares anew once its 0.15 s fade-out has ended, and preparing may grow its memory"},
}};

// Effects that may put out sound while their input is silent: the silence checks skip them.
struct generator_row {
    // The whole type is exempt, since the row has no field for a mode. Type 22 makes its noise in
    // its Analog mode and types 54 to 56 dither in two of their nine modes, yet the silence checks
    // skip these types in their other modes as well.
    int type;
    // Says where the sound comes from and, where it is known, when and how loud. One step of 16
    // bits is 1 / 32768 of full scale, 20 * log10(1 / 32768) = -90.3 dBFS, so the dithered modes
    // of types 54 to 56 are very quiet but not zero, and a check for exact silence would fail on
    // them.
    std::string_view reason;
};

// Making sound from silence and being unrepeatable are separate properties, and a type may have
// either one alone. Types 2, 7, 20, 22 and 40 have both and also stand in random_outputs. Types 54
// to 56 are listed here only: their output after a state round trip is still compared, so their
// dither has to come out the same in both runs. A new effect with random noise therefore needs a
// row in both tables.
inline constexpr std::array<generator_row, 8> generators = {{
    {2, "adds hiss drawn from the module-wide random source"},
    {7, "adds low-passed noise at its noise floor"},
    {20, "adds independent low-level noise to both outputs"},
    {22, "its Analog mode adds low-level noise and band dither"},
    {40, "adds dither, to silence too while blanking is off"},
    {54, "its dithered modes (\"16bit A/D Dt\", \"Float 16b A/D Dt\") quantise silence to +-1 step of 16 bits"},
    {55, "its dithered modes (\"16bit A/D Dt\", \"Float 16b A/D Dt\") quantise silence to +-1 step of 16 bits"},
    {56, "its dithered modes (\"16bit A/D Dt\", \"Float 16b A/D Dt\") quantise silence to +-1 step of 16 bits"},
}};

// Effects whose output is not a function of input and parameters alone: after a state round trip only
// their parameters are compared.
struct random_output_row {
    // A row lifts the comparison of the sound and nothing else: the parameters of the type still
    // have to survive the round trip. It gives no leave to sound on silent input either; types 5,
    // 18, 29, 32, 33 and 34 are absent from generators and so remain under the silence checks.
    int type;
    // Names the source of the randomness, which shows why a second run cannot be made to match. A
    // source shared by the whole module moves on with every draw by anyone, so the result depends
    // on what else has run. A sequence of its own that is seeded differently for every instance
    // differs between the effect before the round trip and the one after it. For types 5 and 34
    // the draw in reset is enough, even if nothing is drawn while audio runs.
    std::string_view reason;
};

// The rows are not sorted by type (33 stands after 40), so a lookup has to go through them one by
// one; a binary search could miss a row. Types 32 and 33 are here for the modulation noise inside
// their reverbs: their output varies from run to run, but they add nothing to silence, which is
// why they are not generators.
inline constexpr std::array<random_output_row, 11> random_outputs = {{
    {2, "hiss and clock jitter come from the module-wide random source"},
    {5, "its reset draws from the module-wide random source"},
    {7, "its noise comes from the module-wide random source"},
    {18, "offsets each block by a random amount from the module-wide random source"},
    {20, "its noise comes from the module-wide random source"},
    {22, "its jitter and dither come from a per-thread generator seeded at random"},
    {29, "resynthesises with phases from the module-wide random source"},
    {32, "the tank's modulation noise comes from a rand() sequence of its own, seeded differently for every instance"},
    {34, "its reset seeds its noise generators from the C library's rand()"},
    {40, "its dither comes from a rand() sequence of its own, seeded differently for every instance"},
    {33, "the late core's modulation noise comes from a rand() sequence of its own, seeded differently for every "
         "instance"},
}};

// Effects whose tail at default parameters outlasts the standard 30 s wait for silence after the
// noise: the tail check waits `tail_seconds` for them instead.
struct long_tail_row {
    // A longer wait is needed for the default parameters of this type. It is not an exemption: the
    // output still has to fall silent, only later than for the types without a row, and what the
    // effect reports as its tail is a separate matter that short_tails deals with.
    int type;
    // Replaces the standard 30 s and is not added to it. It is audio time after the noise ends, so
    // it costs the test rate * tail_seconds samples of processing: 50 s at 48 kHz are 2,400,000
    // samples. Keep it above the decay time the reason states, with some margin; for type 38 that
    // is 50 s against about 40 s.
    double tail_seconds;
    // Shows the decay the waiting time rests on, so that it can be worked out again if the effect
    // changes. For type 38 a pass keeps 0.9 * 0.6 = 0.54 of the level, which is -5.35 dB; one pass
    // every 1.75 s makes 3.06 dB/s. The standard 30 s would see a fall of only about 92 dB, short
    // of the 100 dB to be reached, while 50 s gives about 153 dB.
    std::string_view reason;
};

// Only the slowest decay needs a place here. If the riser's feedback, its diffuser gain or its
// loop time is changed, the figures in the row change with it: with 0.9 * 0.7 = 0.63 per pass the
// fall would be about 2.3 dB/s, and 100 dB would take about 44 s instead of 33 s at the loop's
// rate.
inline constexpr std::array<long_tail_row, 1> long_tails = {{
    {38, 50.0,
     "its riser loop sends each pass back through the all-pass diffusers at 0.9 x 60 % every 1.75 s, a "
     "fall of about 3 dB/s that reaches -100 dBFS about 40 s after full-scale noise"},
}};

// Effects whose reported tail is still shorter than what they put out after the noise: their bounds are
// yet to be derived from the parts that ring. The tail check notes the shortfall instead of failing it.
struct short_tail_row {
    // For a type listed here the comparison between the reported tail and the measured one still
    // runs, but a shortfall is only noted. The fault it tolerates is in one direction: the report
    // is too short. A type without a row fails the check in that case.
    int type;
    // Tells two situations apart. Types 22, 39, 40 and 41 report no tail at all although they ring
    // on, for about 0.1 s in the case of 22 and about a second for the others. Types 24, 25 and 32
    // do report a tail, but the bound leaves out the part named here. The text thus says what has
    // to enter the bound before the row can go.
    std::string_view reason;
};

// A row stands for a bound that is still open, so it goes once the effect reports a tail that
// covers what it puts out; from then on the check fails on any new shortfall. For type 32 the open
// point is the "Tank" algorithm, which the defaults do not play, since they use the "Simple" core.
// It is reached through the first row of set_cases, which holds df_plate_algorithm at 2.
inline constexpr std::array<short_tail_row, 7> short_tails = {{
    {22, "reported as tail-free, yet its filters ring on for about 0.1 s"},
    {24, "the DC trackers and smoothing around the section are not yet in its bound"},
    {25, "the DC blocker and the feedback shelves are not yet in its bound"},
    {32, "the \"Tank\" algorithm decays more slowly than the set time; its margin is not yet measured"},
    {39, "reported as tail-free, yet it sounds for about a second after the noise"},
    {40, "reported as tail-free, yet it sounds for about a second after the noise"},
    {41, "reported as tail-free, yet it sounds for about a second after the noise"},
}};

// Effect-level cases that hold some families at one value while the others are automated, so that each
// engine of an effect that holds several is reached, and the settings that wake a part of an effect that
// the defaults leave idle are played: random automation alone lands on a given algorithm and mode
// rarely, and the tail check plays the defaults only. Each row adds two cases of the effect's matrix
// and a tail check.
struct set_case_row {
    // Not a unique key: types 53 to 56 have many rows each, and every row is a case of its own, so
    // code has to go through the whole table and not stop at the first match. The other tables
    // still apply to the type while its case runs; a case of type 54, for instance, is still
    // exempt from the silence checks. The table is a plain array whose size follows from its rows,
    // so adding one needs no count to be changed.
    int type;
    // An unused pair is an empty name with the value 0, and 0 is also a real choice, as in
    // {"turbozerb_mode", 0} for "16-bit fixed"; so the name decides whether a pair counts, never
    // the value. Where a row holds a mode of types 54 to 56, 0 to 3 are the integer modes and 4 to
    // 8 the float ones. A held modulation type is 8 times the interpolation kind (Allp 0, Spline
    // 1, Lerp 2, Zohl 3) plus the Mod number less one: 27 = 3 * 8 + 3 is "Zohl/Mod4".
    std::array<std::pair<std::string_view, int>, 4> held; // family and plain value (a choice's index); unused ones empty
    // Written by hand beside the values, with nothing to keep the two in step, so change them
    // together. Program numbers need care: types 54 and 56 count from one in the label and from
    // zero in the value ("14. ECHO SHORT FLAT" is 13), while in type 55 both are the same ("50.
    // Triggered Flange" is 50). A label may recur under another type, as "Pass-trough, 13bit A/D"
    // does under 54, 55 and 56, so a unique case name needs the type as well. The text that may
    // follow the label in a row is the idle floor's reason.
    std::string_view label;
    // Why the case's tail settles on a low idle floor instead of falling silent; empty when it falls
    // silent.
    std::string_view idle_floor = {};
};

// Why some "16-bit fixed" loops never fall silent once excited.
inline constexpr std::string_view fixed_idle_floor =
    "its exact q27 arithmetic floors every product toward minus infinity, so small negative values in its "
    "feedback loops (and its input high-pass state) never die out: once excited it keeps an idle floor "
    "some 80 dB below full scale; silence into a fresh engine stays exactly silent";

// Why some MV1 programs on the 16-bit engine keep one step of output once excited.
inline constexpr std::string_view unit_allpass_idle_floor =
    "its default \"Allp\" reads floor their allpass sum, so a slot can hold -1 over silent memory and its "
    "16-bit loops can keep an idle pattern of one step (about -90 dBFS) after some inputs; silence into a "
    "fresh unit stays exactly silent";

// "Ambience" in "32-bit float" is the default engine, which the type's own cases reach. The plate's
// default is its "Simple" core; Qelm Reverb's defaults leave its spread combs without feedback and its
// late lanes on the "Random" glide.
inline constexpr set_case_row set_cases[] = {
    {32, {{{"df_plate_algorithm", 2}, {}}}, "Tank"},
    {50, {{{"reverb_mod_mode", 3}, {"reverb_mod_spread", 100}}}, "Chorus3, spread 100"},
    {53, {{{"turbozerb_algorithm", 0}, {"turbozerb_mode", 0}}}, "Ambience, 16-bit fixed"},
    {53, {{{"turbozerb_algorithm", 0}, {"turbozerb_mode", 1}}}, "Ambience, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 1}, {"turbozerb_mode", 0}}}, "Room, 16-bit fixed", fixed_idle_floor},
    {53, {{{"turbozerb_algorithm", 1}, {"turbozerb_mode", 1}}}, "Room, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 1}, {"turbozerb_mode", 2}}}, "Room, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 2}, {"turbozerb_mode", 0}}}, "Hall, 16-bit fixed", fixed_idle_floor},
    {53, {{{"turbozerb_algorithm", 2}, {"turbozerb_mode", 1}}}, "Hall, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 2}, {"turbozerb_mode", 2}}}, "Hall, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 3}, {"turbozerb_mode", 0}}}, "Comb Hall, 16-bit fixed", fixed_idle_floor},
    {53, {{{"turbozerb_algorithm", 3}, {"turbozerb_mode", 1}}}, "Comb Hall, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 3}, {"turbozerb_mode", 2}}}, "Comb Hall, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 4}, {"turbozerb_mode", 0}}}, "Comb Arena, 16-bit fixed", fixed_idle_floor},
    {53, {{{"turbozerb_algorithm", 4}, {"turbozerb_mode", 1}}}, "Comb Arena, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 4}, {"turbozerb_mode", 2}}}, "Comb Arena, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 5}, {"turbozerb_mode", 0}}}, "Echo Verb, 16-bit fixed", fixed_idle_floor},
    {53, {{{"turbozerb_algorithm", 5}, {"turbozerb_mode", 1}}}, "Echo Verb, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 5}, {"turbozerb_mode", 2}}}, "Echo Verb, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 6}, {"turbozerb_mode", 0}}}, "Ping Pong, 16-bit fixed", fixed_idle_floor},
    {53, {{{"turbozerb_algorithm", 6}, {"turbozerb_mode", 1}}}, "Ping Pong, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 6}, {"turbozerb_mode", 2}}}, "Ping Pong, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 7}, {"turbozerb_mode", 0}}}, "FlutterPlate, 16-bit fixed"},
    {53, {{{"turbozerb_algorithm", 7}, {"turbozerb_mode", 1}}}, "FlutterPlate, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 7}, {"turbozerb_mode", 2}}}, "FlutterPlate, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 8}, {"turbozerb_mode", 0}}}, "Abyss, 16-bit fixed"},
    {53, {{{"turbozerb_algorithm", 8}, {"turbozerb_mode", 1}}}, "Abyss, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 8}, {"turbozerb_mode", 2}}}, "Abyss, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 9}, {"turbozerb_mode", 0}}}, "Chorus A, 16-bit fixed"},
    {53, {{{"turbozerb_algorithm", 9}, {"turbozerb_mode", 1}}}, "Chorus A, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 9}, {"turbozerb_mode", 2}}}, "Chorus A, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 10}, {"turbozerb_mode", 0}}}, "Chorus B, 16-bit fixed"},
    {53, {{{"turbozerb_algorithm", 10}, {"turbozerb_mode", 1}}}, "Chorus B, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 10}, {"turbozerb_mode", 2}}}, "Chorus B, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 11}, {"turbozerb_mode", 0}}}, "Vq Midi 49, 16-bit fixed"},
    {53, {{{"turbozerb_algorithm", 11}, {"turbozerb_mode", 1}}}, "Vq Midi 49, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 11}, {"turbozerb_mode", 2}}}, "Vq Midi 49, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 12}, {"turbozerb_mode", 0}}}, "Vq Midi 50, 16-bit fixed"},
    {53, {{{"turbozerb_algorithm", 12}, {"turbozerb_mode", 1}}}, "Vq Midi 50, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 12}, {"turbozerb_mode", 2}}}, "Vq Midi 50, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 13}, {"turbozerb_mode", 0}}}, "Vq Dre A, 16-bit fixed", fixed_idle_floor},
    {53, {{{"turbozerb_algorithm", 13}, {"turbozerb_mode", 1}}}, "Vq Dre A, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 13}, {"turbozerb_mode", 2}}}, "Vq Dre A, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 14}, {"turbozerb_mode", 0}}}, "Vq Dre B, 16-bit fixed", fixed_idle_floor},
    {53, {{{"turbozerb_algorithm", 14}, {"turbozerb_mode", 1}}}, "Vq Dre B, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 14}, {"turbozerb_mode", 2}}}, "Vq Dre B, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 15}, {"turbozerb_mode", 0}}}, "Vq Dre C, 16-bit fixed", fixed_idle_floor},
    {53, {{{"turbozerb_algorithm", 15}, {"turbozerb_mode", 1}}}, "Vq Dre C, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 15}, {"turbozerb_mode", 2}}}, "Vq Dre C, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 16}, {"turbozerb_mode", 0}}}, "Vq Dre D, 16-bit fixed", fixed_idle_floor},
    {53, {{{"turbozerb_algorithm", 16}, {"turbozerb_mode", 1}}}, "Vq Dre D, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 16}, {"turbozerb_mode", 2}}}, "Vq Dre D, 32-bit float"},
    {53, {{{"turbozerb_algorithm", 17}, {"turbozerb_mode", 0}}}, "Vq REV5 L Hall, 16-bit fixed", fixed_idle_floor},
    {53, {{{"turbozerb_algorithm", 17}, {"turbozerb_mode", 1}}}, "Vq REV5 L Hall, 16-bit float"},
    {53, {{{"turbozerb_algorithm", 17}, {"turbozerb_mode", 2}}}, "Vq REV5 L Hall, 32-bit float"},
    // The emulations' "Pass-trough" (MV1 and MFX index 63, MV2 index 0) in every converter mode.
    {54, {{{"redidede_algorithm", 63}, {"redidede_mode", 0}}}, "Pass-trough, 13bit A/D"},
    {54, {{{"redidede_algorithm", 63}, {"redidede_mode", 1}}}, "Pass-trough, 13bit A/D NS"},
    {54, {{{"redidede_algorithm", 63}, {"redidede_mode", 2}}}, "Pass-trough, 16bit A/D"},
    {54, {{{"redidede_algorithm", 63}, {"redidede_mode", 3}}}, "Pass-trough, 16bit A/D Dt"},
    {54, {{{"redidede_algorithm", 63}, {"redidede_mode", 4}}}, "Pass-trough, Float 13b A/D"},
    {54, {{{"redidede_algorithm", 63}, {"redidede_mode", 5}}}, "Pass-trough, Float 13b A/D NS"},
    {54, {{{"redidede_algorithm", 63}, {"redidede_mode", 6}}}, "Pass-trough, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 63}, {"redidede_mode", 7}}}, "Pass-trough, Float 16b A/D Dt"},
    {54, {{{"redidede_algorithm", 63}, {"redidede_mode", 8}}}, "Pass-trough, Full Float"},
    // MV1's built programs, each on the 16-bit and the float engine.
    {54, {{{"redidede_algorithm", 0}, {"redidede_mode", 2}}}, "1. .2 Sec SMALL BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 0}, {"redidede_mode", 6}}}, "1. .2 Sec SMALL BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 1}, {"redidede_mode", 2}}}, "2. .2 Sec SMALL WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 1}, {"redidede_mode", 6}}}, "2. .2 Sec SMALL WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 2}, {"redidede_mode", 2}}}, "3. .2 Sec MEDIUM BRIGHT, 16bit A/D", unit_allpass_idle_floor},
    {54, {{{"redidede_algorithm", 2}, {"redidede_mode", 6}}}, "3. .2 Sec MEDIUM BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 3}, {"redidede_mode", 2}}}, "4. .3 Sec SMALL BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 3}, {"redidede_mode", 6}}}, "4. .3 Sec SMALL BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 4}, {"redidede_mode", 2}}}, "5. .3 Sec SMALL WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 4}, {"redidede_mode", 6}}}, "5. .3 Sec SMALL WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 5}, {"redidede_mode", 2}}}, "6. .4 Sec MEDIUM BRIGHT, 16bit A/D", unit_allpass_idle_floor},
    {54, {{{"redidede_algorithm", 5}, {"redidede_mode", 6}}}, "6. .4 Sec MEDIUM BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 6}, {"redidede_mode", 2}}}, "7. .4 Sec MEDIUM WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 6}, {"redidede_mode", 6}}}, "7. .4 Sec MEDIUM WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 7}, {"redidede_mode", 2}}}, "8. .6 Sec SMALL BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 7}, {"redidede_mode", 6}}}, "8. .6 Sec SMALL BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 8}, {"redidede_mode", 2}}}, "9. .6 Sec MEDIUM WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 8}, {"redidede_mode", 6}}}, "9. .6 Sec MEDIUM WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 9}, {"redidede_mode", 2}}}, "10. .6 Sec MEDIUM DARK, 16bit A/D"},
    {54, {{{"redidede_algorithm", 9}, {"redidede_mode", 6}}}, "10. .6 Sec MEDIUM DARK, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 10}, {"redidede_mode", 2}}}, "11. .8 Sec SMALL BRIGHT, 16bit A/D", unit_allpass_idle_floor},
    {54, {{{"redidede_algorithm", 10}, {"redidede_mode", 6}}}, "11. .8 Sec SMALL BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 11}, {"redidede_mode", 2}}}, "12. .8 Sec LARGE WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 11}, {"redidede_mode", 6}}}, "12. .8 Sec LARGE WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 12}, {"redidede_mode", 2}}}, "13. 1.0 Sec SMALL WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 12}, {"redidede_mode", 6}}}, "13. 1.0 Sec SMALL WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 13}, {"redidede_mode", 2}}}, "14. 1.0 Sec MEDIUM WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 13}, {"redidede_mode", 6}}}, "14. 1.0 Sec MEDIUM WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 14}, {"redidede_mode", 2}}}, "15. 1.0 Sec LARGE BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 14}, {"redidede_mode", 6}}}, "15. 1.0 Sec LARGE BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 15}, {"redidede_mode", 2}}}, "16. 1.2 Sec MEDIUM WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 15}, {"redidede_mode", 6}}}, "16. 1.2 Sec MEDIUM WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 16}, {"redidede_mode", 2}}}, "17. 1.2 Sec SMALL WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 16}, {"redidede_mode", 6}}}, "17. 1.2 Sec SMALL WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 17}, {"redidede_mode", 2}}}, "18. 1.2 Sec SMALL BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 17}, {"redidede_mode", 6}}}, "18. 1.2 Sec SMALL BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 18}, {"redidede_mode", 2}}}, "19. 1.4 Sec LARGE WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 18}, {"redidede_mode", 6}}}, "19. 1.4 Sec LARGE WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 19}, {"redidede_mode", 2}}}, "20. 1.4 Sec LARGE DARK, 16bit A/D"},
    {54, {{{"redidede_algorithm", 19}, {"redidede_mode", 6}}}, "20. 1.4 Sec LARGE DARK, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 20}, {"redidede_mode", 2}}}, "21. 1.4 Sec MEDIUM WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 20}, {"redidede_mode", 6}}}, "21. 1.4 Sec MEDIUM WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 21}, {"redidede_mode", 2}}}, "22. 1.6 Sec SMALL DARK, 16bit A/D"},
    {54, {{{"redidede_algorithm", 21}, {"redidede_mode", 6}}}, "22. 1.6 Sec SMALL DARK, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 22}, {"redidede_mode", 2}}}, "23. 1.6 Sec LARGE BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 22}, {"redidede_mode", 6}}}, "23. 1.6 Sec LARGE BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 23}, {"redidede_mode", 2}}}, "24. 1.6 Sec MEDIUM BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 23}, {"redidede_mode", 6}}}, "24. 1.6 Sec MEDIUM BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 24}, {"redidede_mode", 2}}}, "25. 1.8 Sec LARGE DARK, 16bit A/D"},
    {54, {{{"redidede_algorithm", 24}, {"redidede_mode", 6}}}, "25. 1.8 Sec LARGE DARK, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 25}, {"redidede_mode", 2}}}, "26. 1.8 Sec LARGE BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 25}, {"redidede_mode", 6}}}, "26. 1.8 Sec LARGE BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 26}, {"redidede_mode", 2}}}, "27. 1.8 Sec MEDIUM WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 26}, {"redidede_mode", 6}}}, "27. 1.8 Sec MEDIUM WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 27}, {"redidede_mode", 2}}}, "28. 2.0 Sec LARGE BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 27}, {"redidede_mode", 6}}}, "28. 2.0 Sec LARGE BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 28}, {"redidede_mode", 2}}}, "29. 2.0 Sec MEDIUM WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 28}, {"redidede_mode", 6}}}, "29. 2.0 Sec MEDIUM WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 29}, {"redidede_mode", 2}}}, "30. 2.0 Sec LARGE WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 29}, {"redidede_mode", 6}}}, "30. 2.0 Sec LARGE WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 30}, {"redidede_mode", 2}}}, "31. 2.5 Sec MEDIUM WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 30}, {"redidede_mode", 6}}}, "31. 2.5 Sec MEDIUM WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 31}, {"redidede_mode", 2}}}, "32. 2.5 Sec LARGE BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 31}, {"redidede_mode", 6}}}, "32. 2.5 Sec LARGE BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 32}, {"redidede_mode", 2}}}, "33. 2.5 Sec MEDIUM DARK, 16bit A/D"},
    {54, {{{"redidede_algorithm", 32}, {"redidede_mode", 6}}}, "33. 2.5 Sec MEDIUM DARK, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 33}, {"redidede_mode", 2}}}, "34. 2.8 Sec SMALL BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 33}, {"redidede_mode", 6}}}, "34. 2.8 Sec SMALL BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 34}, {"redidede_mode", 2}}}, "35. 2.8 Sec MEDIUM BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 34}, {"redidede_mode", 6}}}, "35. 2.8 Sec MEDIUM BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 35}, {"redidede_mode", 2}}}, "36. 3.0 Sec LARGE BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 35}, {"redidede_mode", 6}}}, "36. 3.0 Sec LARGE BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 36}, {"redidede_mode", 2}}}, "37. 3.0 Sec LARGE WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 36}, {"redidede_mode", 6}}}, "37. 3.0 Sec LARGE WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 37}, {"redidede_mode", 2}}}, "38. 3.0 Sec MEDIUM DARK, 16bit A/D"},
    {54, {{{"redidede_algorithm", 37}, {"redidede_mode", 6}}}, "38. 3.0 Sec MEDIUM DARK, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 38}, {"redidede_mode", 2}}}, "39. 3.5 Sec LARGE BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 38}, {"redidede_mode", 6}}}, "39. 3.5 Sec LARGE BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 39}, {"redidede_mode", 2}}}, "40. 3.5 Sec MEDIUM WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 39}, {"redidede_mode", 6}}}, "40. 3.5 Sec MEDIUM WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 40}, {"redidede_mode", 2}}}, "41. 4.0 Sec LARGE DARK, 16bit A/D"},
    {54, {{{"redidede_algorithm", 40}, {"redidede_mode", 6}}}, "41. 4.0 Sec LARGE DARK, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 41}, {"redidede_mode", 2}}}, "42. 4.0 Sec MEDIUM BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 41}, {"redidede_mode", 6}}}, "42. 4.0 Sec MEDIUM BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 42}, {"redidede_mode", 2}}}, "43. 5 Sec LARGE WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 42}, {"redidede_mode", 6}}}, "43. 5 Sec LARGE WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 43}, {"redidede_mode", 2}}}, "44. 8 Sec LARGE BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 43}, {"redidede_mode", 6}}}, "44. 8 Sec LARGE BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 44}, {"redidede_mode", 2}}}, "45. 8 Sec LARGE WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 44}, {"redidede_mode", 6}}}, "45. 8 Sec LARGE WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 45}, {"redidede_mode", 2}}}, "46. 10 Sec LARGE BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 45}, {"redidede_mode", 6}}}, "46. 10 Sec LARGE BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 46}, {"redidede_mode", 2}}}, "47. 10 Sec LARGE WARM, 16bit A/D"},
    {54, {{{"redidede_algorithm", 46}, {"redidede_mode", 6}}}, "47. 10 Sec LARGE WARM, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 47}, {"redidede_mode", 2}}}, "48. 16 Sec LARGE DARK, 16bit A/D"},
    {54, {{{"redidede_algorithm", 47}, {"redidede_mode", 6}}}, "48. 16 Sec LARGE DARK, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 48}, {"redidede_mode", 2}}}, "49. 18 Sec EX. LARGE BRIGHT, 16bit A/D"},
    {54, {{{"redidede_algorithm", 48}, {"redidede_mode", 6}}}, "49. 18 Sec EX. LARGE BRIGHT, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 49}, {"redidede_mode", 2}}}, "50. 20 Sec EX. LARGE DARK, 16bit A/D"},
    {54, {{{"redidede_algorithm", 49}, {"redidede_mode", 6}}}, "50. 20 Sec EX. LARGE DARK, Float 16b A/D"},
    // MV1's gated programs, each on the 16-bit and on the float engine.
    {54, {{{"redidede_algorithm", 50}, {"redidede_mode", 2}}}, "51. Gated 100 MS, 16bit A/D"},
    {54, {{{"redidede_algorithm", 50}, {"redidede_mode", 6}}}, "51. Gated 100 MS, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 51}, {"redidede_mode", 2}}}, "52. Gated 150 MS, 16bit A/D"},
    {54, {{{"redidede_algorithm", 51}, {"redidede_mode", 6}}}, "52. Gated 150 MS, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 52}, {"redidede_mode", 2}}}, "53. Gated 200 MS, 16bit A/D", unit_allpass_idle_floor},
    {54, {{{"redidede_algorithm", 52}, {"redidede_mode", 6}}}, "53. Gated 200 MS, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 53}, {"redidede_mode", 2}}}, "54. Gated 250 MS, 16bit A/D"},
    {54, {{{"redidede_algorithm", 53}, {"redidede_mode", 6}}}, "54. Gated 250 MS, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 54}, {"redidede_mode", 2}}}, "55. Gated 300 MS, 16bit A/D", unit_allpass_idle_floor},
    {54, {{{"redidede_algorithm", 54}, {"redidede_mode", 6}}}, "55. Gated 300 MS, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 55}, {"redidede_mode", 2}}}, "56. Gated 350 MS, 16bit A/D", unit_allpass_idle_floor},
    {54, {{{"redidede_algorithm", 55}, {"redidede_mode", 6}}}, "56. Gated 350 MS, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 56}, {"redidede_mode", 2}}}, "57. Gated 400 MS, 16bit A/D"},
    {54, {{{"redidede_algorithm", 56}, {"redidede_mode", 6}}}, "57. Gated 400 MS, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 57}, {"redidede_mode", 2}}}, "58. Gated 500 MS, 16bit A/D"},
    {54, {{{"redidede_algorithm", 57}, {"redidede_mode", 6}}}, "58. Gated 500 MS, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 58}, {"redidede_mode", 2}}}, "59. Gated 600 MS, 16bit A/D", unit_allpass_idle_floor},
    {54, {{{"redidede_algorithm", 58}, {"redidede_mode", 6}}}, "59. Gated 600 MS, Float 16b A/D"},
    // MV1's reverse programs, each on one integer and one float engine.
    {54, {{{"redidede_algorithm", 59}, {"redidede_mode", 0}}}, "60. REVERSE - 300 MS, 13bit A/D"},
    {54, {{{"redidede_algorithm", 59}, {"redidede_mode", 4}}}, "60. REVERSE - 300 MS, Float 13b A/D"},
    {54, {{{"redidede_algorithm", 60}, {"redidede_mode", 1}}}, "61. REVERSE - 400 MS, 13bit A/D NS"},
    {54, {{{"redidede_algorithm", 60}, {"redidede_mode", 5}}}, "61. REVERSE - 400 MS, Float 13b A/D NS"},
    {54, {{{"redidede_algorithm", 61}, {"redidede_mode", 2}}}, "62. REVERSE - 500 MS, 16bit A/D"},
    {54, {{{"redidede_algorithm", 61}, {"redidede_mode", 6}}}, "62. REVERSE - 500 MS, Float 16b A/D"},
    {54, {{{"redidede_algorithm", 62}, {"redidede_mode", 3}}}, "63. REVERSE - 600 MS, 16bit A/D Dt"},
    {54, {{{"redidede_algorithm", 62}, {"redidede_mode", 8}}}, "63. REVERSE - 600 MS, Full Float"},
    {55, {{{"redidede2_algorithm", 0}, {"redidede2_mode", 0}}}, "Pass-trough, 13bit A/D"},
    {55, {{{"redidede2_algorithm", 0}, {"redidede2_mode", 1}}}, "Pass-trough, 13bit A/D NS"},
    {55, {{{"redidede2_algorithm", 0}, {"redidede2_mode", 2}}}, "Pass-trough, 16bit A/D"},
    {55, {{{"redidede2_algorithm", 0}, {"redidede2_mode", 3}}}, "Pass-trough, 16bit A/D Dt"},
    {55, {{{"redidede2_algorithm", 0}, {"redidede2_mode", 4}}}, "Pass-trough, Float 13b A/D"},
    {55, {{{"redidede2_algorithm", 0}, {"redidede2_mode", 5}}}, "Pass-trough, Float 13b A/D NS"},
    {55, {{{"redidede2_algorithm", 0}, {"redidede2_mode", 6}}}, "Pass-trough, Float 16b A/D"},
    {55, {{{"redidede2_algorithm", 0}, {"redidede2_mode", 7}}}, "Pass-trough, Float 16b A/D Dt"},
    {55, {{{"redidede2_algorithm", 0}, {"redidede2_mode", 8}}}, "Pass-trough, Full Float"},
    // MV2's reverse programs 40 to 44 and 46 on 16-bit memory: the four interpolation kinds and the four
    // integer modes spread over them.
    {55, {{{"redidede2_algorithm", 40}, {"redidede2_mode", 0}, {"redidede2_modtype", 0}}}, "40. Reverse 400 Msec, 13bit A/D, Allp/Mod1"},
    {55, {{{"redidede2_algorithm", 41}, {"redidede2_mode", 1}, {"redidede2_modtype", 8}}}, "41. Reverse 450 Msec, 13bit A/D NS, Spline/Mod1"},
    {55, {{{"redidede2_algorithm", 42}, {"redidede2_mode", 2}, {"redidede2_modtype", 16}}}, "42. Reverse 250 Msec, 16bit A/D, Lerp/Mod1"},
    {55, {{{"redidede2_algorithm", 43}, {"redidede2_mode", 3}, {"redidede2_modtype", 24}}}, "43. Reverse 200 Msec, 16bit A/D Dt, Zohl/Mod1"},
    {55, {{{"redidede2_algorithm", 44}, {"redidede2_mode", 2}, {"redidede2_modtype", 1}}}, "44. Reverse 150 Msec, 16bit A/D, Allp/Mod2"},
    {55, {{{"redidede2_algorithm", 46}, {"redidede2_mode", 3}, {"redidede2_modtype", 9}}}, "46. Reverse 500 Msec, 16bit A/D Dt, Spline/Mod2"},
    // MV2's flanges and choruses on 16-bit memory, the four integer modes spread over them.
    {55, {{{"redidede2_algorithm", 50}, {"redidede2_mode", 2}}}, "50. Triggered Flange, 16bit A/D"},
    {55, {{{"redidede2_algorithm", 51}, {"redidede2_mode", 3}}}, "51. Flange Pan 1, 16bit A/D Dt"},
    {55, {{{"redidede2_algorithm", 52}, {"redidede2_mode", 0}}}, "52. Flange Pan 2, 13bit A/D"},
    {55, {{{"redidede2_algorithm", 53}, {"redidede2_mode", 1}}}, "53. Triggered Flange 2, 13bit A/D NS"},
    {55, {{{"redidede2_algorithm", 54}, {"redidede2_mode", 2}}}, "54. Flange Pan 3, 16bit A/D"},
    {55, {{{"redidede2_algorithm", 55}, {"redidede2_mode", 3}}}, "55. Flange Pan 4, 16bit A/D Dt"},
    {55, {{{"redidede2_algorithm", 56}, {"redidede2_mode", 0}}}, "56. Flange Pan 5, 13bit A/D"},
    {55, {{{"redidede2_algorithm", 57}, {"redidede2_mode", 1}}}, "57. Triggered Flange 3, 13bit A/D NS"},
    {55, {{{"redidede2_algorithm", 58}, {"redidede2_mode", 2}}}, "58. Flange Pan 6, 16bit A/D"},
    {55, {{{"redidede2_algorithm", 59}, {"redidede2_mode", 3}}}, "59. Flange Pan 7, 16bit A/D Dt"},
    {55, {{{"redidede2_algorithm", 60}, {"redidede2_mode", 0}}}, "60. Light Chorus 1, 13bit A/D"},
    {55, {{{"redidede2_algorithm", 61}, {"redidede2_mode", 1}}}, "61. Light Chorus 2, 13bit A/D NS"},
    {55, {{{"redidede2_algorithm", 62}, {"redidede2_mode", 2}}}, "62. Medium Chorus 1, 16bit A/D"},
    {55, {{{"redidede2_algorithm", 63}, {"redidede2_mode", 3}}}, "63. Medium Chorus 2, 16bit A/D Dt"},
    {55, {{{"redidede2_algorithm", 64}, {"redidede2_mode", 0}}}, "64. Medium Chorus 3, 13bit A/D"},
    {55, {{{"redidede2_algorithm", 65}, {"redidede2_mode", 1}}}, "65. Deep Chorus 1, 13bit A/D NS"},
    {55, {{{"redidede2_algorithm", 66}, {"redidede2_mode", 2}}}, "66. Deep Chorus 2, 16bit A/D"},
    {55, {{{"redidede2_algorithm", 67}, {"redidede2_mode", 3}}}, "67. Deep Chorus 3, 16bit A/D Dt"},
    {55, {{{"redidede2_algorithm", 68}, {"redidede2_mode", 0}}}, "68. Fast Chorus 1, 13bit A/D"},
    {55, {{{"redidede2_algorithm", 69}, {"redidede2_mode", 1}}}, "69. Fast Chorus 2, 13bit A/D NS"},
    // MV2's reverbs, slow gates and blooms on 16-bit memory: the four interpolation kinds and the four
    // integer modes spread over them.
    {55, {{{"redidede2_algorithm", 4}, {"redidede2_mode", 0}, {"redidede2_modtype", 0}}}, "4. Medium Warm 1.1 Sec, 13bit A/D, Allp/Mod1"},
    {55, {{{"redidede2_algorithm", 5}, {"redidede2_mode", 1}, {"redidede2_modtype", 8}}}, "5. Medium Bright .6 Sec, 13bit A/D NS, Spline/Mod1"},
    {55, {{{"redidede2_algorithm", 6}, {"redidede2_mode", 2}, {"redidede2_modtype", 16}}}, "6. Large Bright 1.2 Sec, 16bit A/D, Lerp/Mod1"},
    {55, {{{"redidede2_algorithm", 7}, {"redidede2_mode", 3}, {"redidede2_modtype", 24}}}, "7. Large Dark 1.0 Sec, 16bit A/D Dt, Zohl/Mod1"},
    {55, {{{"redidede2_algorithm", 8}, {"redidede2_mode", 0}, {"redidede2_modtype", 9}}}, "8. Medium Dark .6 Sec, 13bit A/D, Spline/Mod2"},
    {55, {{{"redidede2_algorithm", 14}, {"redidede2_mode", 1}, {"redidede2_modtype", 17}}}, "14. Medium Dark 1.0 Sec, 13bit A/D NS, Lerp/Mod2"},
    {55, {{{"redidede2_algorithm", 16}, {"redidede2_mode", 2}, {"redidede2_modtype", 25}}}, "16. Medium Bright 1.15 Sec, 16bit A/D, Zohl/Mod2"},
    {55, {{{"redidede2_algorithm", 17}, {"redidede2_mode", 3}, {"redidede2_modtype", 1}}}, "17. Large Bright 1.6 Sec, 16bit A/D Dt, Allp/Mod2"},
    {55, {{{"redidede2_algorithm", 18}, {"redidede2_mode", 0}, {"redidede2_modtype", 18}}}, "18. Large Dark 1.7 Sec, 13bit A/D, Lerp/Mod3"},
    {55, {{{"redidede2_algorithm", 19}, {"redidede2_mode", 1}, {"redidede2_modtype", 26}}}, "19. Medum Bright 1.65 Sec, 13bit A/D NS, Zohl/Mod3"},
    {55, {{{"redidede2_algorithm", 20}, {"redidede2_mode", 2}, {"redidede2_modtype", 2}}}, "20. Medium Bright 1.9 Sec, 16bit A/D, Allp/Mod3"},
    {55, {{{"redidede2_algorithm", 23}, {"redidede2_mode", 3}, {"redidede2_modtype", 10}}}, "23. Large Bright 1.45 Sec, 16bit A/D Dt, Spline/Mod3"},
    {55, {{{"redidede2_algorithm", 24}, {"redidede2_mode", 0}, {"redidede2_modtype", 27}}}, "24. Large Dark 2.2 Sec, 13bit A/D, Zohl/Mod4"},
    {55, {{{"redidede2_algorithm", 25}, {"redidede2_mode", 1}, {"redidede2_modtype", 3}}}, "25. Large Warm 2.3 Sec, 13bit A/D NS, Allp/Mod4"},
    {55, {{{"redidede2_algorithm", 26}, {"redidede2_mode", 2}, {"redidede2_modtype", 11}}}, "26. Large Bright 2.4 Sec, 16bit A/D, Spline/Mod4"},
    {55, {{{"redidede2_algorithm", 28}, {"redidede2_mode", 3}, {"redidede2_modtype", 19}}}, "28. Xlarge Warm 5.0 Sec, 16bit A/D Dt, Lerp/Mod4"},
    {55, {{{"redidede2_algorithm", 29}, {"redidede2_mode", 0}, {"redidede2_modtype", 4}}}, "29. Xlarge Warm 15.0 Sec, 13bit A/D, Allp/Mod5"},
    {55, {{{"redidede2_algorithm", 30}, {"redidede2_mode", 1}, {"redidede2_modtype", 12}}}, "30. Slow Gate 100 Msec, 13bit A/D NS, Spline/Mod5"},
    {55, {{{"redidede2_algorithm", 31}, {"redidede2_mode", 2}, {"redidede2_modtype", 20}}}, "31. Slow Gate 200 Msec, 16bit A/D, Lerp/Mod5"},
    {55, {{{"redidede2_algorithm", 32}, {"redidede2_mode", 3}, {"redidede2_modtype", 28}}}, "32. Slow Gate 250 Msec, 16bit A/D Dt, Zohl/Mod5"},
    {55, {{{"redidede2_algorithm", 33}, {"redidede2_mode", 0}, {"redidede2_modtype", 13}}}, "33. Slow Gate 400 Msec, 13bit A/D, Spline/Mod6"},
    {55, {{{"redidede2_algorithm", 34}, {"redidede2_mode", 1}, {"redidede2_modtype", 21}}}, "34. Slow Gate 450 Msec, 13bit A/D NS, Lerp/Mod6"},
    {55, {{{"redidede2_algorithm", 45}, {"redidede2_mode", 2}, {"redidede2_modtype", 29}}}, "45. Bloom 1 8 Sec, 16bit A/D, Zohl/Mod6"},
    {55, {{{"redidede2_algorithm", 49}, {"redidede2_mode", 3}, {"redidede2_modtype", 5}}}, "49. Bloom 2 7 Sec, 16bit A/D Dt, Allp/Mod6"},
    // MV2's delays, ambient, pan, thickener and stereo programs on 16-bit memory: the four interpolation kinds
    // and the four integer modes spread over them.
    {55, {{{"redidede2_algorithm", 70}, {"redidede2_mode", 0}, {"redidede2_modtype", 0}}}, "70. 35 Msec, 13bit A/D, Allp/Mod1"},
    {55, {{{"redidede2_algorithm", 71}, {"redidede2_mode", 1}, {"redidede2_modtype", 8}}}, "71. 55 Msec, 13bit A/D NS, Spline/Mod1"},
    {55, {{{"redidede2_algorithm", 72}, {"redidede2_mode", 2}, {"redidede2_modtype", 16}}}, "72. 75 Msec, 16bit A/D, Lerp/Mod1"},
    {55, {{{"redidede2_algorithm", 73}, {"redidede2_mode", 3}, {"redidede2_modtype", 24}}}, "73. 115 Msec, 16bit A/D Dt, Zohl/Mod1"},
    {55, {{{"redidede2_algorithm", 74}, {"redidede2_mode", 1}, {"redidede2_modtype", 1}}}, "74. 140 Msec, 13bit A/D NS, Allp/Mod2"},
    {55, {{{"redidede2_algorithm", 75}, {"redidede2_mode", 2}, {"redidede2_modtype", 9}}}, "75. 155 Msec, 16bit A/D, Spline/Mod2"},
    {55, {{{"redidede2_algorithm", 76}, {"redidede2_mode", 3}, {"redidede2_modtype", 17}}}, "76. 160 Msec, 16bit A/D Dt, Lerp/Mod2"},
    {55, {{{"redidede2_algorithm", 77}, {"redidede2_mode", 0}, {"redidede2_modtype", 25}}}, "77. 170 Msec, 13bit A/D, Zohl/Mod2"},
    {55, {{{"redidede2_algorithm", 78}, {"redidede2_mode", 2}, {"redidede2_modtype", 2}}}, "78. 175 Msec, 16bit A/D, Allp/Mod3"},
    {55, {{{"redidede2_algorithm", 79}, {"redidede2_mode", 3}, {"redidede2_modtype", 10}}}, "79. 180 Msec, 16bit A/D Dt, Spline/Mod3"},
    {55, {{{"redidede2_algorithm", 80}, {"redidede2_mode", 0}, {"redidede2_modtype", 18}}}, "80. 185 Msec, 13bit A/D, Lerp/Mod3"},
    {55, {{{"redidede2_algorithm", 81}, {"redidede2_mode", 1}, {"redidede2_modtype", 26}}}, "81. 195 Msec, 13bit A/D NS, Zohl/Mod3"},
    {55, {{{"redidede2_algorithm", 82}, {"redidede2_mode", 3}, {"redidede2_modtype", 3}}}, "82. 205 Msec, 16bit A/D Dt, Allp/Mod4"},
    {55, {{{"redidede2_algorithm", 83}, {"redidede2_mode", 0}, {"redidede2_modtype", 11}}}, "83. 210 Msec, 13bit A/D, Spline/Mod4"},
    {55, {{{"redidede2_algorithm", 84}, {"redidede2_mode", 1}, {"redidede2_modtype", 19}}}, "84. 220 Msec, 13bit A/D NS, Lerp/Mod4"},
    {55, {{{"redidede2_algorithm", 85}, {"redidede2_mode", 2}, {"redidede2_modtype", 27}}}, "85. 240 Msec, 16bit A/D, Zohl/Mod4"},
    {55, {{{"redidede2_algorithm", 86}, {"redidede2_mode", 0}, {"redidede2_modtype", 4}}}, "86. 250 Msec, 13bit A/D, Allp/Mod5"},
    {55, {{{"redidede2_algorithm", 87}, {"redidede2_mode", 1}, {"redidede2_modtype", 12}}}, "87. 275 Msec, 13bit A/D NS, Spline/Mod5"},
    {55, {{{"redidede2_algorithm", 88}, {"redidede2_mode", 2}, {"redidede2_modtype", 20}}}, "88. 375 Msec, 16bit A/D, Lerp/Mod5"},
    {55, {{{"redidede2_algorithm", 89}, {"redidede2_mode", 3}, {"redidede2_modtype", 28}}}, "89. 460 Msec, 16bit A/D Dt, Zohl/Mod5"},
    {55, {{{"redidede2_algorithm", 90}, {"redidede2_mode", 1}, {"redidede2_modtype", 5}}}, "90. 2 Tap Ambient, 13bit A/D NS, Allp/Mod6"},
    {55, {{{"redidede2_algorithm", 91}, {"redidede2_mode", 2}, {"redidede2_modtype", 13}}}, "91. 3 Tap Pan, 16bit A/D, Spline/Mod6"},
    {55, {{{"redidede2_algorithm", 94}, {"redidede2_mode", 3}, {"redidede2_modtype", 21}}}, "94. Thickener/frozen Flange, 16bit A/D Dt, Lerp/Mod6"},
    {55, {{{"redidede2_algorithm", 95}, {"redidede2_mode", 0}, {"redidede2_modtype", 29}}}, "95. Stereo Generation, 13bit A/D, Zohl/Mod6"},
    {55, {{{"redidede2_algorithm", 96}, {"redidede2_mode", 2}, {"redidede2_modtype", 6}}}, "96. Stereo Generation Wide, 16bit A/D, Allp/Mod7"},
    {55, {{{"redidede2_algorithm", 97}, {"redidede2_mode", 3}, {"redidede2_modtype", 14}}}, "97. Regenerated Delay 2 Sec, 16bit A/D Dt, Spline/Mod7"},
    {55, {{{"redidede2_algorithm", 98}, {"redidede2_mode", 0}, {"redidede2_modtype", 22}}}, "98. Regenerated Delay 3 Sec, 13bit A/D, Lerp/Mod7"},
    {55, {{{"redidede2_algorithm", 99}, {"redidede2_mode", 1}, {"redidede2_modtype", 30}}}, "99. Regenerated Delay 4 Sec, 13bit A/D NS, Zohl/Mod7"},
    // MV2's flanges and choruses on float memory, the five float modes spread over them, half the
    // modulation amount fed back.
    {55, {{{"redidede2_algorithm", 50}, {"redidede2_mode", 4}, {"redidede2_mod_amount", 50}}}, "50. Triggered Flange, Float 13b A/D, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 51}, {"redidede2_mode", 5}, {"redidede2_mod_amount", 50}}}, "51. Flange Pan 1, Float 13b A/D NS, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 52}, {"redidede2_mode", 6}, {"redidede2_mod_amount", 50}}}, "52. Flange Pan 2, Float 16b A/D, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 53}, {"redidede2_mode", 7}, {"redidede2_mod_amount", 50}}}, "53. Triggered Flange 2, Float 16b A/D Dt, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 54}, {"redidede2_mode", 8}, {"redidede2_mod_amount", 50}}}, "54. Flange Pan 3, Full Float, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 55}, {"redidede2_mode", 4}, {"redidede2_mod_amount", 50}}}, "55. Flange Pan 4, Float 13b A/D, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 56}, {"redidede2_mode", 5}, {"redidede2_mod_amount", 50}}}, "56. Flange Pan 5, Float 13b A/D NS, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 57}, {"redidede2_mode", 6}, {"redidede2_mod_amount", 50}}}, "57. Triggered Flange 3, Float 16b A/D, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 58}, {"redidede2_mode", 7}, {"redidede2_mod_amount", 50}}}, "58. Flange Pan 6, Float 16b A/D Dt, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 59}, {"redidede2_mode", 8}, {"redidede2_mod_amount", 50}}}, "59. Flange Pan 7, Full Float, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 60}, {"redidede2_mode", 4}, {"redidede2_mod_amount", 50}}}, "60. Light Chorus 1, Float 13b A/D, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 61}, {"redidede2_mode", 5}, {"redidede2_mod_amount", 50}}}, "61. Light Chorus 2, Float 13b A/D NS, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 62}, {"redidede2_mode", 6}, {"redidede2_mod_amount", 50}}}, "62. Medium Chorus 1, Float 16b A/D, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 63}, {"redidede2_mode", 7}, {"redidede2_mod_amount", 50}}}, "63. Medium Chorus 2, Float 16b A/D Dt, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 64}, {"redidede2_mode", 8}, {"redidede2_mod_amount", 50}}}, "64. Medium Chorus 3, Full Float, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 65}, {"redidede2_mode", 4}, {"redidede2_mod_amount", 50}}}, "65. Deep Chorus 1, Float 13b A/D, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 66}, {"redidede2_mode", 5}, {"redidede2_mod_amount", 50}}}, "66. Deep Chorus 2, Float 13b A/D NS, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 67}, {"redidede2_mode", 6}, {"redidede2_mod_amount", 50}}}, "67. Deep Chorus 3, Float 16b A/D, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 68}, {"redidede2_mode", 7}, {"redidede2_mod_amount", 50}}}, "68. Fast Chorus 1, Float 16b A/D Dt, Mod Amt 50"},
    {55, {{{"redidede2_algorithm", 69}, {"redidede2_mode", 8}, {"redidede2_mod_amount", 50}}}, "69. Fast Chorus 2, Full Float, Mod Amt 50"},
    // MV2's delays, ambient, pan, thickener and stereo programs on float memory: the four interpolation kinds
    // and the five float modes spread over them.
    {55, {{{"redidede2_algorithm", 70}, {"redidede2_mode", 6}, {"redidede2_modtype", 0}}}, "70. 35 Msec, Float 16b A/D, Allp/Mod1"},
    {55, {{{"redidede2_algorithm", 71}, {"redidede2_mode", 7}, {"redidede2_modtype", 8}}}, "71. 55 Msec, Float 16b A/D Dt, Spline/Mod1"},
    {55, {{{"redidede2_algorithm", 72}, {"redidede2_mode", 8}, {"redidede2_modtype", 16}}}, "72. 75 Msec, Full Float, Lerp/Mod1"},
    {55, {{{"redidede2_algorithm", 73}, {"redidede2_mode", 4}, {"redidede2_modtype", 24}}}, "73. 115 Msec, Float 13b A/D, Zohl/Mod1"},
    {55, {{{"redidede2_algorithm", 74}, {"redidede2_mode", 5}, {"redidede2_modtype", 1}}}, "74. 140 Msec, Float 13b A/D NS, Allp/Mod2"},
    {55, {{{"redidede2_algorithm", 75}, {"redidede2_mode", 6}, {"redidede2_modtype", 9}}}, "75. 155 Msec, Float 16b A/D, Spline/Mod2"},
    {55, {{{"redidede2_algorithm", 76}, {"redidede2_mode", 7}, {"redidede2_modtype", 17}}}, "76. 160 Msec, Float 16b A/D Dt, Lerp/Mod2"},
    {55, {{{"redidede2_algorithm", 77}, {"redidede2_mode", 8}, {"redidede2_modtype", 25}}}, "77. 170 Msec, Full Float, Zohl/Mod2"},
    {55, {{{"redidede2_algorithm", 78}, {"redidede2_mode", 4}, {"redidede2_modtype", 2}}}, "78. 175 Msec, Float 13b A/D, Allp/Mod3"},
    {55, {{{"redidede2_algorithm", 79}, {"redidede2_mode", 5}, {"redidede2_modtype", 10}}}, "79. 180 Msec, Float 13b A/D NS, Spline/Mod3"},
    {55, {{{"redidede2_algorithm", 80}, {"redidede2_mode", 6}, {"redidede2_modtype", 18}}}, "80. 185 Msec, Float 16b A/D, Lerp/Mod3"},
    {55, {{{"redidede2_algorithm", 81}, {"redidede2_mode", 7}, {"redidede2_modtype", 26}}}, "81. 195 Msec, Float 16b A/D Dt, Zohl/Mod3"},
    {55, {{{"redidede2_algorithm", 82}, {"redidede2_mode", 8}, {"redidede2_modtype", 3}}}, "82. 205 Msec, Full Float, Allp/Mod4"},
    {55, {{{"redidede2_algorithm", 83}, {"redidede2_mode", 4}, {"redidede2_modtype", 11}}}, "83. 210 Msec, Float 13b A/D, Spline/Mod4"},
    {55, {{{"redidede2_algorithm", 84}, {"redidede2_mode", 5}, {"redidede2_modtype", 19}}}, "84. 220 Msec, Float 13b A/D NS, Lerp/Mod4"},
    {55, {{{"redidede2_algorithm", 85}, {"redidede2_mode", 6}, {"redidede2_modtype", 27}}}, "85. 240 Msec, Float 16b A/D, Zohl/Mod4"},
    {55, {{{"redidede2_algorithm", 86}, {"redidede2_mode", 7}, {"redidede2_modtype", 4}}}, "86. 250 Msec, Float 16b A/D Dt, Allp/Mod5"},
    {55, {{{"redidede2_algorithm", 87}, {"redidede2_mode", 8}, {"redidede2_modtype", 12}}}, "87. 275 Msec, Full Float, Spline/Mod5"},
    {55, {{{"redidede2_algorithm", 88}, {"redidede2_mode", 4}, {"redidede2_modtype", 20}}}, "88. 375 Msec, Float 13b A/D, Lerp/Mod5"},
    {55, {{{"redidede2_algorithm", 89}, {"redidede2_mode", 5}, {"redidede2_modtype", 28}}}, "89. 460 Msec, Float 13b A/D NS, Zohl/Mod5"},
    {55, {{{"redidede2_algorithm", 90}, {"redidede2_mode", 6}, {"redidede2_modtype", 5}}}, "90. 2 Tap Ambient, Float 16b A/D, Allp/Mod6"},
    {55, {{{"redidede2_algorithm", 91}, {"redidede2_mode", 7}, {"redidede2_modtype", 13}}}, "91. 3 Tap Pan, Float 16b A/D Dt, Spline/Mod6"},
    {55, {{{"redidede2_algorithm", 94}, {"redidede2_mode", 8}, {"redidede2_modtype", 21}}}, "94. Thickener/frozen Flange, Full Float, Lerp/Mod6"},
    {55, {{{"redidede2_algorithm", 95}, {"redidede2_mode", 4}, {"redidede2_modtype", 29}}}, "95. Stereo Generation, Float 13b A/D, Zohl/Mod6"},
    {55, {{{"redidede2_algorithm", 96}, {"redidede2_mode", 5}, {"redidede2_modtype", 6}}}, "96. Stereo Generation Wide, Float 13b A/D NS, Allp/Mod7"},
    {55, {{{"redidede2_algorithm", 97}, {"redidede2_mode", 6}, {"redidede2_modtype", 14}}}, "97. Regenerated Delay 2 Sec, Float 16b A/D, Spline/Mod7"},
    {55, {{{"redidede2_algorithm", 98}, {"redidede2_mode", 7}, {"redidede2_modtype", 22}}}, "98. Regenerated Delay 3 Sec, Float 16b A/D Dt, Lerp/Mod7"},
    {55, {{{"redidede2_algorithm", 99}, {"redidede2_mode", 8}, {"redidede2_modtype", 30}}}, "99. Regenerated Delay 4 Sec, Full Float, Zohl/Mod7"},
    // MV2's slow gates, the fast gate 38 and the blooms on float memory: the five float modes and the four
    // interpolation kinds spread over them.
    {55, {{{"redidede2_algorithm", 30}, {"redidede2_mode", 4}, {"redidede2_modtype", 0}}}, "30. Slow Gate 100 Msec, Float 13b A/D, Allp/Mod1"},
    {55, {{{"redidede2_algorithm", 31}, {"redidede2_mode", 5}, {"redidede2_modtype", 8}}}, "31. Slow Gate 200 Msec, Float 13b A/D NS, Spline/Mod1"},
    {55, {{{"redidede2_algorithm", 33}, {"redidede2_mode", 6}, {"redidede2_modtype", 16}}}, "33. Slow Gate 400 Msec, Float 16b A/D, Lerp/Mod1"},
    {55, {{{"redidede2_algorithm", 34}, {"redidede2_mode", 7}, {"redidede2_modtype", 24}}}, "34. Slow Gate 450 Msec, Float 16b A/D Dt, Zohl/Mod1"},
    {55, {{{"redidede2_algorithm", 38}, {"redidede2_mode", 8}, {"redidede2_modtype", 1}}}, "38. Fast Gate 100 Msec, Full Float, Allp/Mod2"},
    {55, {{{"redidede2_algorithm", 45}, {"redidede2_mode", 5}, {"redidede2_modtype", 9}}}, "45. Bloom 1 8 Sec, Float 13b A/D NS, Spline/Mod2"},
    {55, {{{"redidede2_algorithm", 49}, {"redidede2_mode", 8}, {"redidede2_modtype", 27}}}, "49. Bloom 2 7 Sec, Full Float, Zohl/Mod4"},
    // MV2's reverbs with a diffuser and two loops on 16-bit memory, the interpolation kinds and the four integer
    // modes spread over them.
    {55, {{{"redidede2_algorithm", 1}, {"redidede2_mode", 0}, {"redidede2_modtype", 0}}}, "1. Small Bright .1 Sec, 13bit A/D, Allp/Mod1"},
    {55, {{{"redidede2_algorithm", 9}, {"redidede2_mode", 1}, {"redidede2_modtype", 8}}}, "9. Medium Dark .5 Sec, 13bit A/D NS, Spline/Mod1"},
    {55, {{{"redidede2_algorithm", 10}, {"redidede2_mode", 2}, {"redidede2_modtype", 16}}}, "10. Medium Bright .6 Sec, 16bit A/D, Lerp/Mod1"},
    {55, {{{"redidede2_algorithm", 11}, {"redidede2_mode", 3}, {"redidede2_modtype", 24}}}, "11. Medium Bright .8 Sec, 16bit A/D Dt, Zohl/Mod1"},
    {55, {{{"redidede2_algorithm", 15}, {"redidede2_mode", 1}, {"redidede2_modtype", 1}}}, "15. Medium Bright 1.1 Sec, 13bit A/D NS, Allp/Mod2"},
    {55, {{{"redidede2_algorithm", 27}, {"redidede2_mode", 2}, {"redidede2_modtype", 9}}}, "27. Large Bright 2.5 Sec, 16bit A/D, Spline/Mod2"},
    // MV2's regenerating reverses and multitaps on 16-bit memory, the four kinds and the four integer modes
    // spread over them.
    {55, {{{"redidede2_algorithm", 47}, {"redidede2_mode", 0}, {"redidede2_modtype", 1}}}, "47. Reverse Regen. 2 Sec, 13bit A/D, Allp/Mod2"},
    {55, {{{"redidede2_algorithm", 48}, {"redidede2_mode", 1}, {"redidede2_modtype", 9}}}, "48. Reverse Regen. 8 Sec, 13bit A/D NS, Spline/Mod2"},
    {55, {{{"redidede2_algorithm", 92}, {"redidede2_mode", 2}, {"redidede2_modtype", 18}}}, "92. Multitap, 16bit A/D, Lerp/Mod3"},
    {55, {{{"redidede2_algorithm", 93}, {"redidede2_mode", 3}, {"redidede2_modtype", 27}}}, "93. Multitap Reverse Pan, 16bit A/D Dt, Zohl/Mod4"},
    // MV2's loop reverbs on 16-bit memory: the four interpolation kinds and the four integer modes spread
    // over them.
    {55, {{{"redidede2_algorithm", 2}, {"redidede2_mode", 0}, {"redidede2_modtype", 0}}}, "2. Small Bright .2 Sec, 13bit A/D, Allp/Mod1"},
    {55, {{{"redidede2_algorithm", 3}, {"redidede2_mode", 1}, {"redidede2_modtype", 9}}}, "3. Small Bright .3 Sec, 13bit A/D NS, Spline/Mod2"},
    {55, {{{"redidede2_algorithm", 12}, {"redidede2_mode", 2}, {"redidede2_modtype", 18}}}, "12. Large Warm 1.0 Sec, 16bit A/D, Lerp/Mod3"},
    {55, {{{"redidede2_algorithm", 13}, {"redidede2_mode", 3}, {"redidede2_modtype", 27}}}, "13. Large Warm 1.1 Sec, 16bit A/D Dt, Zohl/Mod4"},
    {55, {{{"redidede2_algorithm", 21}, {"redidede2_mode", 2}, {"redidede2_modtype", 4}}}, "21. Large Warm 2.2 Sec, 16bit A/D, Allp/Mod5"},
    {55, {{{"redidede2_algorithm", 22}, {"redidede2_mode", 3}, {"redidede2_modtype", 13}}}, "22. Large Warm 1.75 Sec, 16bit A/D Dt, Spline/Mod6"},
    // MV2's fast gates on 16-bit memory, the four integer modes and the four interpolation kinds spread over them.
    {55, {{{"redidede2_algorithm", 35}, {"redidede2_mode", 0}, {"redidede2_modtype", 0}}}, "35. Fast Gate 150 Msec, 13bit A/D, Allp/Mod1"},
    {55, {{{"redidede2_algorithm", 36}, {"redidede2_mode", 1}, {"redidede2_modtype", 8}}}, "36. Fast Gate 75 Msec, 13bit A/D NS, Spline/Mod1"},
    {55, {{{"redidede2_algorithm", 37}, {"redidede2_mode", 2}, {"redidede2_modtype", 16}}}, "37. Fast Gate 200 Msec, 16bit A/D, Lerp/Mod1"},
    {55, {{{"redidede2_algorithm", 38}, {"redidede2_mode", 3}, {"redidede2_modtype", 24}}}, "38. Fast Gate 100 Msec, 16bit A/D Dt, Zohl/Mod1"},
    {55, {{{"redidede2_algorithm", 39}, {"redidede2_mode", 2}, {"redidede2_modtype", 1}}}, "39. Fast Gate 175 Msec, 16bit A/D, Allp/Mod2"},
    {56, {{{"revorur_algorithm", 63}, {"revorur_mode", 0}}}, "Pass-trough, 13bit A/D"},
    {56, {{{"revorur_algorithm", 63}, {"revorur_mode", 1}}}, "Pass-trough, 13bit A/D NS"},
    {56, {{{"revorur_algorithm", 63}, {"revorur_mode", 2}}}, "Pass-trough, 16bit A/D"},
    {56, {{{"revorur_algorithm", 63}, {"revorur_mode", 3}}}, "Pass-trough, 16bit A/D Dt"},
    {56, {{{"revorur_algorithm", 63}, {"revorur_mode", 4}}}, "Pass-trough, Float 13b A/D"},
    {56, {{{"revorur_algorithm", 63}, {"revorur_mode", 5}}}, "Pass-trough, Float 13b A/D NS"},
    {56, {{{"revorur_algorithm", 63}, {"revorur_mode", 6}}}, "Pass-trough, Float 16b A/D"},
    {56, {{{"revorur_algorithm", 63}, {"revorur_mode", 7}}}, "Pass-trough, Float 16b A/D Dt"},
    {56, {{{"revorur_algorithm", 63}, {"revorur_mode", 8}}}, "Pass-trough, Full Float"},
    // MFX's single-tap echoes, each on an integer and a float mode, in "Allp/Mod1" at half the modulation
    // amount, so that both reads of the tap move and take their allpass slots.
    {56, {{{"revorur_algorithm", 13}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "14. ECHO SHORT FLAT, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 13}, {"revorur_mode", 4}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "14. ECHO SHORT FLAT, Float 13b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 17}, {"revorur_mode", 1}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "18. ECHO SHORT FLAT, 13bit A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 17}, {"revorur_mode", 5}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "18. ECHO SHORT FLAT, Float 13b A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 19}, {"revorur_mode", 2}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "20. ECHO XSHORT FLAT, 16bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 19}, {"revorur_mode", 6}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "20. ECHO XSHORT FLAT, Float 16b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 42}, {"revorur_mode", 3}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "43. SLAP1, 16bit A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 42}, {"revorur_mode", 7}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "43. SLAP1, Float 16b A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 43}, {"revorur_mode", 2}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "44. SLAP2, 16bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 43}, {"revorur_mode", 8}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "44. SLAP2, Full Float, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 44}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "45. SLAP3, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 44}, {"revorur_mode", 6}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "45. SLAP3, Float 16b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 45}, {"revorur_mode", 1}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "46. SLAP4, 13bit A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 45}, {"revorur_mode", 7}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "46. SLAP4, Float 16b A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 46}, {"revorur_mode", 3}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "47. SLAP5, 16bit A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 46}, {"revorur_mode", 8}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "47. SLAP5, Full Float, Allp/Mod1, amount 50"},
    // MFX's AMBI echoes, the same way.
    {56, {{{"revorur_algorithm", 0}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "1. ECHO LONG FLAT AMBI, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 0}, {"revorur_mode", 4}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "1. ECHO LONG FLAT AMBI, Float 13b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 4}, {"revorur_mode", 1}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "5. ECHO LONG BPF AMBI, 13bit A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 4}, {"revorur_mode", 5}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "5. ECHO LONG BPF AMBI, Float 13b A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 6}, {"revorur_mode", 2}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "7. ECHO MED FLAT AMBI, 16bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 6}, {"revorur_mode", 6}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "7. ECHO MED FLAT AMBI, Float 16b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 8}, {"revorur_mode", 3}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "9. ECHO MED HPF AMBI, 16bit A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 8}, {"revorur_mode", 7}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "9. ECHO MED HPF AMBI, Float 16b A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 9}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "10. ECHO MED BPF AMBI, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 9}, {"revorur_mode", 8}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "10. ECHO MED BPF AMBI, Full Float, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 10}, {"revorur_mode", 1}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "11. ECHO MED LPF AMBI, 13bit A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 10}, {"revorur_mode", 4}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "11. ECHO MED LPF AMBI, Float 13b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 14}, {"revorur_mode", 2}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "15. ECHO SHORT LPF AMBI, 16bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 14}, {"revorur_mode", 5}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "15. ECHO SHORT LPF AMBI, Float 13b A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 15}, {"revorur_mode", 3}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "16. ECHO SHORT HPF AMBI, 16bit A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 15}, {"revorur_mode", 6}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "16. ECHO SHORT HPF AMBI, Float 16b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 16}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "17. ECHO SHORT BPF AMBI, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 16}, {"revorur_mode", 7}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "17. ECHO SHORT BPF AMBI, Float 16b A/D Dt, Allp/Mod1, amount 50"},
    // MFX's thick, wide and high-passed echoes, the same way.
    {56, {{{"revorur_algorithm", 1}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "2. ECHO LONG FLAT THICK, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 1}, {"revorur_mode", 4}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "2. ECHO LONG FLAT THICK, Float 13b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 2}, {"revorur_mode", 1}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "3. ECHO LONG HPF, 13bit A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 2}, {"revorur_mode", 5}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "3. ECHO LONG HPF, Float 13b A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 3}, {"revorur_mode", 2}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "4. ECHO LONG HPF WIDE, 16bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 3}, {"revorur_mode", 6}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "4. ECHO LONG HPF WIDE, Float 16b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 5}, {"revorur_mode", 3}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "6. ECHO LONG LPF WIDE, 16bit A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 5}, {"revorur_mode", 7}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "6. ECHO LONG LPF WIDE, Float 16b A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 7}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "8. ECHO MED FLAT WIDE, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 7}, {"revorur_mode", 8}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "8. ECHO MED FLAT WIDE, Full Float, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 11}, {"revorur_mode", 1}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "12. ECHO MED LPF WIDE, 13bit A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 11}, {"revorur_mode", 4}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "12. ECHO MED LPF WIDE, Float 13b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 12}, {"revorur_mode", 2}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "13. ECHO MED FLAT THICK, 16bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 12}, {"revorur_mode", 5}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "13. ECHO MED FLAT THICK, Float 13b A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 18}, {"revorur_mode", 3}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "19. ECHO SHORT FLAT WIDE, 16bit A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 18}, {"revorur_mode", 6}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "19. ECHO SHORT FLAT WIDE, Float 16b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 20}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "21. ECHO XSHORT BPF WIDE, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 20}, {"revorur_mode", 7}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "21. ECHO XSHORT BPF WIDE, Float 16b A/D Dt, Allp/Mod1, amount 50"},
    // MFX's two-tap echoes, the same way.
    {56, {{{"revorur_algorithm", 21}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "22. 2TAP MED FLAT AMBI, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 21}, {"revorur_mode", 4}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "22. 2TAP MED FLAT AMBI, Float 13b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 22}, {"revorur_mode", 1}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "23. 2TAP MED HPF AMBI, 13bit A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 22}, {"revorur_mode", 5}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "23. 2TAP MED HPF AMBI, Float 13b A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 23}, {"revorur_mode", 2}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "24. 2TAP MED BPF AMBI, 16bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 23}, {"revorur_mode", 6}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "24. 2TAP MED BPF AMBI, Float 16b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 24}, {"revorur_mode", 3}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "25. 2TAP MED FLAT THICK, 16bit A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 24}, {"revorur_mode", 7}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "25. 2TAP MED FLAT THICK, Float 16b A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 25}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "26. 2TAP SHORT FLAT WIDE, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 25}, {"revorur_mode", 8}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "26. 2TAP SHORT FLAT WIDE, Full Float, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 26}, {"revorur_mode", 1}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "27. 2TAP SHORT HPF PAN, 13bit A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 26}, {"revorur_mode", 4}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "27. 2TAP SHORT HPF PAN, Float 13b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 27}, {"revorur_mode", 2}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "28. 2TAP SHORT BPF AMBI, 16bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 27}, {"revorur_mode", 5}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "28. 2TAP SHORT BPF AMBI, Float 13b A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 28}, {"revorur_mode", 3}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "29. 2TAP SHORT LPF AMBI, 16bit A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 28}, {"revorur_mode", 6}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "29. 2TAP SHORT LPF AMBI, Float 16b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 29}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "30. 2TAP XSHORT FLAT WIDE, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 29}, {"revorur_mode", 7}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "30. 2TAP XSHORT FLAT WIDE, Float 16b A/D Dt, Allp/Mod1, amount 50"},
    // MFX's three-tap and regenerating echoes, the same way.
    {56, {{{"revorur_algorithm", 30}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "31. 3TAP MED FLAT PAN, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 30}, {"revorur_mode", 4}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "31. 3TAP MED FLAT PAN, Float 13b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 31}, {"revorur_mode", 1}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "32. 3TAP SHORT FLAT PAN, 13bit A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 31}, {"revorur_mode", 5}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "32. 3TAP SHORT FLAT PAN, Float 13b A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 32}, {"revorur_mode", 2}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "33. 3TAP SHORT LPF AMBI, 16bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 32}, {"revorur_mode", 6}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "33. 3TAP SHORT LPF AMBI, Float 16b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 33}, {"revorur_mode", 3}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "34. 3TAP SHORT BPF AMBI, 16bit A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 33}, {"revorur_mode", 7}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "34. 3TAP SHORT BPF AMBI, Float 16b A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 34}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "35. 3TAP SHORT HPF AMBI, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 34}, {"revorur_mode", 8}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "35. 3TAP SHORT HPF AMBI, Full Float, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 35}, {"revorur_mode", 1}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "36. 3TAP XSHORT FLAT AMBI, 13bit A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 35}, {"revorur_mode", 4}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "36. 3TAP XSHORT FLAT AMBI, Float 13b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 36}, {"revorur_mode", 2}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "37. REGEN MED FLAT, 16bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 36}, {"revorur_mode", 5}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "37. REGEN MED FLAT, Float 13b A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 37}, {"revorur_mode", 3}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "38. REGEN MED HPF AMBI, 16bit A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 37}, {"revorur_mode", 6}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "38. REGEN MED HPF AMBI, Float 16b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 38}, {"revorur_mode", 0}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "39. REGEN MED BPF AMBI, 13bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 38}, {"revorur_mode", 7}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "39. REGEN MED BPF AMBI, Float 16b A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 39}, {"revorur_mode", 1}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "40. REGEN MED LPF AMBI, 13bit A/D NS, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 39}, {"revorur_mode", 8}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "40. REGEN MED LPF AMBI, Full Float, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 40}, {"revorur_mode", 2}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "41. REGEN SHORT FLAT, 16bit A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 40}, {"revorur_mode", 4}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "41. REGEN SHORT FLAT, Float 13b A/D, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 41}, {"revorur_mode", 3}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "42. REGEN XSHORT FLAT, 16bit A/D Dt, Allp/Mod1, amount 50"},
    {56, {{{"revorur_algorithm", 41}, {"revorur_mode", 5}, {"revorur_modtype", 0}, {"revorur_mod_amount", 50}}},
     "42. REGEN XSHORT FLAT, Float 13b A/D NS, Allp/Mod1, amount 50"},
};

} // namespace conformance
