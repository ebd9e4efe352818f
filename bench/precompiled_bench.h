#pragma once

// What most benchmark sources include, compiled once for the benchmark executable (precompiled): the
// benchmark library, the framework's processor part and the processor's own header, whose classes over
// every parameter family take most of the time of a source that includes them. A source still includes
// what it uses itself.

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <plugin/processor.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>
