/*
 * Compares a drawn image pixel by pixel with a stored PNG, or rewrites that PNG on request,
 * sending references, new images and difference images through one writer.
 */
#include "gui/support/snapshot_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace qelm::gui_test {

void write_png(juce::Image const& image, juce::File const& file)
{
    // A file output stream opens an existing file at its end, so without the deletion a new PNG
    // would land behind the old one's bytes.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

void expect_matches_reference(juce::Image const& image, char const* name)
{
    auto const reference_file = juce::File(SULVETRA_TEST_DATA_DIR).getChildFile(name);
    if (juce::SystemStats::getEnvironmentVariable("SULVETRA_UPDATE_SNAPSHOTS", "") == "1") {
        write_png(image, reference_file);
        GTEST_SKIP() << "wrote " << reference_file.getFullPathName();
    }
    auto const reference = juce::ImageFileFormat::loadFrom(reference_file);
    ASSERT_TRUE(reference.isValid()) << "missing reference " << reference_file.getFullPathName();
    // Equal bounds let the loops below use one pair of coordinates for both images.
    ASSERT_EQ(reference.getBounds(), image.getBounds());

    juce::Image difference(juce::Image::RGB, image.getWidth(), image.getHeight(), true);
    long differing = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            auto const a = image.getPixelAt(x, y);
            auto const b = reference.getPixelAt(x, y);
            // The largest of the three colour distances decides; alpha is not compared. Red 100
            // against 116 gives 16 and still matches, 117 counts as different.
            int const d = std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                                    std::abs(a.getBlue() - b.getBlue())});
            if (d > channel_tolerance) {
                ++differing;
                difference.setPixelAt(x, y, juce::Colours::white);
            }
        }
    double const fraction = static_cast<double>(differing) / (image.getWidth() * image.getHeight());
    // In a 100 x 100 image 10 differing pixels pass and 11 fail.
    if (fraction > pixel_fraction_tolerance) {
        auto const dir = juce::File(testing::TempDir());
        write_png(image, dir.getChildFile(juce::String(name) + ".new.png"));
        write_png(difference, dir.getChildFile(juce::String(name) + ".diff.png"));
        ADD_FAILURE() << differing << " pixels differ from " << name << "; new and difference images in "
                      << dir.getFullPathName();
    }
}

} // namespace qelm::gui_test
