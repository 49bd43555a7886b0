/*
 * Tests App in-process: the first run that installs the default bundles, loading and its failures,
 * saving and its failures, debounced and threaded saves, merging of changes another writer made to
 * the library file, and recovery of changes an earlier run kept in ".unsaved" files. Each App gets
 * a RecordingEnvironment that records alerts, notifications and user-interface calls instead of
 * showing them. ManualSaveScheduler lets a test decide when a scheduled save and the writer
 * thread's results run. Contention is tested with forked children from
 * exitStatusesOfProcessesStartedTogether, which share nothing but files. libraryOf and outlineOf
 * turn an outline such as "A(a1,a2) B()" into library JSON and back.
 */
#include "library/App.h"
#include "LibraryFakes.h"
#include "library/KeptChanges.h"
#include "library/SaveScheduler.h"
#include "support/LockHolder.h"
#include "support/TestSupport.h"
#include "text/FileLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet {
namespace {

using test::readFile;
using test::RecordingEnvironment;
using test::TempDir;
using test::writeFile;
using Events = std::vector<std::string>;

/// What this process has read and written so far (/proc/self/io): whether a file was read,
/// and how many writes a start made.
struct ProcessIO {
    // The rchar count: bytes this process has passed through read-like system calls. Two samples
    // bound what was read in between, including each sample's own small read of /proc/self/io.
    long long bytesRead = 0;

    // Reads "key: value" pairs. The key keeps its colon, so only "rchar:" is taken and every other
    // counter is skipped.
    static ProcessIO now()
    {
        ProcessIO io;
        std::istringstream lines(readFile("/proc/self/io"));
        for (std::string key; lines >> key;) {
            long long value = 0;
            lines >> value;
            if (key == "rchar:")
                io.bytesRead = value;
        }
        return io;
    }
};

/// Counts the files renamed into place in a folder under a name while it lives: each is one
/// atomic save of that file. (The process's own count of write calls would also count those
/// of a sanitizer's runtime.)
class SavesInFolder {
public:
    // Creates a non-blocking inotify instance that watches only renames into the folder. If
    // inotify cannot be set up, m_fd stays negative and count() reports -1.
    SavesInFolder(const std::filesystem::path& folder, std::string name)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , m_name(std::move(name))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO);
    }
    ~SavesInFolder()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    // The object owns the inotify descriptor, so a copy would close it twice.
    SavesInFolder(const SavesInFolder&) = delete;
    SavesInFolder& operator=(const SavesInFolder&) = delete;

    /// The saves since the last count; -1 when the folder cannot be watched.
    int count()
    {
        if (m_fd < 0)
            return -1;
        // Drains every queued event, so each call counts only what came since the previous one.
        // The descriptor is non-blocking, so read ends the loop with -1 once the queue is empty
        // instead of waiting.
        int saves = 0;
        // Aligned for inotify_event, so the events can be read in place.
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t length; (length = read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // Each event is a header followed by `len` bytes of zero-padded name. Events
                // without a name are skipped, and only renames into the watched name count.
                if (event->len > 0 && m_name == event->name)
                    ++saves;
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return saves;
    }

private:
    int m_fd;
    std::string m_name;
};

/// Runs `process` (given its number) in `count` child processes that start together, when a
/// pipe closes, with nothing shared but the files; the exit status of each, -1 for one that
/// did not exit (a signal) or could not be started.
std::vector<int> exitStatusesOfProcessesStartedTogether(int count, const std::function<int(int)>& process)
{
    // The children block on reading this pipe. The parent closes it only after all have been
    // forked, which releases them together.
    int start[2];
    // Without the pipe no child is started, and every status is -1.
    if (pipe(start) != 0)
        return std::vector<int>(std::size_t(count), -1);
    std::vector<pid_t> children;
    for (int number = 0; number < count; ++number) {
        const pid_t child = fork();
        if (child == 0) {
            close(start[1]);
            char byte;
            // read returns 0 once every write end is closed. EINTR is retried, so a signal cannot
            // release a child early.
            while (read(start[0], &byte, 1) < 0 && errno == EINTR) { }
            // _exit keeps the child from returning into the test, or running exit handlers and
            // destructors meant for the parent.
            _exit(process(number));
        }
        // A failed fork pushes -1, which the wait loop turns into status -1 without waiting.
        children.push_back(child);
    }
    // Closing the parent's write end releases the children. Its read end is closed because the
    // parent never reads.
    close(start[0]);
    close(start[1]);
    std::vector<int> statuses;
    for (const pid_t child : children) {
        int status = 0;
        // -1 for a child that could not be started, could not be waited for, or ended by a signal.
        const bool exited = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
        statuses.push_back(exited ? WEXITSTATUS(status) : -1);
    }
    return statuses;
}

class AppTest : public ::testing::Test {
protected:
    // Members are built in declaration order, dir first, so both paths hold their values before
    // `recording` takes them. The resources folder starts empty: a first run with no default
    // bundles.
    AppTest()
        : libraryFile(dir.path() / "data" / "com.orvanta.Quillet" / "bundles.qlbundles")
        , resources(dir.path() / "resources")
        , recording(libraryFile, resources)
    {
        std::filesystem::create_directories(resources / "bundles");
    }

    // Empty content writes a bundle with that name and no expanders. Any other content is written
    // as given, valid or not.
    void addResource(const std::string& name, const std::string& content = {})
    {
        writeFile(resources / "bundles" / (name + ".qlbundle"),
            content.empty() ? R"({"name": ")" + name + R"(", "expanders": []})" : content);
    }

    std::vector<std::string> storedBundleNames() const
    {
        // Reads the file fresh on each call, so it shows what is on disk, not what the App holds.
        std::vector<std::string> names;
        const auto library = JSONDictionary::parse(readFile(libraryFile));
        for (const auto& bundle : library["bundles"])
            names.push_back(bundle["name"].get<std::string>());
        return names;
    }

    TempDir dir;
    std::filesystem::path libraryFile;
    std::filesystem::path resources;
    RecordingEnvironment recording;
};

TEST_F(AppTest, FirstRunInstallsTheTenDefaultBundlesSilentlyInOrder)
{
    // Written in reverse so that the order can only come from the list of names.
    const auto& names = App::defaultBundleNames();
    // Ten defaults, "Swift Basic" first and "EXAMPLES" last. The resources are written from the
    // back of the list to the front.
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "Swift Basic");
    EXPECT_EQ(names.back(), "EXAMPLES");
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        addResource(*name);

    // A first run: the App installs every resource into the library, in the list's order.
    App app(recording.environment);
    EXPECT_TRUE(app.isLoaded());
    EXPECT_EQ(storedBundleNames(), names);
    EXPECT_EQ(app.bundleStore().bundles().size(), 10u);
    // Installing the defaults is silent: no notification is scheduled and no user-interface call
    // is made.
    EXPECT_TRUE(recording.notifications->scheduledBundleNames.empty());
    EXPECT_TRUE(recording.userInterface->calls.empty());
}

TEST_F(AppTest, AFirstRunThatRunsOutOfMemoryKeepsNoLibraryThatLacksABundle)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under a limit on address space";
#else
    // The last default bundle is too large for the memory left; the others are small.
    const auto& names = App::defaultBundleNames();
    // All bundles but the last are tiny. The last carries a 12 MiB description.
    for (const auto& name : names) {
        if (name != names.back()) {
            addResource(name);
            continue;
        }
        addResource(name,
            R"({"name": ")" + name + R"(", "description": ")" + std::string(12 << 20, 'x') + R"(", "expanders": []})");
    }

    // The limit is set in a forked child, so it does not bind the test process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::size_t sizeInKiB = 0;
        std::istringstream status(readFile("/proc/self/status"));
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmSize:", 0) == 0)
                sizeInKiB = std::stoul(line.substr(7));
        }
        // VmSize is the child's current address space in KiB, and the limit leaves 8 MiB above it.
        // For example, 200000 KiB gives 204800000 + 8388608 bytes.
        const rlim_t limit = (sizeInKiB << 10) + (8 << 20);
        const rlimit bound { limit, limit };
        // A child that cannot read its size, or cannot set the limit, exits 2, which fails the
        // assertion below.
        if (sizeInKiB == 0 || setrlimit(RLIMIT_AS, &bound) != 0)
            _exit(2);
        // The App is built under the limit. _exit then skips its destructor, so only what the
        // constructor did counts.
        App app(recording.environment);
        // 3 when the failure went unreported: the run must deliver at least one notification.
        _exit(recording.notifications->delivered.empty() ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the run said nothing of its failure";

    // Nothing is kept, and the next run, with memory, installs all ten.
    EXPECT_FALSE(std::filesystem::exists(libraryFile));
    // With memory again, a later start finds no library and installs all ten.
    App app(recording.environment);
    EXPECT_EQ(storedBundleNames(), names);
#endif
}

TEST_F(AppTest, FirstRunFromTheShippedResourcesInstallsTheTenDefaultBundles)
{
    // The real resources shipped with the program, instead of the fixture's folder.
    recording.environment.resources
        = std::make_shared<DirectoryResourceLocator>(DirectoryResourceLocator::defaultRoot());
    App app(recording.environment);
    // gtest evaluates the streamed message only when the check fails, that is, only when there is
    // an alert to index.
    EXPECT_TRUE(recording.userInterface->alerts.empty()) << toUtf8(recording.userInterface->alerts[0].informativeText);
    std::vector<std::string> installed;
    for (const auto& bundle : app.bundleStore().bundles())
        installed.push_back(toUtf8(bundle->name()));
    EXPECT_EQ(installed, App::defaultBundleNames());
    EXPECT_EQ(storedBundleNames(), App::defaultBundleNames());
}

TEST_F(AppTest, FirstRunSkipsMissingResourcesAndGoesOnAfterAFailingOne)
{
    // "HTML" holds "[]", which is not a bundle. "PHP" and "EXAMPLES" are good, and every other
    // default name has no file.
    addResource("PHP");
    addResource("HTML", "[]");
    addResource("EXAMPLES");
    App app(recording.environment);
    // Missing files are skipped without a word, the bad one is skipped with the import's alert,
    // and the good ones are installed in list order.
    EXPECT_EQ(storedBundleNames(), (std::vector<std::string> { "PHP", "EXAMPLES" }));
    ASSERT_EQ(recording.userInterface->alerts.size(), 1u); // the import's own alert
    EXPECT_NE(
        recording.userInterface->alerts[0].informativeText.indexOf(u"HTML.qlbundle\u201D: Error during file decoding"),
        -1);
}

TEST_F(AppTest, FirstRunWithoutResourcesSaysSoAndWritesNothingUntilTheFirstChange)
{
    // No resources at all: nothing is installed and no file is written.
    App app(recording.environment);
    EXPECT_TRUE(app.bundleStore().bundles().empty());
    EXPECT_FALSE(std::filesystem::exists(libraryFile));
    // One notification, naming the resources folder that was searched.
    ASSERT_EQ(recording.notifications->delivered.size(), 1u);
    EXPECT_EQ(recording.notifications->delivered[0].title, u16(u"Default bundles not found"));
    EXPECT_NE(recording.notifications->delivered[0].description.indexOf(fromUtf8(resources.string())), -1);

    // The first change writes the library. A default-constructed Bundle is stored as "New Bundle".
    app.bundleStore().setBundles({ std::make_shared<Bundle>() });
    EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "New Bundle" });
}

TEST_F(AppTest, ALibraryThatAnotherRunSavesDuringTheFirstRunIsReadNotReplaced)
{
    // Plays the other run: its library appears while this one looks up the default bundles.
    struct AppearingLibrary final : ResourceLocator {
        AppearingLibrary(std::filesystem::path file, std::filesystem::path folder)
            : libraryFile(std::move(file))
            , resources(std::move(folder))
        {
        }
        // The first lookup of any resource writes another run's library, "Theirs", if none is
        // there yet. It then answers as the real folder would.
        std::optional<std::filesystem::path> pathForResource(
            const std::string& name, const std::string& type) const override
        {
            if (!std::filesystem::exists(libraryFile)) {
                std::filesystem::create_directories(libraryFile.parent_path());
                writeFile(libraryFile, R"({"bundles": [{"name": "Theirs", "expanders": []}]})");
            }
            return resources.pathForResource(name, type);
        }
        std::filesystem::path libraryFile;
        DirectoryResourceLocator resources;
    };
    for (const auto& name : App::defaultBundleNames())
        addResource(name);
    recording.environment.resources = std::make_shared<AppearingLibrary>(libraryFile, resources);

    // The App finds "Theirs" after looking up the defaults and takes it, instead of writing its
    // own install over it.
    App app(recording.environment);
    EXPECT_TRUE(app.isLoaded());
    EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "Theirs" });
    ASSERT_EQ(app.bundleStore().bundles().size(), 1u);
    EXPECT_EQ(app.bundleStore().bundles()[0]->name(), u16(u"Theirs"));

    // The next change saves into that file, so from then on the adopted library is this run's.
    app.bundleStore().bundles()[0]->setName(u"Edited"); // and this run saves to it
    EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "Edited" });
}

TEST_F(AppTest, ExistingEmptyLibraryInstallsNothingAndLoadingWritesNothing)
{
    addResource("PHP");
    std::filesystem::create_directories(libraryFile.parent_path());
    // An empty list of bundles is a library, not a first run, so the "PHP" resource is not
    // installed.
    const std::string content = R"({"bundles": []})";
    writeFile(libraryFile, content);

    App app(recording.environment);
    EXPECT_TRUE(app.bundleStore().bundles().empty());
    // Loading leaves the file byte for byte as written.
    EXPECT_EQ(readFile(libraryFile), content);
}

TEST_F(AppTest, EveryChangeBelowTheStoreSavesTheLibrary)
{
    addResource("PHP", R"({"name": "PHP", "expanders": [{"name": "echo", "pattern": "e", "output_template": "echo",
        "supported_languages": ["php"]}]})");
    App app(recording.environment);
    // With the recording environment's scheduler, this change is on disk when setOutputTemplate
    // returns, though it was made two levels below the store.
    app.bundleStore().bundles()[0]->expanders()[0]->setOutputTemplate(u"print");
    EXPECT_EQ(JSONDictionary::parse(readFile(libraryFile))["bundles"][0]["expanders"][0]["output_template"], "print");
}

TEST_F(AppTest, LoadFailureShowsTheErrorTerminatesAndNeverTouchesTheFile)
{
    struct Case {
        const char* name;
        std::string content;
        const char16_t* title;
        const char16_t* description; // null: only the title is checked
    };
    const Case cases[] = {
        { "top-level array", "[]", u"JSON reading error", u"Parsing file has an invalid format." },
        { "not JSON", "{", u"Error", nullptr },
        { "bundles not a list", R"({"bundles": 3})", u"JSON reading error",
            u"The library's \"bundles\" is not a list of bundles." },
        { "one bundle unreadable", R"({"bundles": [{"name": "Ok", "expanders": []}, {"name": "Bad"}]})",
            u"JSON reading error",
            u"Bundle 2 (\u201CBad\u201D) of the library could not be read: \u201Cexpanders\u201D is missing." },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        addResource("PHP");
        std::filesystem::create_directories(libraryFile.parent_path());
        writeFile(libraryFile, testCase.content);
        // A fresh environment per case, so each case counts its own alerts and calls.
        RecordingEnvironment fresh(libraryFile, resources);

        App app(fresh.environment);
        EXPECT_FALSE(app.isLoaded());
        ASSERT_EQ(fresh.userInterface->alerts.size(), 1u);
        EXPECT_EQ(fresh.userInterface->alerts[0].messageText, u16(testCase.title));
        if (testCase.description) {
            EXPECT_EQ(fresh.userInterface->alerts[0].informativeText, u16(testCase.description));
        }
        // The App brings itself forward, shows one alert, steps back and terminates, in that
        // order.
        EXPECT_EQ(fresh.userInterface->calls,
            (Events { "activate ignoring other apps", "alert", "deactivate", "terminate" }));
        // loadError keeps the failure, with the same title the alert showed.
        ASSERT_TRUE(app.loadError().has_value());
        EXPECT_EQ(app.loadError()->userErrorTitle(), u16(testCase.title));

        // Nothing done afterwards reaches the file.
        app.bundleStore().setBundles({ std::make_shared<Bundle>() });
        // A change and an explicit save after the failure must not write over the file that failed
        // to load.
        app.save();
        EXPECT_EQ(readFile(libraryFile), testCase.content);
    }
}

TEST_F(AppTest, ALibraryFileThatCannotBeReadIsNamedWithItsReasonAndLeftAsItIs)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char16_t* reason; // after the path; null: the path alone
    };
    const Case cases[] = {
        { "a folder where the file should be", [](const auto& file) { std::filesystem::create_directories(file); },
            nullptr },
        { "a file one byte larger than any library",
            [](const auto& file) {
                writeFile(file, "{");
                // One byte past detail::largestLibraryFileSize: "{" followed by zeros from the
                // resize.
                std::filesystem::resize_file(file, std::uintmax_t(detail::largestLibraryFileSize) + 1);
            },
            u": It is larger than 64 MB, more than any library of expanders holds; it was left as it is." },
        { "a file of 500 MB",
            [](const auto& file) {
                writeFile(file, R"({"bundles": [)");
                // 500 MiB, mostly zeros after the opening text.
                std::filesystem::resize_file(file, std::uintmax_t(500) << 20);
            },
            u": It is larger than 64 MB, more than any library of expanders holds; it was left as it is." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const auto file = folder.path() / "bundles.qlbundles";
        c.make(file);
        // Type and size before the start, to show afterwards that the file was left as it is.
        const auto before = std::filesystem::status(file).type();
        const auto sizeBefore = std::filesystem::is_regular_file(file) ? std::filesystem::file_size(file) : 0;
        RecordingEnvironment fresh(file, resources);

        // Less than 1 MiB may be read during the start: the file is judged by its size without
        // being read.
        const auto ioBefore = ProcessIO::now();
        App app(fresh.environment);
        // Judged by its size alone: not a byte of it was read.
        EXPECT_LT(ProcessIO::now().bytesRead - ioBefore.bytesRead, 1 << 20);
        EXPECT_FALSE(app.isLoaded());
        ASSERT_EQ(fresh.userInterface->alerts.size(), 1u);
        EXPECT_EQ(fresh.userInterface->alerts[0].messageText, u16(u"File could not be read"));
        // The alert text is the path, followed by the reason in the size cases. A folder gets the
        // path alone.
        icu::UnicodeString expected = fromUtf8(file.string());
        if (c.reason)
            expected.append(c.reason);
        EXPECT_EQ(fresh.userInterface->alerts[0].informativeText, expected);
        EXPECT_EQ(std::filesystem::status(file).type(), before);
        if (std::filesystem::is_regular_file(file)) {
            EXPECT_EQ(std::filesystem::file_size(file), sizeBefore);
        }
    }
}

TEST_F(AppTest, SaveFailureNotifiesOncePerSaveWithTheFileAndKeepsRunning)
{
    App app(recording.environment);
    recording.notifications->delivered.clear(); // "Default bundles not found"
    // The data folder cannot be created: a plain file stands in its way.
    std::filesystem::create_directories(libraryFile.parent_path().parent_path());
    // The data folder's parent exists, but a plain file holds the data folder's path, so the
    // library's folder cannot be created.
    writeFile(libraryFile.parent_path(), "in the way");

    // Two changes make two saves. Each fails with its own notification, which names the library
    // file first.
    app.bundleStore().setBundles({ std::make_shared<Bundle>() });
    app.bundleStore().bundles()[0]->setName(u"again");
    ASSERT_EQ(recording.notifications->delivered.size(), 2u);
    EXPECT_EQ(recording.notifications->delivered[0].title, u16(u"File could not be saved"));
    EXPECT_TRUE(recording.notifications->delivered[0].description.startsWith(fromUtf8(libraryFile.string())));
    // The App keeps the change in memory and makes no user-interface call, so it does not stop.
    EXPECT_EQ(app.bundleStore().bundles()[0]->name(), u16(u"again"));
    EXPECT_TRUE(recording.userInterface->calls.empty());

    // With the obstacle gone, the next change saves everything.
    std::filesystem::remove(libraryFile.parent_path());
    app.bundleStore().bundles()[0]->setName(u"saved");
    EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "saved" });
}

TEST_F(AppTest, AChangeWhoseSaveFailedStaysWaitingAndIsWrittenAtTheEnd)
{
    std::filesystem::create_directories(libraryFile.parent_path());
    writeFile(libraryFile, R"({"bundles": [{"name": "A", "expanders": []}]})");
    {
        App app(recording.environment);
        // The folder takes no new file for a while: the save fails.
        chmod(libraryFile.parent_path().c_str(), 0555);
        // Root ignores the folder's mode, so in that case the folder is moved aside and a file is
        // put in its place instead.
        const bool folderRefuses = access(libraryFile.parent_path().c_str(), W_OK) != 0;
        if (!folderRefuses) {
            // Running as root: the folder's mode stops no one; a file in the folder's place does.
            chmod(libraryFile.parent_path().c_str(), 0755);
            std::filesystem::rename(libraryFile.parent_path(), dir.path() / "moved");
            writeFile(libraryFile.parent_path(), "in the way");
        }
        // The failed save leaves the change pending and tells the user.
        app.bundleStore().bundles()[0]->setName(u"Kept");
        EXPECT_TRUE(app.hasPendingSave());
        EXPECT_EQ(recording.notifications->delivered.back().title, u16(u"File could not be saved"));
        // The folder is mended before the App ends, each way undone as it was broken.
        if (folderRefuses) {
            chmod(libraryFile.parent_path().c_str(), 0755);
        } else {
            std::filesystem::remove(libraryFile.parent_path());
            std::filesystem::rename(dir.path() / "moved", libraryFile.parent_path());
        }
    } // quit
    // The App's end wrote the pending change.
    EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "Kept" });
}

TEST_F(AppTest, ImportWithNotificationSchedulesOneNamingTheBundle)
{
    App app(recording.environment);
    writeFile(dir.path() / "mine.qlbundle", R"({"name": "Mine", "expanders": []})");
    // The bundle is announced by name and saved with the library.
    app.bundleStore().importBundle(dir.path() / "mine.qlbundle", false);
    EXPECT_EQ(recording.notifications->scheduledBundleNames, std::vector<icu::UnicodeString> { u"Mine" });
    EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "Mine" });
}

TEST_F(AppTest, AnImportWhoseSaveFailedIsAnnouncedAndTheFailureSaysWhyAndThatTheChangeIsKept)
{
    struct Case {
        const char* name;
        std::function<void()> breakTheDisk;
        std::function<void()> mend;
        int error;
    };
    const auto folder = libraryFile.parent_path();
    // The current file size limit, kept so it can be restored.
    rlimit previous {};
    getrlimit(RLIMIT_FSIZE, &previous);
    // Ignored so that writing past the limit fails with EFBIG instead of killing the test process.
    // The old handler is put back at the end.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    const Case cases[] = {
        { "a file in the folder's place", [&] { writeFile(folder, "in the way"); },
            [&] { std::filesystem::remove(folder); }, ENOTDIR },
        { "files may not grow",
            [&] {
                // Only the soft limit drops, to 16 bytes. The hard limit is unchanged, so the
                // process may raise the soft one back.
                rlimit tiny = previous;
                tiny.rlim_cur = 16;
                setrlimit(RLIMIT_FSIZE, &tiny);
            },
            [&] { setrlimit(RLIMIT_FSIZE, &previous); }, EFBIG },
    };
    std::filesystem::create_directories(folder.parent_path());
    writeFile(dir.path() / "mine.qlbundle", R"({"name": "Mine", "expanders": []})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An environment and an App of its own per case.
        RecordingEnvironment own(libraryFile, resources);
        App app(own.environment);
        c.breakTheDisk();
        // The import happens while the disk is broken, and the disk is mended before any check.
        app.bundleStore().importBundle(dir.path() / "mine.qlbundle", false);
        c.mend();
        // The import is announced even though its save failed.
        EXPECT_EQ(own.notifications->scheduledBundleNames, std::vector<icu::UnicodeString> { u"Mine" });
        ASSERT_FALSE(own.notifications->delivered.empty());
        const auto& notice = own.notifications->delivered.back();
        EXPECT_EQ(notice.title, u16(u"File could not be saved"));
        // The failure notice names the file, gives the system's text for the error, and says that
        // the change is kept.
        for (const std::string& part : { libraryFile.string(), std::string(std::strerror(c.error)),
                 std::string("Your changes are kept until the next save.") })
            EXPECT_GE(notice.description.indexOf(fromUtf8(part)), 0) << part << " in " << toUtf8(notice.description);
        // The import still waits to be saved.
        EXPECT_TRUE(app.hasPendingSave());
    }
    signal(SIGXFSZ, previousHandler);
}

/// Runs the scheduled save only when the test says so.
struct ManualSaveScheduler final : SaveScheduler {
    // Keeps only the latest save and counts every call, so a burst that schedules once shows one
    // request.
    void schedule(std::function<void()> save) override
    {
        scheduled = std::move(save);
        ++requests;
    }
    void cancel() override { scheduled = nullptr; }
    void run()
    {
        // Takes the save out and clears the slot before calling it, so a save that schedules
        // another while it runs keeps that new one. A moved-from std::function has no guaranteed
        // state, hence the explicit null.
        auto save = std::move(scheduled);
        scheduled = nullptr;
        if (save)
            save();
    }
    std::function<void()> scheduled;
    // Number of schedule calls so far.
    int requests = 0;

    // As the desktop's event loop, when `posts`: the writer's results come back through it.
    bool posts = false;
    bool canPost() const override { return posts; }
    // Called from the writer's thread. It queues the action under the lock and wakes runPosted.
    void post(std::function<void()> action) override
    {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(action));
        arrived.notify_all();
    }
    /// Runs what was posted first, waiting for it; false when nothing comes.
    bool runPosted()
    {
        // Waits up to 10 s for an action, then runs it with the lock released, so an action that
        // posts again does not block on the lock.
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::seconds(10), [this] { return !posted.empty(); }))
            return false;
        auto action = std::move(posted.front());
        posted.pop_front();
        lock.unlock();
        action();
        return true;
    }
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> posted;
};

TEST_F(AppTest, ChangesInABurstAreWrittenOnceWhenTheDelayEndsOrWhenAskedOrAtTheEnd)
{
    std::filesystem::create_directories(libraryFile.parent_path());
    writeFile(libraryFile, R"({"bundles": [{"name": "A", "expanders": []}]})");
    // Saves run only when the test calls scheduler->run().
    auto scheduler = std::make_shared<ManualSaveScheduler>();
    recording.environment.saveScheduler = scheduler;
    auto bundleNamed = [](App& app) -> Bundle& { return *app.bundleStore().bundles()[0]; };
    {
        App app(recording.environment);
        for (const char16_t* name : { u"t", u"ty", u"typ" })
            bundleNamed(app).setName(name);
        // Three changes while a save is scheduled make one request, and the file still holds "A".
        EXPECT_EQ(scheduler->requests, 1);
        EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "A" });
        // The scheduled save writes the latest state.
        scheduler->run();
        EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "typ" });

        bundleNamed(app).setName(u"typed");
        // saveChangesNow writes at once, without waiting for the scheduler, and leaves nothing
        // pending.
        app.bundleStore().saveChangesNow(); // the editor's selection moved on
        EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "typed" });
        EXPECT_FALSE(app.hasPendingSave());

        // Left unsaved, for the App's end to write.
        bundleNamed(app).setName(u"last");
    }
    EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "last" }); // written as the holder ends
}

TEST_F(AppTest, ChangesMadeWhileAVersionIsWrittenOnItsThreadGoIntoTheNextWriteInOrder)
{
    // Whether the holder ends while the first write is under way, or the loop goes on.
    for (const bool endsDuringTheWrite : { false, true }) {
        SCOPED_TRACE(endsDuringTheWrite ? "the end comes during the write" : "the loop goes on");
        std::filesystem::create_directories(libraryFile.parent_path());
        // Each pass starts from a library holding "A".
        writeFile(libraryFile, R"({"bundles": [{"name": "A", "expanders": []}]})");
        auto loop = std::make_shared<ManualSaveScheduler>();
        // With posts on, a save writes on the writer's thread, and its result comes back through
        // runPosted.
        loop->posts = true;
        recording.environment.saveScheduler = loop;
        {
            App app(recording.environment);
            Bundle& bundle = *app.bundleStore().bundles()[0];
            bundle.setName(u"B");
            loop->run(); // the save hands "B" to the writer's thread and returns
            EXPECT_TRUE(app.isWriting());
            // Changes made while "B" is being written wait for a later save; no second save is
            // scheduled while one is under way.
            bundle.setName(u"C");
            bundle.setName(u"D");
            EXPECT_FALSE(loop->scheduled) << "a second save while one is written";
            // Leaving the block here destroys the App while "B" is still being written.
            if (endsDuringTheWrite)
                continue; // the end waits for "B", then writes "D"
            // Runs the writer's result for "B": "B" is on disk, and "C" and "D" still wait.
            ASSERT_TRUE(loop->runPosted());
            EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "B" });
            EXPECT_TRUE(app.hasPendingSave());
            // The next save writes only "D", the latest state, and its result comes back the same
            // way.
            loop->run();
            ASSERT_TRUE(loop->runPosted());
            EXPECT_FALSE(app.hasPendingSave());
            EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "D" });
            EXPECT_TRUE(recording.notifications->delivered.empty());
        }
        EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "D" });
    }
}

/// A library written as "A(a1,a2) B(b1) C()": bundles with the names of their expanders.
JSONDictionary libraryOf(const std::string& outline)
{
    JSONDictionary bundles = JSONDictionary::array();
    std::istringstream words(outline);
    std::string word;
    while (words >> word) {
        // Each word must have no spaces, open with "name(" and end with ")". For "A(a1,a2)", open
        // is 1 and the text between the brackets is substr(2, 8 - 1 - 2 = 5), "a1,a2". For "C()"
        // it is empty, and the bundle gets no expanders.
        const auto open = word.find('(');
        JSONDictionary expanders = JSONDictionary::array();
        std::istringstream names(word.substr(open + 1, word.size() - open - 2));
        for (std::string name; std::getline(names, name, ',');) {
            // An expander's pattern and output are both its name.
            expanders.push_back({ { "name", name }, { "pattern", name }, { "output_template", name },
                { "supported_languages", { "any" } } });
        }
        bundles.push_back({ { "name", word.substr(0, open) }, { "expanders", std::move(expanders) } });
    }
    return { { "bundles", std::move(bundles) } };
}

std::string outlineOf(const JSONDictionary& library)
{
    // Inverse of libraryOf: spaces between bundles, commas between expanders. An empty list of
    // bundles gives "".
    std::string outline;
    for (const auto& bundle : library["bundles"]) {
        outline += (outline.empty() ? "" : " ") + bundle["name"].get<std::string>() + "(";
        bool first = true;
        for (const auto& expander : bundle["expanders"]) {
            outline += (first ? "" : ",") + expander["name"].get<std::string>();
            first = false;
        }
        outline += ")";
    }
    return outline;
}

CustomExpander& expanderNamed(BundleStore& store, const icu::UnicodeString& name)
{
    // First expander with that name, in store order. It throws when there is none, which fails the
    // test.
    for (const auto& bundle : store.bundles()) {
        for (const auto& expander : bundle->expanders()) {
            if (expander->name() == name)
                return *expander;
        }
    }
    throw std::runtime_error("no such expander");
}

/// How the library came to be when the application starts: a file written before it, or the
/// application's own first run, which installs the default bundles.
enum class Start { existingFile, firstRun };

const char* nameOf(Start start)
{
    return start == Start::existingFile ? "a library file written before the start" : "a first run's library";
}

/// Makes the library of the outline at `file` as `start` says (on a first run, its bundles are
/// the default bundles, under the first default names); the environment to start with.
RecordingEnvironment libraryAt(const std::filesystem::path& file, const std::string& outline, Start start)
{
    // A resources folder beside the library's folder, so each case has its own. For example,
    // dir/library3/bundles.qlbundles gets dir/library3-resources.
    const auto resources = file.parent_path().parent_path() / (file.parent_path().filename().string() + "-resources");
    std::filesystem::create_directories(resources / "bundles");
    std::filesystem::create_directories(file.parent_path());
    const auto library = libraryOf(outline);
    // existingFile writes the library itself.
    if (start == Start::existingFile) {
        writeFile(file, library.dump(4));
    } else {
        // firstRun writes bundle b as the file of the b-th default name but keeps the outline's
        // name inside, so the installed library reads as the outline.
        for (std::size_t b = 0; b < library["bundles"].size(); ++b)
            writeFile(
                resources / "bundles" / (App::defaultBundleNames()[b] + ".qlbundle"), library["bundles"][b].dump());
    }
    return RecordingEnvironment(file, resources);
}

void appendBundle(BundleStore& store, const std::string& outline)
{
    // A copy of the list with the new bundle, set at once: one change, one save.
    auto bundles = store.bundles();
    bundles.push_back(std::make_shared<Bundle>(libraryOf(outline)["bundles"][0]));
    store.setBundles(bundles);
}

/// The library file is "A(a1,a2) B(b1) C()" when the application starts (one it loads, or one
/// its first run installs); then a hand rewrites the file, then the application makes a change
/// of its own, which saves.
struct OutsideEditCase {
    const char* name;
    const char* fileByHand;
    std::function<void(BundleStore&)> changeInTheApp;
    const char* merged;
    /// The conflict the user is told of (a name it mentions); none when nothing conflicts.
    const char16_t* conflict;
};

TEST_F(AppTest, ASaveMergesWhatAHandChangedInTheFileSinceTheLastLoadOrSave)
{
    // Each helper makes the App's change for one case. renameBundle uses the index in the App's
    // list.
    auto renameBundle = [](int index, const char16_t* name) {
        return [=](BundleStore& store) { store.bundles()[std::size_t(index)]->setName(name); };
    };
    auto renameExpander = [](const char16_t* from, const char16_t* to) {
        return [=](BundleStore& store) { expanderNamed(store, from).setName(to); };
    };
    auto deleteBundle = [](int index) {
        return [=](BundleStore& store) {
            auto bundles = store.bundles();
            bundles.erase(bundles.begin() + index);
            store.setBundles(bundles);
        };
    };
    // The base is the library at the last load or save, the hand's file is one side, and the App's
    // change is the other. A part changed on one side only takes that side. A part changed on both
    // sides keeps both versions and sends one notice.
    const OutsideEditCase cases[] = {
        { "deleted by hand stays deleted", "A(a1,a2) C()", renameExpander(u"a1", u"a1*"), "A(a1*,a2) C()", nullptr },
        { "edited by hand takes the hand's version", "A(a1,a2) B2(b1,b2) C()", renameBundle(2, u"C*"),
            "A(a1,a2) B2(b1,b2) C*()", nullptr },
        { "added by hand is kept", "A(a1,a2) B(b1) C() D(d1)", renameBundle(0, u"A*"), "A*(a1,a2) B(b1) C() D(d1)",
            nullptr },
        { "reordered by hand keeps the hand's order", "C() A(a1,a2) B(b1)", renameExpander(u"a1", u"a1*"),
            "C() A(a1*,a2) B(b1)", nullptr },
        { "different expanders of one bundle both change", "A(a1f,a2) B(b1) C()", renameExpander(u"a2", u"a2a"),
            "A(a1f,a2a) B(b1) C()", nullptr },
        { "deleted in the app, another bundle edited by hand", "A(a1,a2) B(b1,b2) C()", deleteBundle(2),
            "A(a1,a2) B(b1,b2)", nullptr },
        { "one bundle renamed on both sides keeps both", "A(a1,a2) Bh(b1) C()", renameBundle(1, u"Ba"),
            "A(a1,a2) Ba(b1) Bh(b1) C()", u"\u201CBa\u201D" },
        { "one expander renamed on both sides keeps both", "A(a1h,a2) B(b1) C()", renameExpander(u"a1", u"a1a"),
            "A(a1a,a1h,a2) B(b1) C()", u"\u201Ca1a\u201D" },
        { "deleted by hand but changed in the app is kept", "A(a1,a2) C()", renameBundle(1, u"Ba"),
            "A(a1,a2) Ba(b1) C()", u"\u201CBa\u201D" },
        { "deleted in the app but changed by hand comes back", "A(a1,a2) Bh(b1) C()", deleteBundle(1),
            "A(a1,a2) C() Bh(b1)", u"\u201CBh\u201D" },
        { "deleted and edited by hand, then an import", "A(a1x,a2) C()",
            [](BundleStore& store) { appendBundle(store, "N(n1)"); }, "A(a1x,a2) C() N(n1)", nullptr },
    };
    int index = 0;
    // Every case runs both on a loaded file and on a first run's install, each in a folder of its
    // own.
    for (const Start start : { Start::existingFile, Start::firstRun })
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(start)) + ": " + c.name);
            const auto file = dir.path() / ("library" + std::to_string(++index)) / "bundles.qlbundles";
            RecordingEnvironment recorder = libraryAt(file, "A(a1,a2) B(b1) C()", start);
            App app(recorder.environment);
            // Either way of starting leaves the outline on disk.
            ASSERT_EQ(outlineOf(JSONDictionary::parse(readFile(file))), "A(a1,a2) B(b1) C()");
            // The App's own bundle objects before the merge, to check later that they were changed
            // in place.
            const auto bundlesBefore = app.bundleStore().bundles();
            // The hand writes the file behind the App's back.
            writeFile(file, libraryOf(c.fileByHand).dump(4));

            // The App's change saves, and the save merges.
            c.changeInTheApp(app.bundleStore());

            // Disk and memory both hold the merged library.
            EXPECT_EQ(outlineOf(JSONDictionary::parse(readFile(file))), c.merged);
            EXPECT_EQ(outlineOf(app.bundleStore().dictionary()), c.merged);
            // A bundle only the hand changed is the same object, changed in place: an editor
            // showing it goes on editing the library's own.
            for (const auto& bundle : bundlesBefore) {
                // The leading space makes " B(" match only a whole name, so "B" is not found
                // inside "AB(".
                const std::string named = " " + toUtf8(bundle->name()) + "(";
                if ((std::string(" ") + c.fileByHand).find(named) != std::string::npos
                    && (std::string(" ") + c.merged).find(named) != std::string::npos) {
                    const auto& after = app.bundleStore().bundles();
                    EXPECT_NE(std::find(after.begin(), after.end(), bundle), after.end()) << toUtf8(bundle->name());
                }
            }
            const auto& delivered = recorder.notifications->delivered;
            if (c.conflict) {
                ASSERT_EQ(delivered.size(), 1u);
                EXPECT_EQ(delivered[0].title, u16(u"The library was changed by another program"));
                EXPECT_NE(delivered[0].description.indexOf(c.conflict), -1) << toUtf8(delivered[0].description);
            } else {
                // The message is evaluated only when the check fails, when there is a notice to
                // index.
                EXPECT_TRUE(delivered.empty()) << toUtf8(delivered[0].description);
            }

            // The merged library is now the app's last save: its next change merges nothing again.
            app.bundleStore().bundles()[0]->setBundleDescription(u"again");
            // A further change merges nothing new: the file keeps the merged outline, and no
            // second notice comes.
            EXPECT_EQ(outlineOf(JSONDictionary::parse(readFile(file))), c.merged);
            EXPECT_EQ(delivered.size(), c.conflict ? 1u : 0u);
        }
}

TEST_F(AppTest, ASaveThatFailsAfterAMergeTakesNothingInTwice)
{
    std::filesystem::create_directories(libraryFile.parent_path());
    // Loaded as "A(a1) B(b1)".
    writeFile(libraryFile, libraryOf("A(a1) B(b1)").dump(4));
    App app(recording.environment);
    // The hand renames B to Bh and adds D.
    writeFile(libraryFile, libraryOf("A(a1) Bh(b1) D(d1)").dump(4));
    {
        // Files may not grow past a few bytes: the merge reads the file, the write fails.
        const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit previous {};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit tiny = previous;
        tiny.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &tiny);
        // Renaming B to Ba conflicts with the hand's Bh. The merge reads the file, then the write
        // fails at 16 bytes.
        app.bundleStore().bundles()[1]->setName(u"Ba");
        // The limit and the handler are restored right after the change.
        setrlimit(RLIMIT_FSIZE, &previous);
        signal(SIGXFSZ, previousHandler);
    }
    // A conflict notice, then a save failure, and the file keeps the hand's version.
    ASSERT_EQ(recording.notifications->delivered.size(), 2u);
    EXPECT_EQ(recording.notifications->delivered[0].title, u16(u"The library was changed by another program"));
    EXPECT_EQ(recording.notifications->delivered[1].title, u16(u"File could not be saved"));
    EXPECT_EQ(outlineOf(JSONDictionary::parse(readFile(libraryFile))), "A(a1) Bh(b1) D(d1)");

    // The next save writes the merge with Ba and Bh once each, and no further notice comes, so the
    // earlier merge is not taken in twice.
    app.bundleStore().bundles()[0]->setName(u"A*");
    EXPECT_EQ(outlineOf(JSONDictionary::parse(readFile(libraryFile))), "A*(a1) Ba(b1) Bh(b1) D(d1)");
    EXPECT_EQ(recording.notifications->delivered.size(), 2u);
}

TEST_F(AppTest, TwoProcessesImportingAtTheSameMomentLoseNoImport)
{
    struct Case {
        const char* name;
        int sharedBundles; // of ten expanders each, beside "Shared"
        int importsEach;
        bool writersThread; // as on the desktop: each save on the writer's thread, the lock waited for briefly
    };
    const Case cases[] = {
        { "a small library, written on the caller's thread", 0, 90, false },
        // Each write of a large file gives the other process the time to save in between; the
        // expanders are cheap to read, so that a loaded sanitizer build merges within the end's
        // wait for the lock.
        { "a large library, written on the writer's thread", 150, 12, true },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / ("both" + std::to_string(++index)) / "bundles.qlbundles";
        std::filesystem::create_directories(file.parent_path());
        // "Shared", plus sharedBundles bundles "B<b>" of ten expanders each. Each output is 600
        // 'x' followed by a number; bundle 3's expander 4 ends in "34".
        JSONDictionary library = libraryOf("Shared()");
        const std::string filler(600, 'x');
        for (int b = 0; b < c.sharedBundles; ++b) {
            JSONDictionary bundle = libraryOf("B" + std::to_string(b) + "()")["bundles"][0];
            for (int e = 0; e < 10; ++e) {
                JSONDictionary expander = libraryOf("X(e" + std::to_string(e) + ")")["bundles"][0]["expanders"][0];
                expander["output_template"] = filler + std::to_string(b * 10 + e);
                bundle["expanders"].push_back(std::move(expander));
            }
            library["bundles"].push_back(std::move(bundle));
        }
        writeFile(file, library.dump(4));
        // Each process imports its own files, "P<process>-<i>".
        auto bundleFile = [&](int process, int i) {
            return file.parent_path() / ("P" + std::to_string(process) + "-" + std::to_string(i) + ".qlbundle");
        };
        for (int process = 0; process < 2; ++process) {
            for (int i = 0; i < c.importsEach; ++i) {
                writeFile(bundleFile(process, i),
                    R"({"name": "P)" + std::to_string(process) + "-" + std::to_string(i) + R"(", "expanders": []})");
            }
        }

        // Both start together, with no bus or anything else shared but the file.
        // Each ends at once, as a killed one would: only saveBeforeEnd() writes what waits.
        const auto statuses = exitStatusesOfProcessesStartedTogether(2, [&](int process) -> int {
            // Each forked process has an environment and an App of its own.
            RecordingEnvironment own(file, resources);
            auto loop = std::make_shared<ManualSaveScheduler>();
            // The writer's-thread case posts results as the desktop loop would, and waits for the
            // lock no longer than the event loop does.
            if (c.writersThread) {
                loop->posts = true;
                own.environment.saveScheduler = loop;
                own.environment.lockWait = App::lockWaitOnEventLoop;
            }
            App app(own.environment);
            for (int i = 0; i < c.importsEach; ++i) {
                // Imports, saves, then runs the writer's results until it is done or 10 s pass
                // with nothing.
                app.bundleStore().importBundle(bundleFile(process, i), true);
                app.saveIfPending();
                while (app.isWriting() && loop->runPosted()) { }
            }
            // On a busy machine the other process can hold the lock past a save's wait: the user
            // is told the library is busy, and the change waits for the end's save, as it would
            // when the application quits.
            app.saveBeforeEnd();
            // Notices other than "The library is busy" fail the child and are printed to its
            // standard error.
            bool onlyBusy = true;
            for (const auto& notice : own.notifications->delivered) {
                if (notice.title != u16(u"The library is busy")) {
                    onlyBusy = false;
                    std::cerr << "told: " << toUtf8(notice.title) << ": " << toUtf8(notice.description) << '\n';
                }
            }
            // 0 only when the library was loaded, nothing is pending, and nothing but busy notices
            // came.
            _exit(app.isLoaded() && !app.hasPendingSave() && onlyBusy ? 0 : 1);
        });
        EXPECT_EQ(statuses, std::vector<int>(2, 0));

        std::multiset<std::string> names;
        const auto written = JSONDictionary::parse(readFile(file));
        for (const auto& bundle : written["bundles"])
            names.insert(bundle["name"].get<std::string>());
        // Every name must appear once. For example, the second case gives 1 + 150 + 2 × 12 = 175.
        EXPECT_EQ(names.size(), std::size_t(1 + c.sharedBundles + 2 * c.importsEach));
        EXPECT_EQ(names.count("Shared"), 1u);
        for (int process = 0; process < 2; ++process) {
            for (int i = 0; i < c.importsEach; ++i)
                EXPECT_EQ(names.count("P" + std::to_string(process) + "-" + std::to_string(i)), 1u);
        }
    }
}

/// The other writer read the library "A(a1,a2) B(b1)" as the application loaded or installed it, and renames
/// its version into place after the application's first change was saved; the application's
/// second change then meets it.
struct LateWriterCase {
    const char* name;
    std::function<void(BundleStore&)> firstChange;
    const char* theirs;
    const char* merged;
};

TEST_F(AppTest, AVersionMadeBeforeOurLastSaveLosesNothingOfThatSaveAndDeletesWhatItCouldSee)
{
    // Appends an empty bundle with that name.
    auto addBundle
        = [](const char* name) { return [=](BundleStore& store) { appendBundle(store, std::string(name) + "()"); }; };
    // `theirs` is the other writer's version, based on "A(a1,a2) B(b1)" as it was before the first
    // change.
    const LateWriterCase cases[] = {
        { "an import it never saw is kept", addBundle("N"), "A(a1,a2) B(b1) S()", "A(a1,a2) B(b1) N() S()" },
        { "an edit it never saw is kept", [](BundleStore& store) { expanderNamed(store, u"a1").setName(u"a1x"); },
            "A(a1,a2) B(b1,b2)", "A(a1x,a2) B(b1,b2)" },
        { "an expander it never saw is kept",
            [](BundleStore& store) {
                auto& bundle = *store.bundles()[0];
                auto expanders = bundle.expanders();
                expanders.push_back(std::make_shared<CustomExpander>(libraryOf("X(a3)")["bundles"][0]["expanders"][0]));
                bundle.setExpanders(expanders);
            },
            "A(a1,a2) Bh(b1)", "A(a1,a2,a3) Bh(b1)" },
        { "a bundle it deleted that the application had loaded stays deleted", addBundle("N"), "A(a1,a2)",
            "A(a1,a2) N()" },
    };
    int index = 0;
    for (const Start start : { Start::existingFile, Start::firstRun })
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(start)) + ": " + c.name);
            const auto file = dir.path() / ("late" + std::to_string(++index)) / "bundles.qlbundles";
            RecordingEnvironment recorder = libraryAt(file, "A(a1,a2) B(b1)", start);
            App app(recorder.environment);

            // The first change is saved.
            c.firstChange(app.bundleStore());
            // The other writer writes its version under a temporary name and renames it over the
            // library, so the App sees a whole file.
            writeFile(file.parent_path() / "theirs", libraryOf(c.theirs).dump(4));
            std::filesystem::rename(file.parent_path() / "theirs", file);
            // The second change meets the other writer's file and merges.
            app.bundleStore().bundles()[0]->setBundleDescription(u"second change");

            // What the first save wrote, which the other writer never saw, is kept. What it
            // deleted from the library it saw, such as B, stays deleted. Nothing counts as a
            // conflict.
            EXPECT_EQ(outlineOf(JSONDictionary::parse(readFile(file))), c.merged);
            EXPECT_EQ(outlineOf(app.bundleStore().dictionary()), c.merged);
            EXPECT_TRUE(recorder.notifications->delivered.empty())
                << toUtf8(recorder.notifications->delivered[0].description);
        }
}

/// A file of unsaved changes as an earlier run keeps it beside the library: the library it
/// started from and the one it could not write.
std::string keptChanges(const std::string& base, const std::string& library)
{
    // The kept file's "base" and "library" are both full library objects built from the outlines.
    return JSONDictionary { { "base", libraryOf(base) }, { "library", libraryOf(library) } }.dump(4);
}

/// What an earlier run that could not write its last changes names their file.
constexpr const char* keptChangesName = "bundles.qlbundles.1700000000.4242.unsaved";

TEST_F(AppTest, ProcessesStartingTogetherBesideKeptChangesTakeThemInOnce)
{
    // An earlier run kept an import; three processes start at once (one waits for the lock no
    // longer than the desktop's event loop does), again and again.
    constexpr int rounds = 10;
    constexpr int processes = 3;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round uses a folder of its own, with library "A(a1) B(b1)" and kept changes that
        // add K.
        const auto file = dir.path() / ("together" + std::to_string(round)) / "bundles.qlbundles";
        std::filesystem::create_directories(file.parent_path());
        writeFile(file, libraryOf("A(a1) B(b1)").dump(4));
        const auto kept = file.parent_path() / keptChangesName;
        writeFile(kept, keptChanges("A(a1) B(b1)", "A(a1) B(b1) K(k1)"));

        const auto statuses = exitStatusesOfProcessesStartedTogether(processes, [&](int process) {
            RecordingEnvironment own(file, resources);
            // Process 0 waits for the lock as the desktop's event loop does; the others use the
            // environment's wait.
            if (process == 0)
                own.environment.lockWait = App::lockWaitOnEventLoop;
            App app(own.environment);
            return app.isLoaded() ? 0 : 1;
        });
        EXPECT_EQ(statuses, std::vector<int>(processes, 0));
        // K is taken in exactly once, whichever process took it, and the kept file is removed.
        EXPECT_EQ(outlineOf(JSONDictionary::parse(readFile(file))), "A(a1) B(b1) K(k1)");
        EXPECT_FALSE(std::filesystem::exists(kept));
    }
}

TEST_F(AppTest, OneStartReadsNoMoreKeptChangesThanItsBoundAndLeavesTheRestInOrderForTheNext)
{
    const auto library = dir.path() / "bounded" / "bundles.qlbundles";
    std::filesystem::create_directories(library.parent_path());
    std::vector<std::filesystem::path> files;
    // Five kept files, each adding K<i>. Their middle numbers, 10 to 14, all have two digits, so
    // name order is also number order.
    for (int i = 0; i < 5; ++i) {
        files.push_back(
            library.parent_path() / ("bundles.qlbundles.1700000000." + std::to_string(10 + i) + ".unsaved"));
        writeFile(files.back(), keptChanges("A()", "A() K" + std::to_string(i) + "()"));
    }
    // Room for two files and a half at each start.
    const auto mostRead = static_cast<long long>(std::filesystem::file_size(files[0])) * 5 / 2;
    // The library as BundleStore writes it, so the merge works against the form this code saves.
    JSONDictionary onDisk = BundleStore(libraryOf("A()")).dictionary(); // as this version writes it
    std::string expected = "A()";
    for (std::size_t taken = 0, starts = 0; taken < files.size() && starts < files.size(); ++starts) {
        // mostRead is two and a half files' bytes. For example, 400-byte files give 1000 bytes:
        // two fit, and a third would go over. Each pass plays one start and takes the first two
        // files left, in name order (2, 2, then 1), and the test removes them as a start would.
        auto merged = mergeKeptChanges(library, onDisk, mostRead);
        EXPECT_EQ(merged.taken.size(), std::min<std::size_t>(2, files.size() - taken));
        for (const auto& file : merged.taken) {
            EXPECT_EQ(file, files[taken]);
            expected += " K" + std::to_string(taken++) + "()";
            std::filesystem::remove(file);
        }
        // After this start the library holds every K taken so far, in order.
        EXPECT_EQ(outlineOf(merged.library), expected);
        onDisk = std::move(merged.library);
    }
    EXPECT_EQ(expected, "A() K0() K1() K2() K3() K4()");
}

TEST_F(AppTest, KeptChangesBehindAFileThisVersionCannotTakeInAreMergedAndThatFileIsSetAsideOnce)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        int goodFiles;
    };
    const Case cases[] = {
        { "a file over the bound",
            [](const auto& file) {
                writeFile(file, keptChanges("A()", "A() Over()"));
                // One byte past largestKeptChangesFileSize.
                std::filesystem::resize_file(file, std::uintmax_t(largestKeptChangesFileSize) + 1);
            },
            3 },
        { "another program's file", [](const auto& file) { writeFile(file, "not changes Quillet kept"); }, 3 },
        { "ten thousand behind another program's file",
            [](const auto& file) { writeFile(file, R"({"base": {"bundles": 1}, "library": {}})"); }, 10000 },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / ("behind" + std::to_string(++index)) / "bundles.qlbundles";
        std::filesystem::create_directories(file.parent_path());
        writeFile(file, libraryOf("A()").dump(4));
        // Sorts first: the good ones come after it.
        const auto blocking = file.parent_path() / "bundles.qlbundles.1600000000.1.unsaved";
        c.make(blocking);
        // Its size, to show later that the set-aside file is the same one.
        const auto blockingSize = std::filesystem::file_size(blocking);
        // The good files come after it, each adding K<i>.
        for (int i = 0; i < c.goodFiles; ++i) {
            writeFile(file.parent_path() / ("bundles.qlbundles.1700000000." + std::to_string(i) + ".unsaved"),
                keptChanges("A()", "A() K" + std::to_string(i) + "()"));
        }
        {
            RecordingEnvironment own(file, resources);
            // One start takes in every good file despite the file before them.
            App app(own.environment);
            std::set<std::string> names;
            const auto written = JSONDictionary::parse(readFile(file));
            for (const auto& bundle : written["bundles"])
                names.insert(bundle["name"].get<std::string>());
            EXPECT_EQ(names.size(), std::size_t(1 + c.goodFiles));
            for (int i = 0; i < c.goodFiles; ++i)
                EXPECT_TRUE(names.contains("K" + std::to_string(i))) << i;
            // The blocking file is renamed with ".unread" added, which keptChangesBeside no longer
            // lists.
            const auto setAside = std::filesystem::path(blocking.string() + ".unread");
            EXPECT_FALSE(std::filesystem::exists(blocking));
            ASSERT_TRUE(std::filesystem::exists(setAside)) << "lost";
            EXPECT_EQ(std::filesystem::file_size(setAside), blockingSize);
            EXPECT_TRUE(keptChangesBeside(file).empty()) << "the next start reads it again";
            // A notice names the path it was set aside under.
            const auto told = std::find_if(
                own.notifications->delivered.begin(), own.notifications->delivered.end(), [](const auto& notice) {
                    return notice.title == u16(u"Changes kept from an earlier run were not read");
                });
            ASSERT_NE(told, own.notifications->delivered.end());
            EXPECT_GE(told->description.indexOf(fromUtf8(setAside.string())), 0);
        }
    }
}

TEST_F(AppTest, OnlyChangesThisProgramKeptAreTakenInAllInOneSaveAndWhatTheyChangedIsTold)
{
    const std::string library = "A(a1) B(b1) C()";
    using Made = std::vector<std::filesystem::path>;
    using Make = std::function<Made(const std::filesystem::path& folder)>;
    // Writes content under a name, keptChangesName unless one is given, and returns the path made.
    auto file = [](std::string content, std::string name = keptChangesName) -> Make {
        return [=](const auto& folder) {
            writeFile(folder / name, content);
            return Made { folder / name };
        };
    };
    const std::string importKept = keptChanges(library, library + " K(k1)");
    // As many as a start must take in at once, all against one base.
    constexpr int keptFileCount = 1000;
    std::string manyImports = library;
    // 1000 files whose middle numbers run from 1000 to 1999, all with four digits. Each adds K<i>
    // to the same base.
    Make manyFiles = [&](const auto& folder) {
        Made made;
        for (int i = 0; i < keptFileCount; ++i) {
            const std::string name = "K" + std::to_string(i) + "()";
            made.push_back(folder / ("bundles.qlbundles.1700000000." + std::to_string(1000 + i) + ".unsaved"));
            writeFile(made.back(), keptChanges(library, library + " " + name));
        }
        return made;
    };
    // The library expected after all 1000 are taken in.
    for (int i = 0; i < keptFileCount; ++i)
        manyImports += " K" + std::to_string(i) + "()";

    struct Case {
        const char* name;
        Make make;
        /// The library afterwards.
        std::string library;
        /// What the notice of the changes taken in says (a text it holds); none: nothing is
        /// taken in, and what was made is left as it is.
        const char16_t* told;
        bool needsAnotherUser = false;
    };
    // The first four cases are taken in. Every later one must be set aside or left alone, with the
    // library unchanged.
    const Case cases[] = {
        { "an import kept by an earlier run", file(importKept), library + " K(k1)", u"Added: \u201CK\u201D." },
        { "every bundle deleted", file(R"({"base": )" + libraryOf(library).dump() + R"(, "library": {"bundles": []}})"),
            "", u"Deleted: \u201CA\u201D, \u201CB\u201D, \u201CC\u201D." },
        { "an expander deleted and another added", file(keptChanges(library, "A() B(b1,b2) C()")), "A() B(b1,b2) C()",
            u"Deleted: \u201CA\u201D \u203A \u201Ca1\u201D. Changed: \u201CA\u201D, \u201CB\u201D." },
        { "1,000 files, each an import", manyFiles, manyImports,
            u"Added: \u201CK0\u201D, \u201CK1\u201D, \u201CK2\u201D" },
        { "a library without its bundles", file(R"({"base": )" + libraryOf(library).dump() + R"(, "library": {}})"),
            library, nullptr },
        { "parts of the wrong type", file(R"({"base": 3, "library": [1]})"), library, nullptr },
        { "not JSON", file("{"), library, nullptr },
        { "a name that only ends like one", file(importKept, "bundles.qlbundles.notes.unsaved"), library, nullptr },
        { "another file's name", file(importKept, "other.qlbundles.1700000000.4242.unsaved"), library, nullptr },
        { "a link to kept changes outside the folder",
            [&](const auto& folder) {
                const auto elsewhere = folder.parent_path() / (folder.filename().string() + "-elsewhere.unsaved");
                writeFile(elsewhere, importKept);
                std::filesystem::create_symlink(elsewhere, folder / keptChangesName);
                return Made { folder / keptChangesName, elsewhere };
            },
            library, nullptr },
        { "another user's file",
            [&](const auto& folder) {
                writeFile(folder / keptChangesName, importKept);
                chown((folder / keptChangesName).c_str(), 65534, 65534);
                return Made { folder / keptChangesName };
            },
            library, nullptr, true },
        { "larger than two libraries",
            [&](const auto& folder) {
                writeFile(folder / keptChangesName, R"({"base": )");
                std::filesystem::resize_file(folder / keptChangesName, std::uintmax_t(200) << 20);
                return Made { folder / keptChangesName };
            },
            library, nullptr },
        { "a pipe",
            [&](const auto& folder) {
                mkfifo((folder / keptChangesName).c_str(), 0600);
                return Made { folder / keptChangesName };
            },
            library, nullptr },
        { "a folder",
            [&](const auto& folder) {
                std::filesystem::create_directory(folder / keptChangesName);
                return Made { folder / keptChangesName };
            },
            library, nullptr },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file to another user needs root, so that case is skipped otherwise.
        if (c.needsAnotherUser && geteuid() != 0) {
            std::cerr << "skipped (only root can give a file to another user): " << c.name << '\n';
            continue;
        }
        const auto folder = dir.path() / ("kept" + std::to_string(++index));
        const auto libraryFile = folder / "bundles.qlbundles";
        std::filesystem::create_directories(folder);
        writeFile(libraryFile, libraryOf(library).dump(4));
        const std::string before = readFile(libraryFile);
        const Made made = c.make(folder);
        // Types come from symlink_status, so a link is recorded as a link.
        std::vector<std::filesystem::file_type> types;
        for (const auto& path : made)
            types.push_back(std::filesystem::symlink_status(path).type());
        RecordingEnvironment recorder(libraryFile, resources);

        // Watches renames from before the App starts, so every save of the start is counted.
        SavesInFolder saves(folder, libraryFile.filename().string());
        const auto ioBefore = ProcessIO::now();
        App app(recorder.environment);
        const auto ioAfter = ProcessIO::now();

        EXPECT_EQ(outlineOf(JSONDictionary::parse(readFile(libraryFile))), c.library);
        EXPECT_EQ(outlineOf(app.bundleStore().dictionary()), c.library);
        // What is not read whole is judged before it is read; all the changes go in one save.
        EXPECT_LT(ioAfter.bytesRead - ioBefore.bytesRead, 16 << 20);
        // At most one rename into place, so every file taken in goes in one save. -1 would mean
        // inotify could not watch the folder.
        const int written = saves.count();
        EXPECT_GE(written, 0);
        EXPECT_LE(written, 1);
        const auto& delivered = recorder.notifications->delivered;
        if (c.told) {
            EXPECT_EQ(delivered.size(), 1u);
            if (!delivered.empty()) {
                EXPECT_EQ(delivered[0].title, u16(u"Changes kept from an earlier run were merged"));
                EXPECT_NE(delivered[0].description.indexOf(c.told), -1) << toUtf8(delivered[0].description);
            }
            // A taken file is removed, and a link counts as a file here.
            for (const auto& path : made)
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << path;
        } else {
            // Named as kept changes, it is set aside, as it is, under a name no start lists again;
            // anything else is left as it is.
            EXPECT_EQ(readFile(libraryFile), before);
            // The library is unchanged. A path at keptChangesName is set aside with ".unread"
            // added and keeps its type; any other path made stays where and what it was.
            bool setAside = false;
            for (std::size_t i = 0; i < made.size(); ++i) {
                auto path = made[i];
                if (path == folder / keptChangesName) {
                    path += ".unread";
                    setAside = true;
                    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(made[i])));
                }
                EXPECT_EQ(std::filesystem::symlink_status(path).type(), types[i]) << path;
            }
            // Nothing is left for the next start to list.
            EXPECT_TRUE(keptChangesBeside(libraryFile).empty());
            // One "not read" notice exactly when something was set aside.
            ASSERT_EQ(delivered.size(), setAside ? 1u : 0u);
            if (setAside) {
                EXPECT_EQ(delivered[0].title, u16(u"Changes kept from an earlier run were not read"));
            }
        }
    }
}

TEST_F(AppTest, AVersionPutInPlaceAfterTheLastSaveIsMergedAtTheEnd)
{
    // The lock is free, held by another holder, or impossible to take because the lock path is a
    // dangling link.
    enum class Lock { free, heldByAnother, unavailable };
    struct Case {
        const char* name;
        Lock lock;
        /// A change made after the sync tool's rename, whose save cannot be made (the lock is
        /// not to be had): it waits for the end.
        bool changeWaits;
        /// The end's last notice (a text it holds); none: nothing is said.
        const char16_t* told;
        const char* library;
    };
    const Case cases[] = {
        { "written at the end", Lock::free, false, nullptr, "A(a1) Bs(b1) N(n1)" },
        { "kept beside the library while another program holds its lock", Lock::heldByAnother, false,
            u"Another program held the library's lock; your last changes were kept in ", "A(a1) Bs(b1) N(n1)" },
        { "kept with a waiting change when no lock can be had", Lock::unavailable, true,
            u"Quillet could not lock the library; your last changes were kept in ", "A2(a1) Bs(b1) N(n1)" },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / ("end" + std::to_string(++index)) / "bundles.qlbundles";
        std::filesystem::create_directories(file.parent_path());
        writeFile(file, libraryOf("A(a1) B(b1)").dump(4));
        RecordingEnvironment recorder(file, resources);
        // Held in a unique_ptr so the test picks the moment the App ends.
        auto app = std::make_unique<App>(recorder.environment);
        // The import of N is saved, so the last save holds "A(a1) B(b1) N(n1)".
        appendBundle(app->bundleStore(), "N(n1)");
        ASSERT_EQ(outlineOf(JSONDictionary::parse(readFile(file))), "A(a1) B(b1) N(n1)");

        // Just before the quit, a sync tool renames in its copy of the version before the
        // import, with a change of its own.
        writeFile(file.parent_path() / "synced", libraryOf("A(a1) Bs(b1)").dump(4));
        std::filesystem::rename(file.parent_path() / "synced", file);
        const auto lockFile = FileLock::lockFilePath(file);
        std::optional<test::LockHolder> holder;
        if (c.lock == Lock::heldByAnother)
            holder.emplace(lockFile);
        // Replaces the lock file with a link to a path that does not exist.
        if (c.lock == Lock::unavailable) {
            std::filesystem::remove(lockFile);
            std::filesystem::create_symlink(dir.path() / "nowhere", lockFile);
        }
        if (c.changeWaits) {
            // Renaming A cannot be saved without the lock, so it waits.
            app->bundleStore().bundles()[0]->setName(u"A2");
            ASSERT_TRUE(app->hasPendingSave());
        }
        // The end meets the sync tool's version, which is newer than the last save.
        app.reset();

        const auto& delivered = recorder.notifications->delivered;
        // When the lock cannot be had, the end keeps its changes beside the library and says
        // where. The file keeps the sync tool's version until the next start merges them in.
        if (c.told) {
            EXPECT_NE(delivered.empty() ? -1 : delivered.back().description.indexOf(c.told), -1)
                << (delivered.empty() ? "nothing was said" : toUtf8(delivered.back().description));
            EXPECT_EQ(outlineOf(JSONDictionary::parse(readFile(file))), "A(a1) Bs(b1)");
            // The lock is freed and the lock path removed before a new App starts.
            holder.reset();
            std::filesystem::remove(lockFile);
            App next(RecordingEnvironment(file, resources).environment);
        } else {
            EXPECT_TRUE(delivered.empty()) << toUtf8(delivered[0].description);
        }
        EXPECT_EQ(outlineOf(JSONDictionary::parse(readFile(file))), c.library);
        // No ".unsaved" file remains, in any case.
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            EXPECT_NE(entry.path().extension(), ".unsaved") << entry.path();
    }
}

TEST_F(AppTest, ASaveWaitsForAnotherProcesssLockOnlyAsLongAsItMayAndLosesNothing)
{
    struct Case {
        const char* name;
        /// Whether the application ends while the lock is held (else its next save comes after).
        bool endsWhileHeld;
    };
    const Case cases[] = {
        { "written by the next save once the lock is free", false },
        { "kept at the end and merged by the next start", true },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / ("held" + std::to_string(++index)) / "bundles.qlbundles";
        std::filesystem::create_directories(file.parent_path());
        writeFile(file, libraryOf("A(a1) B(b1)").dump(4));
        const std::string before = readFile(file);
        RecordingEnvironment recorder(file, resources);
        // A save waits 20 ms for the lock, then gives up.
        recorder.environment.lockWait = std::chrono::milliseconds(20);
        // Holds the lock through the first part of the test.
        test::LockHolder holder(FileLock::lockFilePath(file));
        auto app = std::make_unique<App>(recorder.environment);

        // Two changes, neither saved, and the user is told only once that the library is busy.
        app->bundleStore().bundles()[0]->setName(u"A1");
        app->bundleStore().bundles()[0]->setName(u"A2");
        EXPECT_EQ(readFile(file), before);
        EXPECT_TRUE(app->hasPendingSave());
        const auto& delivered = recorder.notifications->delivered;
        ASSERT_EQ(delivered.size(), 1u) << "the user is told once";
        EXPECT_EQ(delivered[0].title, u16(u"The library is busy"));

        if (c.endsWhileHeld) {
            // The end cannot write either. The next start takes in what it kept and leaves nothing
            // pending.
            app.reset();
            EXPECT_EQ(readFile(file), before);
            holder.release();
            App next(RecordingEnvironment(file, resources).environment);
            EXPECT_FALSE(next.hasPendingSave());
        } else {
            // Otherwise the lock is freed, and the next save writes the change.
            holder.release();
            app->saveIfPending();
            EXPECT_FALSE(app->hasPendingSave());
        }
        EXPECT_EQ(outlineOf(JSONDictionary::parse(readFile(file))), "A2(a1) B(b1)");
        // Besides the library, only lock files may remain.
        int left = 0;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            left += entry.path().filename() != file.filename() && !entry.path().filename().string().ends_with(".lock");
        EXPECT_EQ(left, 0) << "a file of unsaved changes was left";
    }
}

TEST_F(AppTest, TwoProcessesImportingBesideAnAwkwardLockFileLoseNothingUnsaid)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& lockFile)> make;
    };
    const Case cases[] = {
        { "a folder", [](const auto& lock) { std::filesystem::create_directory(lock); } },
        { "another user's read-only file",
            [](const auto& lock) {
                writeFile(lock, "");
                chmod(lock.c_str(), 0444);
            } },
        { "mode 000",
            [](const auto& lock) {
                writeFile(lock, "");
                chmod(lock.c_str(), 0);
            } },
        { "a link to a file",
            [](const auto& lock) {
                writeFile(lock.parent_path() / "elsewhere", "");
                std::filesystem::create_symlink(lock.parent_path() / "elsewhere", lock);
            } },
    };
    constexpr int importsEach = 30;
    // Run as root, the children are another user: the lock file is not theirs.
    const bool dropUser = geteuid() == 0;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = dir.path() / ("awkward" + std::to_string(++index));
        const auto file = folder / "bundles.qlbundles";
        std::filesystem::create_directories(folder);
        // An empty library, beside 30 bundle files for each process.
        writeFile(file, R"({"bundles": []})");
        for (int process = 0; process < 2; ++process) {
            for (int i = 0; i < importsEach; ++i) {
                const std::string name = "P" + std::to_string(process) + "-" + std::to_string(i);
                writeFile(folder / (name + ".qlbundle"), R"({"name": ")" + name + R"(", "expanders": []})");
            }
        }
        // The awkward thing is put at the lock file's path.
        c.make(FileLock::lockFilePath(file));
        if (dropUser) {
            // Run as root: the temporary folder is opened to others, and the library's folder and
            // file are given to the user the children become.
            chmod(dir.path().c_str(), 0755);
            chown(folder.c_str(), 65534, 65534);
            chown(file.c_str(), 65534, 65534);
        }

        // Each ends at once, its refused imports still waiting.
        const auto outcomes = exitStatusesOfProcessesStartedTogether(2, [&](int process) -> int {
            // setgid comes before setuid, since a non-root process cannot change its group after
            // setuid. If either fails, the child ends with 10.
            if (dropUser && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(10);
            RecordingEnvironment own(file, resources);
            App app(own.environment);
            for (int i = 0; i < importsEach; ++i) {
                const std::string name = "P" + std::to_string(process) + "-" + std::to_string(i);
                app.bundleStore().importBundle(folder / (name + ".qlbundle"), false);
            }
            // Each import announced has a scheduled notification.
            const auto announced = own.notifications->scheduledBundleNames.size();
            // Refused: announced (they are in the library), the user told, the imports still waiting.
            if (announced == importsEach && app.hasPendingSave() && !own.notifications->delivered.empty()
                && own.notifications->delivered[0].description.indexOf(u"cannot lock the library") >= 0)
                _exit(3);
            // Outcome 3 means every import was announced but left pending, and the user was told
            // the library cannot be locked. Outcome 0 means every import was announced and no
            // notice came. Anything else is 1.
            _exit(announced == importsEach && own.notifications->delivered.empty() ? 0 : 1);
        });
        std::multiset<std::string> names;
        const auto library = JSONDictionary::parse(readFile(file));
        for (const auto& bundle : library["bundles"])
            names.insert(bundle["name"].get<std::string>());
        for (int process = 0; process < 2; ++process) {
            SCOPED_TRACE("process " + std::to_string(process));
            // Each process ends 0 or 3, and the file matches: 0 puts each of its imports in once,
            // 3 puts none in.
            ASSERT_TRUE(outcomes[std::size_t(process)] == 0 || outcomes[std::size_t(process)] == 3)
                << outcomes[std::size_t(process)];
            const std::size_t expected = outcomes[std::size_t(process)] == 0 ? 1 : 0;
            for (int i = 0; i < importsEach; ++i)
                EXPECT_EQ(names.count("P" + std::to_string(process) + "-" + std::to_string(i)), expected);
        }
    }
}

TEST_F(AppTest, FilesThatCannotBeReadInTheLibrarysPlaceAreEachKeptAsideUnderTheirOwnName)
{
    std::filesystem::create_directories(libraryFile.parent_path());
    writeFile(libraryFile, R"({"bundles": []})");
    App app(recording.environment);
    // Two broken hand saves within a second.
    const std::string texts[] = { "not a library", "not a library either" };
    // Each text is a hand save the App cannot read, and the next change saves over it.
    for (const auto& text : texts) {
        writeFile(libraryFile, text);
        app.bundleStore().setBundles({ std::make_shared<Bundle>() });
        EXPECT_EQ(storedBundleNames(), std::vector<std::string> { "New Bundle" });
    }
    const auto& delivered = recording.notifications->delivered;
    ASSERT_EQ(delivered.size(), 2u);
    // Each notice opens with this text and ends with the kept path and one last character, which
    // the substring below cuts off.
    const icu::UnicodeString lead = u"Quillet could not read the file that replaced it, so that file was kept as ";
    std::set<std::string> names;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& description = delivered[i].description;
        ASSERT_TRUE(description.startsWith(lead)) << toUtf8(description);
        const std::string kept
            = toUtf8(description.tempSubString(lead.length(), description.length() - lead.length() - 1));
        // The kept file holds the unreadable text.
        EXPECT_EQ(readFile(kept), texts[i]) << kept;
        names.insert(kept);
    }
    // Two different names, so the second did not overwrite the first even though both were made
    // within a second.
    EXPECT_EQ(names.size(), 2u);
    // Two ".unreadable" files in the folder.
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(libraryFile.parent_path()))
        kept += entry.path().extension() == ".unreadable";
    EXPECT_EQ(kept, 2);
}

TEST_F(AppTest, AChangeOverTheLibrarysBoundWaitsAndWhatIsToldOfItHoldsAcrossARestart)
{
    // Whether the change is made small again before the end.
    for (const bool madeSmall : { true, false }) {
        SCOPED_TRACE(madeSmall ? "made small again" : "still too large at the end");
        std::filesystem::create_directories(libraryFile.parent_path());
        writeFile(libraryFile, R"({"bundles": [{"name": "A", "expanders": []}]})");
        const std::string before = readFile(libraryFile);
        // The recording is shared across passes, so its notifications are cleared for each.
        recording.notifications->delivered.clear();
        {
            App app(recording.environment);
            Bundle& bundle = *app.bundleStore().bundles()[0];
            // A description of largestLibraryFileSize characters makes the library too large to
            // save.
            bundle.setBundleDescription(fromUtf8(std::string(std::size_t(detail::largestLibraryFileSize), 'x')));
            EXPECT_EQ(readFile(libraryFile), before);
            EXPECT_TRUE(app.hasPendingSave());
            ASSERT_EQ(recording.notifications->delivered.size(), 1u);
            EXPECT_EQ(recording.notifications->delivered[0].title, u16(u"File could not be saved"));
            EXPECT_NE(recording.notifications->delivered[0].description.indexOf(u"would be larger than 64 MB"), -1);
            if (madeSmall) {
                // Making it small again saves it and clears the pending change.
                bundle.setBundleDescription(u"small again");
                EXPECT_FALSE(app.hasPendingSave());
            }
        }
        // What the user was told holds after a restart: the change is in the library, or the
        // notices said that it is lost if Quillet ends first, and that it was.
        App again(recording.environment);
        // After a restart, the description is "small again", or empty when the change was lost.
        const auto description = again.bundleStore().bundles()[0]->bundleDescription();
        EXPECT_EQ(description, madeSmall ? u16(u"small again") : icu::UnicodeString());
        // No notice claims the change was kept, and when it was lost, each notice says so.
        for (const auto& notice : recording.notifications->delivered) {
            EXPECT_EQ(notice.description.indexOf(u"kept"), -1) << toUtf8(notice.description);
            if (!madeSmall) {
                EXPECT_NE(notice.description.indexOf(u"lost"), -1) << toUtf8(notice.description);
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator(libraryFile.parent_path()))
            EXPECT_NE(entry.path().extension(), ".unsaved") << "a kept change that no start can take in";
        // Clears the folder for the next pass.
        std::filesystem::remove_all(libraryFile.parent_path());
    }
}

TEST_F(AppTest, ADanglingLibraryLinkIsNeverReplacedByAFile)
{
    std::filesystem::create_directories(libraryFile.parent_path());
    writeFile(libraryFile, R"({"bundles": []})");
    App app(recording.environment);
    // After loading, the library becomes a link into a folder that does not exist.
    std::filesystem::remove(libraryFile);
    std::filesystem::create_symlink(dir.path() / "unmounted" / "bundles.qlbundles", libraryFile);

    app.bundleStore().setBundles({ std::make_shared<Bundle>() });
    // The save fails, and the link stays instead of a file being made in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(libraryFile));
    EXPECT_EQ(recording.notifications->delivered.back().title, u16(u"File could not be saved"));
}

TEST_F(AppTest, AStartHoldingTheLockRemovesItsOwnTemporaryFilesWhateverTheirAgeAndNothingElse)
{
    std::filesystem::create_directories(libraryFile.parent_path());
    writeFile(libraryFile, R"({"bundles": []})");
    const auto folder = libraryFile.parent_path();
    // Only root can give a file to another user.
    const bool canGiveAway = geteuid() == 0; // a file of another user
    struct Row {
        std::string name;
        enum { fresh, stale, link, foreign } kind;
        bool removedWhenFree;
    };
    // Names ".bundles.qlbundles." followed by six letters or digits are the App's temporary files.
    // A name with five characters, one with a "-" and one for another file are not. Links and
    // files owned by another user are never removed.
    const std::vector<Row> rows {
        { ".bundles.qlbundles.Ab12Cd", Row::stale, true },
        { ".bundles.qlbundles.Zz99Yy", Row::fresh, true },
        { ".bundles.qlbundles.Qq11Rr", Row::link, false },
        { ".bundles.qlbundles.Fo0Rgn", Row::foreign, false },
        { ".bundles.qlbundles.Ab12C", Row::stale, false },
        { ".bundles.qlbundles.Ab-2Cd", Row::stale, false },
        { ".other.qlbundles.Ab12Cd", Row::stale, false },
    };
    // Each pass recreates every row.
    for (const bool lockHeldElsewhere : { true, false }) {
        for (const auto& row : rows) {
            const auto file = folder / row.name;
            std::filesystem::remove(file);
            if (row.kind == Row::link) {
                std::filesystem::create_symlink(libraryFile, file);
                continue;
            }
            writeFile(file, "{");
            // Stale files are backdated an hour; fresh ones keep the current time.
            if (row.kind == Row::stale)
                std::filesystem::last_write_time(
                    file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
            if (row.kind == Row::foreign && canGiveAway) {
                ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
            }
        }
        std::optional<FileLock> other;
        // The library's lock is held through a FileLock made before the App, and the App waits
        // only 50 ms.
        if (lockHeldElsewhere)
            other.emplace(libraryFile, std::chrono::milliseconds(0)); // a save of another process under way
        auto environment = recording.environment;
        environment.lockWait = std::chrono::milliseconds(50);
        App app(environment);
        for (const auto& row : rows) {
            // Without root, the "foreign" file belongs to this user, so it is not checked.
            if (row.kind == Row::foreign && !canGiveAway)
                continue;
            // symlink_status checks a link itself, not its target.
            const bool removed = !std::filesystem::exists(std::filesystem::symlink_status(folder / row.name));
            // A row is removed only when the lock was free and the row says so, fresh or stale
            // alike.
            EXPECT_EQ(removed, row.removedWhenFree && !lockHeldElsewhere)
                << row.name << (lockHeldElsewhere ? " with the lock held elsewhere" : "");
        }
    }
}

TEST_F(AppTest, DeliverNotificationPassesTheErrorsTexts)
{
    App app(recording.environment);
    recording.notifications->delivered.clear(); // "Default bundles not found"
    // The title is the App's fixed text; the description is the error's own.
    app.deliverNotification(ExpandingError(u"Missing value"));
    ASSERT_EQ(recording.notifications->delivered.size(), 1u);
    EXPECT_EQ(recording.notifications->delivered[0].title, u16(u"Expression could not be expanded."));
    EXPECT_EQ(recording.notifications->delivered[0].description, u16(u"Missing value"));
}

TEST_F(AppTest, CustomActionIsOnlyHeld)
{
    App app(recording.environment);
    // No action until one is set.
    EXPECT_FALSE(app.expandingShortcutCustomAction());
    int calls = 0;
    // Setting the action does not call it; calling the held action runs it once.
    app.setExpandingShortcutCustomAction([&calls] { return ++calls > 0; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(app.expandingShortcutCustomAction()());
}

TEST_F(AppTest, SharedHolderCanBeReplacedAndIsKnownOnceCreated)
{
    auto app = std::make_unique<App>(recording.environment);
    App* raw = app.get();
    // setShared takes ownership, and the raw pointer stays valid while the holder keeps it.
    App::setShared(std::move(app));
    EXPECT_EQ(App::sharedIfCreated(), raw);
    EXPECT_EQ(&App::shared(), raw);
    // nullptr clears the holder.
    App::setShared(nullptr);
    EXPECT_EQ(App::sharedIfCreated(), nullptr);
}

} // namespace
} // namespace quillet
