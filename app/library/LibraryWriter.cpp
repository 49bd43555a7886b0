#include "library/LibraryWriter.h"

#include "library/BundleStore.h"
#include "library/StoreErrorTexts.h"
#include "text/FileLock.h"
#include "text/Localized.h"
#include "text/UnicodeConversion.h"
#include "text/UserErrorDescriptionType.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

namespace quillet {

struct LibraryWriter::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Version> next;
    std::function<void(Written)> done;
    std::optional<Written> result;
    /// From start() until the result is delivered or taken.
    bool writing = false;
    bool stopping = false;
};

LibraryWriter::LibraryWriter(std::filesystem::path path, Post post)
    : m_path(std::move(path))
    , m_texts(detail::JSONStoreTexts::localizedTexts())
    , m_post(std::move(post))
    , m_shared(std::make_shared<Shared>())
{
    m_thread = std::thread([this] { run(); });
}

LibraryWriter::~LibraryWriter()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->changed.notify_all();
    m_thread.join();
}

void LibraryWriter::start(Version version, std::function<void(Written)> done)
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->next = std::move(version);
        m_shared->done = std::move(done);
        m_shared->result.reset();
        m_shared->writing = true;
    }
    m_shared->changed.notify_all();
}

bool LibraryWriter::isWriting() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->writing;
}

std::optional<LibraryWriter::Written> LibraryWriter::finish()
{
    std::unique_lock lock(m_shared->mutex);
    if (!m_shared->writing)
        return std::nullopt;
    m_shared->changed.wait(lock, [this] { return m_shared->result.has_value(); });
    auto result = std::move(m_shared->result);
    m_shared->result.reset();
    m_shared->done = nullptr;
    m_shared->writing = false;
    return result;
}

void LibraryWriter::run()
{
    std::unique_lock lock(m_shared->mutex);
    for (;;) {
        m_shared->changed.wait(lock, [this] { return m_shared->stopping || m_shared->next.has_value(); });
        if (!m_shared->next)
            return; // stopping, nothing left to write
        Version version = std::move(*m_shared->next);
        m_shared->next.reset();
        lock.unlock();
        Written written = write(m_path, std::move(version), m_texts);
        lock.lock();
        m_shared->result = std::move(written);
        m_shared->changed.notify_all();
        lock.unlock();
        // Delivered on the owner's thread, unless finish() took it meanwhile or the writer is
        // gone by then.
        m_post([weak = std::weak_ptr<Shared>(m_shared)] {
            const auto shared = weak.lock();
            if (!shared)
                return;
            std::function<void(Written)> done;
            std::optional<Written> result;
            {
                std::lock_guard deliveryLock(shared->mutex);
                if (!shared->result)
                    return;
                result = std::move(shared->result);
                shared->result.reset();
                done = std::move(shared->done);
                shared->done = nullptr;
                shared->writing = false;
            }
            if (done)
                done(std::move(*result));
        });
        lock.lock();
    }
}

namespace {

/// The version as the writer merges into it: a store of its own, made from the version on
/// this thread, with the snapshots of the owner's objects by place.
struct Merging {
    BundleStore store;
    LibrarySnapshot snapshot;
    LibrarySnapshot foreign;
    std::shared_ptr<const detail::DictionaryOnNeed> base;
    std::shared_ptr<const detail::DictionaryOnNeed> foreignBase;

    Merging(const JSONDictionary& library, const LibraryWriter::MergeBase& mergeBase)
        : store(library)
        , snapshot(LibrarySnapshot::at(LibrarySnapshot::of(store), mergeBase.snapshot))
        , foreign(LibrarySnapshot::at(LibrarySnapshot::of(store), mergeBase.foreign))
        , base(mergeBase.base)
        , foreignBase(mergeBase.foreignBase)
    {
    }
};

icu::UnicodeString changedTitle()
{
    return localized(u"The library was changed by another program", "Library changed title");
}

} // namespace

CbError setAsideUnreadableLibrary(const std::filesystem::path& path)
{
    // Not ours and not readable: kept under another name, never overwritten.
    auto target = path;
    if (std::filesystem::is_symlink(path))
        target = std::filesystem::weakly_canonical(path);
    std::filesystem::path kept;
    try {
        kept = moveToKeptName(target, target, "unreadable");
    } catch (const std::system_error&) {
        throw CbError(StoreErrorTexts::fileCouldNotBeWritten(),
            localized(u"Another program put a file that Quillet cannot read in the library's place; it was "
                      u"left as it is: ",
                "Library replaced unreadable")
                .append(fromUtf8(target.string())));
    }
    return CbError(changedTitle(),
        localized(u"Quillet could not read the file that replaced it, so that file was kept as ",
            "Library replaced unreadable kept")
            .append(fromUtf8(kept.string()))
            .append(u"."));
}

LibraryWriter::Written LibraryWriter::write(
    const std::filesystem::path& path, Version version, const detail::JSONStoreTexts& texts)
{
    // The encoding and the lock's wait are part of the write: a process waiting for them is
    // not stuck.
    const FileWriteUnderWay underWay;
    Written written;
    written.library = std::move(version.library);
    std::optional<Merging> merging;
    try {
        // Another instance saving at the same moment waits here, and then reads what we wrote.
        const FileLock lock(path, version.lockWait);
        switch (lock.state()) {
        case FileLock::State::busy:
            written.outcome = Written::Outcome::busy;
            return written;
        case FileLock::State::unavailable:
            // No folder for the library: no write could succeed either.
            if (lock.error() == ENOENT || lock.error() == ENOTDIR) {
                written.failure
                    = fromUtf8(path.string()).append(u": ").append(fromUtf8(std::strerror(lock.error()))).append(u".");
                return written;
            }
            written.outcome = Written::Outcome::unavailable;
            written.lockError = lock.error();
            return written;
        case FileLock::State::held:
            break;
        }
        // Writers that keep the lock wait for it; one that takes none (a hand, a sync tool) may
        // put its file in place again while we merge: the look right before the rename sees it.
        auto replaces = version.replaces;
        constexpr int attempts = 5;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const auto now = FileIdentity::of(path);
            if (now && now != replaces) {
                if (!version.mergeBase) {
                    written.outcome = Written::Outcome::replacedElsewhere;
                    return written;
                }
                std::optional<FileIdentity> theirIdentity;
                std::optional<JSONDictionary> current;
                try {
                    current = detail::readJSONDictionary(path, texts, &theirIdentity);
                } catch (const std::exception&) {
                    written.notices.push_back(setAsideUnreadableLibrary(path));
                    replaces = std::nullopt;
                    continue;
                }
                if (!current) {
                    replaces = std::nullopt; // removed meanwhile: nothing to keep
                    continue;
                }
                try {
                    // Read as this version writes it, so that a bundle only written differently is no change.
                    auto theirs = detail::DictionaryOnNeed::of(BundleStore(*current).dictionary());
                    if (!merging)
                        merging.emplace(written.library->get(), *version.mergeBase);
                    // Against the library as the other writer may have known it: it may have read the
                    // file before our last save, and what that save added is not for it to delete.
                    const auto base = merging->snapshot.asSeenBy(
                        merging->base->get(), theirs->get(), merging->foreign, merging->foreignBase->get());
                    auto merge = base.snapshot.mergeInto(merging->store, base.dictionary, theirs->get());
                    for (auto& conflict : merge.conflicts)
                        written.conflicts.push_back(std::move(conflict));
                    merging->snapshot = std::move(merge.snapshotOfTheirs);
                    merging->foreign = merging->snapshot;
                    merging->base = theirs;
                    merging->foreignBase = theirs;
                    written.met = Written::Met { theirs, theirIdentity, merging->snapshot.placesIn(merging->store) };
                    replaces = theirIdentity;
                    auto mergedLibrary = merging->store.dictionary();
                    if (mergedLibrary == theirs->get()) {
                        // The file holds the library already.
                        written.library = std::move(theirs);
                        written.identity = theirIdentity;
                        written.outcome = Written::Outcome::written;
                        return written;
                    }
                    written.library = detail::DictionaryOnNeed::of(std::move(mergedLibrary));
                } catch (const std::exception&) {
                    // A library this version cannot read in full: kept whole beside ours, which
                    // may then take its place; the base stays what it was.
                    const auto kept = writeKeptCopy(path, "changed", detail::encodedJSONDictionary(*current));
                    written.notices.push_back(CbError(changedTitle(),
                        localized(
                            u"Its version holds bundles Quillet cannot read; it was kept as ", "Library changed kept")
                            .append(fromUtf8(kept.string()))
                            .append(u".")));
                    replaces = theirIdentity;
                }
                continue; // looked at again: it may have been replaced once more meanwhile
            }
            // Where nothing is now, only where nothing is at the rename either.
            written.identity
                = detail::replaceJSONDictionary(path, written.library->get(), now ? replaces : std::nullopt, texts);
            if (written.identity) {
                written.outcome = Written::Outcome::written;
                return written;
            }
            if (!version.mergeBase) {
                written.outcome = Written::Outcome::replacedElsewhere;
                return written;
            }
        }
        written.failure = localized(u"Another program replaced the library again and again while Quillet wrote it: ",
            "Library replaced during save")
                              .append(fromUtf8(path.string()));
    } catch (const UserErrorDescriptionType& error) {
        written.failure = error.userErrorDescription();
    } catch (const std::exception& error) {
        written.failure = localizedDescription(error);
    }
    return written;
}

} // namespace quillet
