// The framework's ChildProcess starts its child without a fork() of this process (posix_spawn: the
// child runs in the parent's memory until it executes the program), so that starting one from the
// message thread leaves the audio thread's pages writable: a fork write-protects every writable page of
// a host of gigabytes, and the audio thread's next blocks each take some thousand page faults. What the
// child gets stays as before: the standard output and error in the pipe or in /dev/null as the flags
// say, the arguments but the empty ones, and a process this side can kill and read the exit code of.

#include "support/fork_counter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

TEST(child_process, a_fork_of_this_process_is_counted)
{
    int const before = fork_counter::forks_so_far();
    ASSERT_GE(before, 0) << "pthread_atfork failed";
    pid_t const child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(fork_counter::forks_so_far() - before, 1);
}

TEST(child_process, a_child_runs_and_is_read_without_a_fork_its_streams_going_where_the_flags_say)
{
    struct case_ {
        int flags;
        char const* output;
    };
    constexpr int out = juce::ChildProcess::wantStdOut;
    constexpr int err = juce::ChildProcess::wantStdErr;
    // Each stream the flags leave out goes to /dev/null: an error the pipe does not take never reaches
    // this process's own standard error.
    case_ const cases[] = {
        {out | err, "out\nerr\n"},
        {out, "out\n"},
        {err, "err\n"},
        {0, ""},
    };
    int const before = fork_counter::forks_so_far();
    ASSERT_GE(before, 0) << "pthread_atfork failed";
    for (auto const& c : cases) {
        juce::ChildProcess child;
        ASSERT_TRUE(child.start(juce::StringArray{"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, c.flags))
            << "flags " << c.flags;
        EXPECT_EQ(child.readAllProcessOutput().toStdString(), c.output) << "flags " << c.flags;
        ASSERT_TRUE(child.waitForProcessToFinish(60000)) << "flags " << c.flags;
        EXPECT_EQ(child.getExitCode(), 3u) << "flags " << c.flags;
    }
    // A command line as the framework's desktop queries give it, split at its spaces.
    juce::ChildProcess echo;
    ASSERT_TRUE(echo.start("/bin/echo x", out));
    EXPECT_EQ(echo.readAllProcessOutput().toStdString(), "x\n");
    ASSERT_TRUE(echo.waitForProcessToFinish(60000));
    EXPECT_EQ(echo.getExitCode(), 0u);
    EXPECT_EQ(fork_counter::forks_so_far() - before, 0);
}

TEST(child_process, the_child_gets_the_arguments_but_the_empty_ones_the_program_found_on_the_path)
{
    // The framework leaves an empty argument out of the child's list: "a b" becomes $0 and "c" $1.
    juce::ChildProcess child;
    ASSERT_TRUE(child.start(juce::StringArray{"sh", "-c", "printf '[%s]' \"$0\" \"$@\"", "a b", "", "c"},
                            juce::ChildProcess::wantStdOut));
    EXPECT_EQ(child.readAllProcessOutput().toStdString(), "[a b][c]");
    ASSERT_TRUE(child.waitForProcessToFinish(60000));
    EXPECT_EQ(child.getExitCode(), 0u);
}

TEST(child_process, the_process_started_is_the_one_killed)
{
    juce::ChildProcess child;
    ASSERT_TRUE(child.start("/bin/sleep 600", 0));
    EXPECT_TRUE(child.isRunning());
    ASSERT_TRUE(child.kill());
    EXPECT_TRUE(child.waitForProcessToFinish(60000)) << "the kill reached another process";
}

TEST(child_process, a_program_that_cannot_be_run_is_a_start_that_failed)
{
    int const before = fork_counter::forks_so_far();
    ASSERT_GE(before, 0) << "pthread_atfork failed";
    juce::ChildProcess child;
    EXPECT_FALSE(child.start("sulvetra-test-no-such-program", juce::ChildProcess::wantStdOut));
    EXPECT_FALSE(child.isRunning());
    EXPECT_EQ(child.readAllProcessOutput().toStdString(), "");
    EXPECT_EQ(fork_counter::forks_so_far() - before, 0);
}

} // namespace
