/*
 * Runs the built command-line program as a child process under faults and checks only what a
 * caller can see: exit status, standard output, standard error and the library file left on disk.
 * The fixture copies the program into a private prefix with ten tiny default bundles, each
 * expanding "x<index>" into its own bundle name. `run` points the XDG data, config and cache homes
 * into the fixture's temporary root, so each run sees only that tree. Faults go in through the
 * `inChild` hook, which the tests use to set resource limits, close or redirect standard streams,
 * ignore signals or set an alarm for the child. Afterwards `storedBundleNames` reads the library
 * back, to check that it is absent or holds every default bundle in order.
 */
#include "library/App.h"
#include "support/ProcessRunner.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The process's environment. It is declared here because the concurrent-runs test passes a full
// copy of it to posix_spawn, which takes an explicit environment array instead of inheriting one.
extern char** environ;

namespace quillet {
namespace {

namespace fs = std::filesystem;

/// The `quillet` program copied under a prefix of its own (bin/quillet, share/quillet), with
/// ten small default bundles, run as scripts would run it, under faults.
class QuilletCommandFaultsTest : public ::testing::Test {
protected:
    // Every test starts from a fresh install in its own temporary root, with bin/quillet beside
    // share/quillet/bundles. Tests that move the program call install again somewhere else.
    QuilletCommandFaultsTest() { install(prefix() / "bin", prefix() / "share" / "quillet"); }

    // Root of the private installation. The default bundles live under its share folder, which the
    // address-space test overwrites with larger ones.
    fs::path prefix() const { return m_root.path() / "prefix"; }
    fs::path program() const { return prefix() / "bin" / "quillet"; }
    // Where the program keeps its library, under the data home that `run` forces to root/data.
    // Removing root/data therefore makes the next run a first run, which installs the defaults.
    fs::path libraryFile() const { return m_root.path() / "data" / "com.orvanta.Quillet" / "bundles.qlbundles"; }

    /// Copies the program into the folder and, unless none, the default bundles into the resources.
    static void install(const fs::path& programFolder, const std::optional<fs::path>& resources)
    {
        fs::create_directories(programFolder);
        // Overwrites an earlier copy, so install can be called again into the same folder.
        // QUILLET_PROGRAM is the path of the built program, given when the test is compiled.
        fs::copy_file(QUILLET_PROGRAM, programFolder / "quillet", fs::copy_options::overwrite_existing);
        // Without resources the program stands alone. The moved-program test uses this to get
        // "Default bundles not found".
        if (!resources)
            return;
        fs::create_directories(*resources / "bundles");
        const auto& names = App::defaultBundleNames();
        // The position in defaultBundleNames becomes the pattern number, so "x0" expands the first
        // name and lastPattern() the last one.
        for (std::size_t i = 0; i < names.size(); ++i)
            test::writeFile(*resources / "bundles" / (names[i] + ".qlbundle"), bundle(names[i], i).dump(2));
    }

    /// A bundle of one expander: "x<index>" becomes the bundle's name.
    static nlohmann::json bundle(const std::string& name, std::size_t index)
    {
        // Builds one expander per bundle, whose pattern is "x" followed by the index and whose
        // output is the bundle's name. For example, bundle("PHP", 3) answers "x3" with "PHP".
        // Tests add expanders to the returned object before writing it.
        return { { "name", name },
            { "expanders",
                { { { "name", name }, { "pattern", "x" + std::to_string(index) }, { "output_template", name },
                    { "supported_languages", { "any" } } } } } };
    }

    /// The pattern of the last default bundle: it expands only when the whole library is there.
    static std::string lastPattern() { return "x" + std::to_string(App::defaultBundleNames().size() - 1); }

    // Runs the installed program, or `programPath` when one is given, with `input` on standard
    // input. `environment` is taken by value, so the defaults below can be added without touching
    // the caller's map.
    test::ProcessResult run(const std::vector<std::string>& arguments, const std::string& input = {},
        const std::function<void()>& inChild = {}, const fs::path& programPath = {},
        std::map<std::string, std::string> environment = {})
    {
        // The data home is always overwritten, even over a caller's value, so that libraryFile()
        // names the file the program really writes.
        environment["XDG_DATA_HOME"] = (m_root.path() / "data").string();
        // The config and cache homes are set only when the caller left them out.
        environment.try_emplace("XDG_CONFIG_HOME", (m_root.path() / "config").string());
        environment.try_emplace("XDG_CACHE_HOME", (m_root.path() / "cache").string());
        return test::runProcess(
            (programPath.empty() ? program() : programPath).string(), arguments, input, environment, inChild);
    }

    // Returns the names of the stored bundles in file order. `at` throws on a missing key, so a
    // library without "bundles", or a bundle without "name", fails the test instead of reading as
    // fewer names.
    std::vector<std::string> storedBundleNames() const
    {
        std::vector<std::string> names;
        const auto library = nlohmann::json::parse(test::readFile(libraryFile()));
        for (const auto& stored : library.at("bundles"))
            names.push_back(stored.at("name"));
        return names;
    }

    // Temporary root holding the prefix and the data, config and cache homes of every run.
    test::TempDir m_root;
};

// A first run whose library write hits a file size limit must leave no library at all. The next
// run, with no limit, must install all ten defaults in order.
TEST_F(QuilletCommandFaultsTest, AFirstRunThatCannotWriteTheWholeLibraryLeavesNoneAndTheNextRunInstallsAllTen)
{
    struct Case {
        const char* name;
        bool killed; // by the file size signal, as a run killed mid-write; else the write fails
    };
    // 1200 bytes hold the first three of the small bundles, not all ten.
    for (const Case& testCase : { Case { "write fails", false }, Case { "killed while writing", true } }) {
        SCOPED_TRACE(testCase.name);
        // Each case starts as a first run.
        fs::remove_all(m_root.path() / "data");
        const bool killed = testCase.killed;
        const auto limited = run({ "expand", lastPattern() }, {}, [killed] {
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG and the program goes
            // on. Left at its default, the signal ends the program in the middle of the write.
            if (!killed)
                signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits of 1200 bytes apply to the child only.
            const rlimit limit { 1200, 1200 };
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        // Only the run whose write failed is still alive to report. The killed run ends by a
        // signal, so its status and messages are not checked.
        if (!killed) {
            EXPECT_NE(limited.standardError.find("File could not be saved"), std::string::npos);
            EXPECT_EQ(limited.exitStatus, 0) << "the library in memory still expands";
        }
        // Neither case may leave a partial library. The streamed content shows what was left, if
        // anything is there.
        EXPECT_FALSE(fs::exists(libraryFile())) << test::readFile(libraryFile());

        // Without the limit, this run finds no library and installs every default bundle.
        const auto later = run({ "expand", lastPattern() });
        EXPECT_EQ(later.exitStatus, 0) << later.standardError;
        EXPECT_EQ(storedBundleNames(), App::defaultBundleNames());
    }
}

// Starts 24 first runs at once on one empty data folder with posix_spawn and waits for them all.
// Each must exit 0, and the final library must hold all ten defaults.
TEST_F(QuilletCommandFaultsTest, FirstRunsAtOnceAllExpandWithTheWholeLibrary)
{
    // Many first runs on one data folder: each must either install the library whole or read
    // the one another run installed, never a part of it or an empty one.
    constexpr int runs = 24;
    // posix_spawn needs the whole environment as a null-terminated array of char pointers. It is
    // built from a copy of this process's environment, with the data and cache homes added.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    environment.push_back("XDG_DATA_HOME=" + (m_root.path() / "data").string());
    environment.push_back("XDG_CACHE_HOME=" + (m_root.path() / "cache").string());
    // The pointers point into the strings of `environment`, so that vector must not grow after
    // this point. A reallocation could move short strings and leave the pointers dangling.
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    std::vector<pid_t> children;
    // All runs are spawned before any is waited for, so their first runs overlap.
    for (int i = 0; i < runs; ++i) {
        const std::string errors = (m_root.path() / ("errors" + std::to_string(i))).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Each run reads nothing, discards its output and writes its errors to a file of its own.
        // A failing run can then be reported with its own messages.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The argument strings need only live through the posix_spawn call, since the new program
        // receives its own copies.
        std::string programPath = program().string(), command = "expand", text = lastPattern();
        char* argv[] = { programPath.data(), command.data(), text.data(), nullptr };
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, programPath.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        children.push_back(pid);
    }
    int failures = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        // Waits for each run in the order they were spawned. A run counts as failed when a signal
        // ended it or its exit status is not 0.
        waitpid(children[i], &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failures;
            ADD_FAILURE() << "run " << i << " ended with " << status << ": "
                          << test::readFile(m_root.path() / ("errors" + std::to_string(i)));
        }
    }
    EXPECT_EQ(failures, 0);
    // Whichever run installed the library, it must be whole and in order.
    EXPECT_EQ(storedBundleNames(), App::defaultBundleNames());
}

// Each case breaks standard input or output in the child and expects status 2 with one exact
// message. "expand" without a text reads the text from standard input. The output cases pass "x0"
// as an argument, so that input is not read.
TEST_F(QuilletCommandFaultsTest, StandardStreamsThatFailEndWithTwoAndAMessage)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void()> inChild;
        const char* message;
    };
    // Reading a descriptor of "/" fails with EISDIR, and writing to /dev/full fails with ENOSPC.
    // The expected messages end with the system's text for those errors.
    const Case cases[] = {
        { "input closed", { "expand" }, [] { close(STDIN_FILENO); }, "quillet: standard input is closed\n" },
        { "input a folder", { "expand" }, [] { dup2(open("/", O_RDONLY | O_DIRECTORY), STDIN_FILENO); },
            "quillet: standard input could not be read: Is a directory\n" },
        { "output full", { "expand", "x0" }, [] { dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO); },
            "quillet: the result could not be written to standard output: No space left on device\n" },
        { "output closed", { "expand", "x0" }, [] { close(STDOUT_FILENO); },
            "quillet: the result could not be written: standard output is closed\n" },
    };
    // Installs the library first, so no case is also a first run and the broken stream is the only
    // fault left.
    ASSERT_EQ(run({ "expand", "x0" }).exitStatus, 0); // the library is installed and expands
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto result = run(testCase.arguments, {}, testCase.inChild);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.standardError, testCase.message);
    }
}

// The command line asks for a large heap up front; where the system will not give that much
// address space (a limit, strict overcommit) it must expand all the same. And under any limit
// that lets the program start at all, a run expands, or ends with 2 and says it has no memory:
// never a signal, another status or another answer, and never a library installed in part.
TEST_F(QuilletCommandFaultsTest, UnderEveryLimitOnAddressSpaceARunExpandsOrSaysItHasNoMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under a limit on address space";
#endif
    // Runs with the child's address-space limit, soft and hard, set to `bytes`.
    const auto limited = [&](std::size_t bytes, const std::vector<std::string>& arguments) {
        return run(arguments, {}, [bytes] {
            const rlimit limit { bytes, bytes };
            setrlimit(RLIMIT_AS, &limit);
        });
    };
    // Default bundles of some size, so that reading and installing them takes memory.
    const auto& names = App::defaultBundleNames();
    // Replaces every default bundle with one of 151 expanders, so that reading and installing them
    // takes memory. The tag "i_k" keeps names and patterns apart: bundle 2's expander 7 is "filler
    // 2_7", with a pattern beginning "filler2_7".
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto large = bundle(names[i], i);
        for (int k = 0; k < 150; ++k) {
            const std::string tag = std::to_string(i) + "_" + std::to_string(k);
            large["expanders"].push_back({ { "name", "filler " + tag },
                { "pattern", "filler" + tag + " ${a:text} ${b:word}|, ${c:identifier}|" },
                { "output_template", "filler(${a}, ${b}|, ${c}|)#" }, { "supported_languages", { "any" } } });
        }
        test::writeFile(prefix() / "share" / "quillet" / "bundles" / (names[i] + ".qlbundle"), large.dump(2));
    }
    // The output with no limit. Every run that succeeds under a limit must match it byte for byte.
    const auto expected = run({ "expand", "x0" });
    ASSERT_EQ(expected.exitStatus, 0) << expected.standardError;
    // Below the size of the program's own image the system cannot start it: the least limit
    // under which it answers at all, found from below.
    constexpr std::size_t mebibyte = std::size_t { 1 } << 20;
    // Searches upward from 8 MiB, in 1 MiB steps, for the least limit under which "--help" exits
    // 0, giving up at 512 MiB.
    std::size_t least = 8 * mebibyte;
    while (least < 512 * mebibyte && limited(least, { "--help" }).exitStatus != 0)
        least += mebibyte;
    ASSERT_LT(least, 512 * mebibyte);
    // 300 MiB is a generous limit under which a large up-front heap request can still fail. Then
    // come 64 limits in 1 MiB steps from the least one, where the program may run out of memory at
    // different points.
    std::vector<std::size_t> limits { 300 * mebibyte };
    for (std::size_t limit = least; limit < least + 64 * mebibyte; limit += mebibyte)
        limits.push_back(limit);

    struct Case {
        const char* name;
        bool firstRun; // no library and no cache yet
    };
    // A first run deletes the data and cache homes before each limit, so installing and caching
    // both run under that limit. A later run keeps whatever the earlier runs left.
    for (const Case& testCase : { Case { "a first run", true }, Case { "a later run", false } }) {
        SCOPED_TRACE(testCase.name);
        int expansions = 0;
        for (const std::size_t limit : limits) {
            SCOPED_TRACE(std::to_string(limit / 1024) + " KiB");
            if (testCase.firstRun) {
                fs::remove_all(m_root.path() / "data");
                fs::remove_all(m_root.path() / "cache");
            }
            const auto result = limited(limit, { "expand", "x0" });
            // Success must give the unlimited output. Any other outcome must be status 2, with the
            // out-of-memory message and no output at all.
            if (result.exitStatus == 0) {
                ++expansions;
                EXPECT_EQ(result.standardOutput, expected.standardOutput);
            } else {
                EXPECT_EQ(result.exitStatus, 2) << result.standardError;
                EXPECT_NE(result.standardError.find("quillet: out of memory\n"), std::string::npos)
                    << result.standardError;
                EXPECT_EQ(result.standardOutput, "");
            }
            // Whenever a library was written, under any limit, it holds every default bundle in
            // order.
            if (fs::exists(libraryFile())) {
                EXPECT_EQ(storedBundleNames(), App::defaultBundleNames());
            }
        }
        // At least one limit must let the run expand, so the test cannot pass on failures alone.
        EXPECT_GT(expansions, 0);
    }
}

// What a run keeps for the next one is only a cache: whatever stands where its files go, a run
// expands as it would without it, at once, and leaves a cache the next run can use.
TEST_F(QuilletCommandFaultsTest, WhateverStandsWhereTheCacheGoesARunExpandsAndReplacesIt)
{
    // The program's cache folder under the cache home that `run` sets. Each case replaces every
    // cache file with something else. The next run must still expand the same, write nothing on
    // standard error, and leave a regular file at each cache path.
    const fs::path folder = m_root.path() / "cache" / "com.orvanta.Quillet";
    // A normal run first, which writes the cache files the cases then replace.
    const auto expected = run({ "expand", lastPattern() });
    ASSERT_EQ(expected.exitStatus, 0) << expected.standardError;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    ASSERT_FALSE(files.empty());
    // Contents of each cache file, for the cases that grow, cut or hide a real cache file.
    std::map<fs::path, std::string> kept;
    for (const auto& file : files)
        kept[file] = test::readFile(file);

    // A FIFO outside the cache, the target of one link case. Opening it for reading would block
    // until a writer came.
    const fs::path fifo = m_root.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path elsewhere = m_root.path() / "elsewhere";
    // 100 GiB. resize_file makes a sparse file, which takes almost no disk where the filesystem
    // supports that.
    constexpr std::uintmax_t hugeSize = std::uintmax_t { 100 } << 30;
    test::writeFile(elsewhere, "");
    fs::resize_file(elsewhere, hugeSize);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> put;
    };
    const Case cases[] = {
        { "a FIFO", [](const fs::path& file) { mkfifo(file.c_str(), 0600); } },
        { "an empty folder", [](const fs::path& file) { fs::create_directory(file); } },
        // A link is replaced, never written through (so no link here may lead to a device).
        { "a link to a huge file elsewhere", [&](const fs::path& file) { fs::create_symlink(elsewhere, file); } },
        { "a link to a FIFO", [&](const fs::path& file) { fs::create_symlink(fifo, file); } },
        { "a huge sparse file",
            [](const fs::path& file) {
                test::writeFile(file, "");
                fs::resize_file(file, std::uintmax_t { 100 } << 30);
            } },
        { "the kept file with a megabyte more",
            [&](const fs::path& file) { test::writeFile(file, kept[file] + std::string(1 << 20, 'q')); } },
        { "the kept file cut short",
            [&](const fs::path& file) { test::writeFile(file, kept[file].substr(0, kept[file].size() / 2)); } },
        { "an unreadable file",
            [&](const fs::path& file) {
                test::writeFile(file, kept[file]);
                // With no permission bits, the file cannot be opened by an unprivileged user.
                fs::permissions(file, fs::perms::none);
            } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Every cache file is replaced by the same kind of thing. remove_all also clears a folder
        // left by the previous case.
        for (const auto& file : files) {
            fs::remove_all(file);
            testCase.put(file);
        }
        // A run that waits on the cache is ended by the alarm rather than holding the tests up.
        const auto result = run({ "expand", lastPattern() }, {}, [] { alarm(20); });
        // Same status and output as the normal run, and nothing on standard error.
        EXPECT_EQ(result.exitStatus, expected.exitStatus) << result.standardError;
        EXPECT_EQ(result.standardOutput, expected.standardOutput);
        EXPECT_EQ(result.standardError, "");
        // symlink_status does not follow links, so a link, FIFO or folder still standing at a
        // cache path fails here.
        for (const auto& file : files)
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
    }
    // The link's target keeps its size, which shows the run replaced the link instead of writing
    // through it.
    EXPECT_EQ(fs::file_size(elsewhere), hugeSize);
}

// Each case is passed once as an argument and once on standard input. It must give status 65, no
// output, and a message naming the first bad byte and the text's length.
TEST_F(QuilletCommandFaultsTest, TextThatIsNotUtf8IsRefusedWithSixtyFiveAndNothingPrinted)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t badByte; // counted from 1
    };
    // The lengths in the message count the text without any line end. For example, "overlong
    // slash" is 6 bytes ("a", two bytes, " x0"), and its message reads "byte 2 of 6".
    const Case cases[] = {
        { "stray byte", "\xff x0", 1 },
        { "overlong slash", "a\xc0\xaf x0", 2 },
        { "encoded surrogate", "ab\xed\xa0\x80 x0", 3 },
        { "cut sequence", "x0 \xe2\x82", 4 },
    };
    // Installs the library first, so the file can be compared byte for byte after the refusals.
    ASSERT_EQ(run({ "expand", "x0" }).exitStatus, 0);
    const std::string before = test::readFile(libraryFile());
    for (const auto& testCase : cases) {
        for (const bool fromInput : { false, true }) {
            SCOPED_TRACE(std::string(testCase.name) + (fromInput ? " on standard input" : " as argument"));
            // On standard input a "\n" follows the text. The program drops it before checking, as
            // the next test shows, so the reported length stays that of the text alone.
            const auto result
                = fromInput ? run({ "expand" }, testCase.bytes + "\n") : run({ "expand", testCase.bytes });
            EXPECT_EQ(result.exitStatus, 65);
            EXPECT_EQ(result.standardOutput, "");
            EXPECT_EQ(result.standardError,
                "quillet: the text is not valid UTF-8 (byte " + std::to_string(testCase.badByte) + " of "
                    + std::to_string(testCase.bytes.size()) + "); nothing was expanded\n");
        }
    }
    // A refused text leaves the library file exactly as it was.
    EXPECT_EQ(test::readFile(libraryFile()), before);
}

// Exactly one line end, "\n" or "\r\n", is dropped from text read on standard input. "x0\n\n"
// keeps "x0\n", which does not match "x0", so the run ends with 1.
TEST_F(QuilletCommandFaultsTest, OneLineEndIsDroppedFromStandardInputAlsoWhenItIsCrLf)
{
    struct Case {
        const char* input;
        int exitStatus;
    };
    for (const auto& [input, exitStatus] : { Case { "x0\r\n", 0 }, Case { "x0\n", 0 }, Case { "x0", 0 },
             Case { "x0\n\n", 1 }, Case { "x0\r\n\r\n", 1 } }) {
        // The input as a JSON string, so the trace shows \r and \n escaped.
        SCOPED_TRACE(nlohmann::json(input).dump());
        const auto result = run({ "expand" }, input);
        EXPECT_EQ(result.exitStatus, exitStatus) << result.standardError;
        if (exitStatus == 0) {
            // "x0" expands to the first default name, "Swift Basic", and the cursor goes after its
            // 11 characters.
            EXPECT_EQ(result.standardOutput, "{\"text\":\"Swift Basic\",\"cursorPosition\":11}\n");
        }
    }
}

// Run with no arguments, the program starts the tray application from its own bin folder. None is
// installed here, so it must end with 1 and name the path it tried.
TEST_F(QuilletCommandFaultsTest, WithoutArgumentsItStartsTheTrayApplicationInstalledBesideIt)
{
    // No quillet-app in this installation: the start fails with a message, not a hang.
    const auto result = run({});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("quillet: cannot start " + (prefix() / "bin" / "quillet-app").string()),
        std::string::npos)
        << result.standardError;
}

TEST_F(QuilletCommandFaultsTest, AnActionOnABusThatStaysSilentEndsWithinItsBoundAndSaysWhy)
{
    // A bus that takes the connection and never answers, as a stopped bus daemon does: a
    // desktop's shortcut that runs the command must not leave it waiting.
    const fs::path socketPath = m_root.path() / "silent-bus";
    // Close-on-exec, so the spawned program does not inherit the listening socket.
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    // Zero-filled, so the path copied below stays null-terminated as long as it is shorter than
    // sun_path, which the next assertion checks.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listening, 16), 0); // connections wait in the queue, never answered

    // The session bus address points at the silent socket. Connecting succeeds through the listen
    // queue, but no reply ever comes.
    const auto result
        = run({ "action", "expand" }, {}, {}, {}, { { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path } });
    // Closed only after the run, so the socket keeps queueing connections for the whole run.
    close(listening);
    EXPECT_EQ(result.exitStatus, 1);
    // The message names the address and the 3 s bound, and the status is 1.
    EXPECT_NE(result.standardError.find("quillet: the session bus at unix:path=" + path + " did not answer within 3 s"),
        std::string::npos)
        << result.standardError;
}

// Each wrong command line must end with 64 and put its own message before the usage text on
// standard error.
TEST_F(QuilletCommandFaultsTest, UsageErrorsSayWhatWasWrongBeforeTheUsage)
{
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string standardError; // before the usage text
    };
    // No arguments at all start the tray application instead (the desktop launcher's tests).
    const Case cases[] = {
        { { "explode" }, 64, "quillet: unknown command explode\n" },
        { { "expand", "--bogus" }, 64, "quillet: unknown option --bogus\n" },
        { { "expand", "--extension" }, 64, "quillet: --extension needs a value\n" },
        { { "expand", "--extension=" }, 64, "quillet: --extension needs a value\n" },
        { { "expand", "-", "x0" }, 64, "quillet: more than one text given: x0\n" },
        { { "expand", "x0", "-" }, 64, "quillet: more than one text given: -\n" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(nlohmann::json(testCase.arguments).dump());
        const auto result = run(testCase.arguments);
        EXPECT_EQ(result.exitStatus, testCase.exitStatus);
        // The message must open standard error exactly, and the usage follows it.
        EXPECT_EQ(result.standardError.substr(0, testCase.standardError.size()), testCase.standardError);
        EXPECT_NE(result.standardError.find("\nusage: quillet expand"), std::string::npos);
    }

    // "--help" wins over an option before it: usage on standard output, status 0, nothing on
    // standard error.
    const auto help = run({ "expand", "--record", "--help" });
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.standardOutput.rfind("usage: quillet expand", 0), 0u);
    EXPECT_EQ(help.standardError, "");

    // After "--" a text may begin with "-".
    const auto dashed = run({ "expand", "--", "--record" });
    // Status 1 with nothing on standard error, the same status as the unmatched "x0\n\n" in the
    // line-end test.
    EXPECT_EQ(dashed.exitStatus, 1) << dashed.standardError;
    EXPECT_EQ(dashed.standardError, "");
}

// The program is copied to two other layouts and must find its default bundles in each. One is a
// prefix with share/quillet. The other is a build folder that holds both the program and a
// resources folder. Alone, with neither, it must say where it looked and create no data folder.
TEST_F(QuilletCommandFaultsTest, AMovedProgramFindsItsResourcesOrSaysItFoundNone)
{
    struct Case {
        const char* name;
        fs::path programFolder;
        std::optional<fs::path> resources;
    };
    const fs::path elsewhere = m_root.path() / "elsewhere";
    const Case cases[] = {
        { "under another prefix", elsewhere / "usr" / "bin", elsewhere / "usr" / "share" / "quillet" },
        { "beside its resources", elsewhere / "build", elsewhere / "build" / "resources" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Clears the previous layout and the data home, so each case is a first run from its own
        // resources.
        fs::remove_all(elsewhere);
        fs::remove_all(m_root.path() / "data");
        install(testCase.programFolder, testCase.resources);
        // Runs the moved copy instead of the fixture's.
        const auto result = run({ "expand", lastPattern() }, {}, {}, testCase.programFolder / "quillet");
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(storedBundleNames(), App::defaultBundleNames());
    }

    SCOPED_TRACE("alone");
    fs::remove_all(elsewhere);
    fs::remove_all(m_root.path() / "data");
    // No resources anywhere, only the program under elsewhere/bin.
    install(elsewhere / "bin", std::nullopt);
    const auto alone = run({ "expand", "x0" }, {}, {}, elsewhere / "bin" / "quillet");
    EXPECT_EQ(alone.exitStatus, 1);
    EXPECT_EQ(alone.standardError.rfind("Default bundles not found\n", 0), 0u) << alone.standardError;
    // The message names elsewhere/share/quillet, the folder the prefix layout would use.
    EXPECT_NE(alone.standardError.find((elsewhere / "share" / "quillet").string()), std::string::npos);
    // A failed first run does not even create the data folder.
    EXPECT_FALSE(fs::exists(m_root.path() / "data"));
}

// A library on disk whose second bundle has an expander without "pattern" must give status 3. The
// message counts bundle and expander from 1, and the file must be left unchanged.
TEST_F(QuilletCommandFaultsTest, ALibraryThatCannotBeLoadedNamesTheExpanderAndTheKey)
{
    // Bundle "Mine" holds its own "x0" expander first and the broken "Loop" second, so the error
    // names expander 2.
    nlohmann::json broken = bundle("Mine", 0);
    broken["expanders"].push_back(
        { { "name", "Loop" }, { "output_template", "" }, { "supported_languages", { "any" } } });
    fs::create_directories(libraryFile().parent_path());
    // Bundle "First" comes before it, so the broken one is bundle 2.
    const std::string content = nlohmann::json { { "bundles", { bundle("First", 1), broken } } }.dump();
    test::writeFile(libraryFile(), content);

    const auto result = run({ "expand", "x0" });

    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.standardError,
        "JSON reading error\nBundle 2 (\u201CMine\u201D) of the library could not be read: "
        "expander 2 (\u201CLoop\u201D): \u201Cpattern\u201D is missing.\n");
    EXPECT_EQ(test::readFile(libraryFile()), content);
}

// OpenSSL is told to load only its base provider, which offers no digest. The digest expansion
// must still print the md5 and sha1 of the word.
TEST_F(QuilletCommandFaultsTest, Md5AndSha1ExpandWhenTheCryptoProviderRefusesThem)
{
    // Only the base provider: it offers no digest at all, as a FIPS setup offers no md5.
    const fs::path configuration = m_root.path() / "openssl.cnf";
    test::writeFile(configuration,
        "openssl_conf = init\n[init]\nproviders = providers\n"
        "[providers]\nbase = base\n[base]\nactivate = 1\n");
    fs::create_directories(libraryFile().parent_path());
    nlohmann::json digests = bundle("Digests", 0);
    // A pattern that takes one word as x, and a template that prints two digests of it.
    digests["expanders"][0]["pattern"] = "digest ${x:word}";
    digests["expanders"][0]["output_template"] = "${x.md5} ${x.sha1}";
    test::writeFile(libraryFile(), nlohmann::json { { "bundles", { digests } } }.dump());

    // OPENSSL_CONF points OpenSSL in the child at the configuration written above.
    const auto result = run({ "expand", "digest abc" }, {}, {}, {}, { { "OPENSSL_CONF", configuration.string() } });

    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    // The cursor goes after the whole text: 32 hex digits, a space and 40 hex digits make 73.
    EXPECT_EQ(result.standardOutput,
        "{\"text\":\"900150983cd24fb0d6963f7d28e17f72 "
        "a9993e364706816aba3e25717850c26c9cd0d89d\",\"cursorPosition\":73}\n");
}

} // namespace
} // namespace quillet
