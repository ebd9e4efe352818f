// Where the build put the bundle: an absolute path, so it stands in this one source alone (see
// tests/CMakeLists.txt).

#include "host/host_support.h"

namespace host_support {

juce::File module_binary()
{
    return juce::File{SULVETRA_VST3_BINARY};
}

} // namespace host_support
