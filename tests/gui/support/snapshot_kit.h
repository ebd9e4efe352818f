#pragma once

// Off-screen snapshots compared with reviewed reference images in tests/data. With
// SULVETRA_UPDATE_SNAPSHOTS=1 a comparison writes the reference instead (and skips the test); a
// mismatch writes the new image and a difference image to the test's temporary directory. A pixel
// differs when one of its channels moves by more than 16 levels; up to 0.1 % of the pixels may differ
// (antialiasing of the framework's text).

#include <juce_graphics/juce_graphics.h>

namespace qelm::gui_test {

inline constexpr int channel_tolerance = 16;
inline constexpr double pixel_fraction_tolerance = 0.001;

void write_png(juce::Image const& image, juce::File const& file);

// Compares `image` with the reference `name` in tests/data, as above.
void expect_matches_reference(juce::Image const& image, char const* name);

} // namespace qelm::gui_test
