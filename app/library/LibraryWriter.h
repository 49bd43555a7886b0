#pragma once

#include "library/DictionaryReader.h"
#include "library/JSONSerializableStore.h"
#include "library/LibrarySnapshot.h"
#include "text/AtomicFile.h"
#include "text/UserErrorDescriptionType.h"

#include <unicode/unistr.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace quillet {

/// Writes versions of the library file, one after another, on a thread of its own: the
/// encoding, the wait for the library's lock, the write and its flush to disk never hold the
/// thread that took the version (the desktop's event loop, which answers D-Bus callers and
/// the keyboard meanwhile). Each write is atomic (a temporary file renamed in place) and
/// replaces only the file that the version was made against. Where another writer put its
/// file there, its changes are merged into the version and the result written under the same
/// hold of the lock, so that no other writer gets in between.
/// Moves the unreadable file in the library's place (a link's target) aside under a kept name,
/// never over another file; answers the notice that says where it went. Throws CbError where it
/// cannot be moved. Called under the library's lock.
CbError setAsideUnreadableLibrary(const std::filesystem::path& path);

class LibraryWriter {
public:
    /// What another writer's file is merged against (LibrarySnapshot::asSeenBy, mergeInto):
    /// the library object last loaded, written or read, the last version not written here, and
    /// where the objects of their snapshots stand in the version's store (by place, so that a
    /// store made from the version on the writer's thread stands for them).
    struct MergeBase {
        std::shared_ptr<const detail::DictionaryOnNeed> base;
        std::shared_ptr<const detail::DictionaryOnNeed> foreignBase;
        LibrarySnapshot::Places snapshot;
        LibrarySnapshot::Places foreign;
    };

    /// A version of the library to write, taken on the owner's thread.
    struct Version {
        std::shared_ptr<const detail::DictionaryOnNeed> library;
        /// The file this version replaces: the one last loaded, written or read (none when
        /// none was). Where another file stands there, its changes are merged first (with a
        /// merge base), or nothing is written (without one).
        std::optional<FileIdentity> replaces;
        /// The longest the write waits for another process's lock.
        std::chrono::milliseconds lockWait { 0 };
        std::optional<MergeBase> mergeBase;
    };

    struct Written {
        enum class Outcome {
            written,
            /// Another file stands in the library's place: its changes are to be merged first.
            replacedElsewhere,
            /// Another process held the lock for the whole wait.
            busy,
            /// No lock can be had at all (lockError says why).
            unavailable,
            /// The write failed (failure says why, naming the file).
            failed,
        };
        Outcome outcome = Outcome::failed;
        /// What the file holds once written: the version, or what merging another writer's
        /// file into it gave (then to be merged into the owner's library, also when the write
        /// failed afterwards).
        std::shared_ptr<const detail::DictionaryOnNeed> library;
        /// The file written (or, where the other writer's file held the merge already, that file).
        std::optional<FileIdentity> identity;
        /// The last file of another writer whose changes were merged: what it held (as this
        /// version writes it), its identity, and where the objects that stand for its records
        /// are in a store made from `library` (by place).
        struct Met {
            std::shared_ptr<const detail::DictionaryOnNeed> theirs;
            std::optional<FileIdentity> identity;
            LibrarySnapshot::Places places;
        };
        std::optional<Met> met;
        /// Records both sides changed (both versions kept), and what else the user is told.
        std::vector<icu::UnicodeString> conflicts;
        std::vector<CbError> notices;
        int lockError = 0;
        icu::UnicodeString failure;
    };

    /// Runs an action on the owner's thread soon; callable from any thread.
    using Post = std::function<void(std::function<void()>)>;

    /// A writer of the file at the path whose results come back through `post`. Throws
    /// std::system_error when no thread can be had.
    LibraryWriter(std::filesystem::path path, Post post);
    /// Waits for the write under way, whose result is then dropped.
    ~LibraryWriter();
    LibraryWriter(const LibraryWriter&) = delete;
    LibraryWriter& operator=(const LibraryWriter&) = delete;

    /// Writes the version on the writer's thread; `done` gets the result on the owner's thread.
    /// Only while no write is under way.
    void start(Version version, std::function<void(Written)> done);
    /// Whether a write is under way (or its result not yet delivered).
    bool isWriting() const;
    /// Waits for the write under way and gives its result here rather than to its `done`
    /// (none when none was under way): the end of the process, which waits for the disk.
    std::optional<Written> finish();

    /// Writes the version on the calling thread.
    static Written write(const std::filesystem::path& path, Version version, const detail::JSONStoreTexts& texts);

private:
    struct Shared;
    void run();

    std::filesystem::path m_path;
    detail::JSONStoreTexts m_texts;
    Post m_post;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace quillet
