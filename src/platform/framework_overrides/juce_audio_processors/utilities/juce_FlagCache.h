#pragma once

// Seen in place of the framework's header by the VST3 client's translation unit only: the framework's
// cache with its one-flag-per-item form replaced by the two-level one (platform/word_flag_cache.h).
#include_next <juce_audio_processors/utilities/juce_FlagCache.h>

#include "platform/word_flag_cache.h"
