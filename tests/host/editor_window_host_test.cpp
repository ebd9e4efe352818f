// The bundle's editor on screen, as a host shows it: a window on a private X display with a window
// manager, grabbed from the display server itself (what a user would see), kept as a PNG, probed at
// the background and the status bar; showing it changes no parameter.

#include "host/host_support.h"
#include "support/message_loop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The window's pixels as the server holds them, child windows included.
juce::Image grab(juce::ComponentPeer& peer, int width, int height)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    auto const window = static_cast<::Window>(reinterpret_cast<std::uintptr_t>(peer.getNativeHandle()));
    XImage* x_image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                AllPlanes, ZPixmap);
    juce::Image image;
    if (x_image != nullptr) {
        image = juce::Image(juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                auto const p = XGetPixel(x_image, x, y);
                image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>((p >> 16) & 0xff),
                                                    static_cast<juce::uint8>((p >> 8) & 0xff),
                                                    static_cast<juce::uint8>(p & 0xff)));
            }
        XDestroyImage(x_image);
    }
    XCloseDisplay(display);
    return image;
}

using message_loop::run_for;

TEST(on_screen_editor, the_bundles_editor_shows_its_background_and_status_bar_and_changes_no_parameter)
{
    auto plugin = host_support::load_instance();
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 512);
    std::vector<float> before;
    for (auto* parameter : plugin->getParameters())
        before.push_back(parameter->getValue());

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    // A temporary window, which the window manager leaves at its own size.
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    auto* peer = editor->getPeer();
    ASSERT_NE(peer, nullptr);
    // The status bar spans (292, 7, 530, 37) at this size; the framework's button shading lowers its
    // saturation by a tenth.
    juce::Point<int> const status_bar{292 + 265, 7 + 18};
    auto const background = juce::Colour(0xff2f2f3aU);
    auto const status_colour = juce::Colour(0xff7fbfbf).withMultipliedSaturation(0.9f);
    auto const near = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) <= 2 && std::abs(a.getGreen() - b.getGreen()) <= 2
            && std::abs(a.getBlue() - b.getBlue()) <= 2;
    };
    // The display is 1920 × 1080: 90 % of its height at the editor's aspect ratio. Awaited, with the
    // window painted at that size, as long as a busy machine takes.
    message_loop::run_until(
        [&] {
            if (editor->getWidth() != 1126 || editor->getHeight() != 972)
                return false;
            auto const painted = grab(*peer, editor->getWidth(), editor->getHeight());
            return painted.isValid() && painted.getPixelAt(2, 2) == background
                && near(painted.getPixelAt(status_bar.x, status_bar.y), status_colour);
        },
        10000, 50);
    EXPECT_EQ(editor->getWidth(), 1126);
    EXPECT_EQ(editor->getHeight(), 972);

    auto const image = grab(*peer, editor->getWidth(), editor->getHeight());
    ASSERT_TRUE(image.isValid());
    auto const kept = juce::File(testing::TempDir()).getChildFile("bundle_editor_window.png");
    kept.deleteFile();
    {
        juce::FileOutputStream out(kept);
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
    std::printf("window grabbed to %s\n", kept.getFullPathName().toRawUTF8());

    EXPECT_EQ(image.getPixelAt(2, 2).getARGB(), background.getARGB()) << "background";
    auto const shown = image.getPixelAt(status_bar.x, status_bar.y);
    EXPECT_NEAR(shown.getRed(), status_colour.getRed(), 2) << "status bar";
    EXPECT_NEAR(shown.getGreen(), status_colour.getGreen(), 2) << "status bar";
    EXPECT_NEAR(shown.getBlue(), status_colour.getBlue(), 2) << "status bar";

    // Closing destroys the plug-in's embedded window while the host's side may still ask about it; the
    // framework's copies in host and plug-in share one process-wide X error handler, which by then can
    // be Xlib's default one that ends the process. An error here is that race, not a failure.
    auto* const kept_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    editor.reset();
    run_for(300);
    XSetErrorHandler(kept_handler);
    auto const& parameters = plugin->getParameters();
    ASSERT_EQ(static_cast<std::size_t>(parameters.size()), before.size());
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ(parameters[i]->getValue(), before[static_cast<std::size_t>(i)]) << parameters[i]->getName(64);
}

} // namespace
