#pragma once

// Faults that an end-to-end test plants on purpose in the bundle it loads, where the VST3 client
// (cmake/framework_patches/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp.diff) cannot fail by
// itself: in builds that check assertions only. The test's executable defines and exports the function
// the bundle asks; nowhere else is it defined, and the installed plug-in, built without the tests,
// asks nothing.

#include <new>

#if JUCE_DEBUG || JUCE_LOG_ASSERTIONS
// Whether the piece of a long call that starts `first_frame` frames into the call is to fail.
extern "C" __attribute__((weak, visibility("default"))) bool qelm_piece_fails(int first_frame) noexcept;
#endif

namespace qelm {

// Throws, as a piece's processing that ran out of memory would, where a test asks the piece of a long
// call that starts at `first_frame` to fail.
inline void fail_piece_if_planted([[maybe_unused]] int first_frame)
{
#if JUCE_DEBUG || JUCE_LOG_ASSERTIONS
    if (&qelm_piece_fails != nullptr && qelm_piece_fails(first_frame))
        throw std::bad_alloc();
#endif
}

} // namespace qelm
