#pragma once

// The precompiled headers of the end-to-end tests, which drive the bundle through the framework's hosting:
// those of the unit tests and the plug-in framework's processor and editor parts.

#include <support/precompiled_unit.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>
