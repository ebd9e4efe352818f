// The framework's VST3 hosting, for the end-to-end tests alone. The plug-in's library, which these tests
// link for the rest of the framework, is built as a plug-in is, without it; this unit adds what the
// framework's audio-processors unit would compile with VST3 hosting on, and nothing else: its prelude
// (native headers, the X11 headers, the one helper the VST3 format calls) and the format itself.

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <type_traits>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#undef KeyPress

namespace juce {

// What the VST3 format calls to end an instance on the message thread, the caller waiting: a template
// that the framework's audio-processors unit defines for its own formats, out of this unit's sight. It
// runs at once on the message thread, and where the caller holds the message thread's lock (which
// would keep the message thread from running it); otherwise the message thread runs it.
template <typename Callback>
void callOnMessageThread(Callback&& callback)
{
    auto* const messages = MessageManager::getInstance();
    if (messages->existsAndIsLockedByCurrentThread()) {
        callback();
        return;
    }
    messages->callFunctionOnMessageThread(
        [](void* context) -> void* {
            (*static_cast<std::remove_reference_t<Callback>*>(context))();
            return nullptr;
        },
        &callback);
}

} // namespace juce

#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>
