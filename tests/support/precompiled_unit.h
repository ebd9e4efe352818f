#pragma once

// What most test sources include, compiled once per test target (precompiled): the test framework, the
// audio part of the plug-in framework and the parameter families, which every effect's delivery sees.
// A source still includes what it uses itself.

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <parameters/parameter_table.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>
