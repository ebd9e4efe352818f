// Opening the bundle's editor starts no copy of the host process. The editor's first widget makes the
// framework's Desktop, which asks the desktop's settings (dark mode, display scale) of
// /usr/bin/gsettings (and /usr/bin/dconf where it is installed) through child processes. Started by
// fork(), each copied the host's page tables and left every writable page of the host write-protected,
// so that the audio thread's next blocks took some thousand page faults each. The queries still run,
// their children started without copying the host.
//
// Where gsettings is absent (it comes with Debian's libglib2.0-bin, which the test dependencies
// install) the framework asks nothing, and the test is skipped. The bundle is loaded from a copy of its
// own, so that the editor opened is the first of its framework's copy whatever ran before in this
// process. Which queries ran is counted here: this executable defines posix_spawn and posix_spawnp and
// exports them (tests/CMakeLists.txt), so that the bundle's calls land here too; a fork the bundle
// makes is counted by the fork handlers, which are the process's.

#include "host_support.h"
#include "support/fork_counter.h"
#include "support/message_loop.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

std::atomic<int> spawned_queries{0};

void count_if_a_query(char const* program)
{
    auto const* const name = std::strrchr(program, '/');
    auto const* const base = name == nullptr ? program : name + 1;
    if (std::strcmp(base, "gsettings") == 0 || std::strcmp(base, "dconf") == 0)
        spawned_queries.fetch_add(1, std::memory_order_relaxed);
}

template <class function>
function* next_definition(char const* name)
{
    return reinterpret_cast<function*>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int posix_spawn(pid_t* pid, char const* path, posix_spawn_file_actions_t const* actions,
                           posix_spawnattr_t const* attributes, char* const argv[], char* const envp[])
{
    static auto* const spawn = next_definition<decltype(posix_spawn)>("posix_spawn");
    count_if_a_query(path);
    return spawn(pid, path, actions, attributes, argv, envp);
}

extern "C" int posix_spawnp(pid_t* pid, char const* file, posix_spawn_file_actions_t const* actions,
                            posix_spawnattr_t const* attributes, char* const argv[], char* const envp[])
{
    static auto* const spawn = next_definition<decltype(posix_spawnp)>("posix_spawnp");
    count_if_a_query(file);
    return spawn(pid, file, actions, attributes, argv, envp);
}

namespace {

using message_loop::run_for;
using message_loop::run_until;

// A copy of the built bundle in a folder of its own, removed with it.
struct bundle_copy {
    juce::File folder = juce::File(testing::TempDir())
                            .getNonexistentChildFile("editor_fork_" + juce::String(getpid()), {}, false);
    juce::File bundle = folder.getChildFile("Sulvetra.vst3");

    bundle_copy() { folder.createDirectory() && host_support::bundle().copyDirectoryTo(bundle); }
    ~bundle_copy() { folder.deleteRecursively(); }
};

TEST(on_screen_editor_opening, the_first_opening_of_the_bundles_editor_asks_the_desktop_without_a_fork)
{
    if (!juce::File("/usr/bin/gsettings").existsAsFile())
        GTEST_SKIP() << "/usr/bin/gsettings is absent (Debian's libglib2.0-bin brings it): the framework "
                        "starts no child to ask the desktop's settings, so there is nothing to check";

    // The count's control: a fork of this executable's own.
    int const control_before = fork_counter::forks_so_far();
    ASSERT_GE(control_before, 0) << "pthread_atfork failed";
    if (pid_t const child = fork(); child == 0)
        _exit(0);
    else {
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    ASSERT_EQ(fork_counter::forks_so_far() - control_before, 1);

    bundle_copy copy;
    ASSERT_TRUE(copy.bundle.getChildFile("Contents/x86_64-linux/Sulvetra.so").existsAsFile())
        << "cannot copy " << host_support::bundle().getFullPathName();
    auto plugin = host_support::load_instance_from(copy.bundle);
    ASSERT_NE(plugin, nullptr) << "cannot load " << copy.bundle.getFullPathName();
    plugin->prepareToPlay(48000.0, 512);

    int const forks_before = fork_counter::forks_so_far();
    int const queries_before = spawned_queries.load();
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    // The bundle's framework asks for the dark mode and for the display's scale, by either way.
    auto const forks = [&] { return fork_counter::forks_so_far() - forks_before; };
    auto const queries = [&] { return spawned_queries.load() - queries_before; };
    bool const asked = run_until([&] { return queries() + forks() >= 2; }, 60000);
    std::printf("opening the editor: %d forks, %d desktop queries spawned\n", forks(), queries());
    EXPECT_TRUE(asked) << "the bundle's framework never asked gsettings for the desktop's settings";
    EXPECT_EQ(forks(), 0) << "opening the editor forked the host";

    // As the on-screen window test closes it: an X error of the closing race ends no process.
    auto* const kept_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    editor.reset();
    run_for(300);
    XSetErrorHandler(kept_handler);
    plugin->releaseResources();
}

} // namespace
