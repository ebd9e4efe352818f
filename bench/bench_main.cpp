// Benchmark entry point: the framework's message manager exists for the whole run, as in a host. No
// benchmark opens a window: without a display of its own the run names one that cannot exist, since the
// framework (ours and the loaded bundle's) would otherwise take ":0.0", another run's server, and exit
// with it when that server goes away.

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (char const* name = std::getenv("DISPLAY"); name == nullptr || *name == '\0')
        setenv("DISPLAY", ":65535", 1);
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
