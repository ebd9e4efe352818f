// The framework's VST3 hosting, for the end-to-end tests alone. The plug-in's library, which these tests
// link for the rest of the framework, is built as a plug-in is, without it; this unit adds what the
// framework's audio-processors unit would compile with VST3 hosting on, and nothing else: its prelude
// (native headers, the X11 headers, the one helper the VST3 format calls) and the format itself.

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#undef KeyPress

namespace juce {

// As the framework's audio-processors unit defines it for its formats: runs `callback` on the message
// thread and waits for it.
template <typename Callback>
void callOnMessageThread(Callback&& callback)
{
    if (MessageManager::getInstance()->existsAndIsLockedByCurrentThread()) {
        callback();
        return;
    }
    WaitableEvent completion;
    MessageManager::callAsync([&callback, &completion] {
        callback();
        completion.signal();
    });
    completion.wait();
}

} // namespace juce

#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>
