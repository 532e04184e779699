#pragma once
// Writing files so that a failure never leaves a damaged or emptied file in place: every file
// the program writes is built in full in a temporary file beside its target, flushed to disk
// and checked, and only then renamed over the target.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ems {

// Thrown with the operating system's own words ("No space left on device"), after the path of
// the file that was to be written.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Mode for files meant to be shared (exports): 0666 less the process's umask.
mode_t shared_file_mode();
inline constexpr mode_t private_file_mode = 0600;

// A temporary file ".NAME.XXXXXX" beside `target`. It is private (0600) and held under an
// exclusive flock while it exists, so another copy of the program can tell a write in progress
// from the leftover of a killed one. Removed on destruction unless committed.
class PendingFile {
public:
    explicit PendingFile(std::filesystem::path target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::filesystem::path& target() const { return target_; }
    // For libraries that write the file by its name; the lock stays on the same file.
    const std::filesystem::path& temp_path() const { return temp_; }

    // Appends bytes; a short write or an error throws FileError.
    void write(std::string_view bytes);
    // Writes bytes at `offset`, for formats that patch a header or trailer after the body
    // (zip archives); the append position is not moved. Errors as for write().
    void write_at(off_t offset, std::string_view bytes);
    // Forces what was written (by write() or by a library through temp_path()) to disk and
    // checks it: a full disk shows here at the latest, before anything is replaced.
    void flush();
    // flush(), then gives the file `mode` and renames it over the target.
    void commit(mode_t mode);
    // Like commit(), but under `name` in the same directory and only while no file has that
    // name: false, and nothing changed, when one has.
    bool commit_as_new(const std::filesystem::path& name, mode_t mode);
    bool committed() const { return fd_ < 0 && temp_.empty(); }

private:
    friend class PendingBatch;
    friend class PlacedFiles;
    [[noreturn]] void fail(const std::string& what) const;
    void write_bytes(std::string_view bytes, off_t offset); // appends when offset < 0
    void prepare_commit(mode_t mode);
    // Renames the flushed file over the target; its directory is synced unless `sync_directory`
    // is false, when the caller syncs it later.
    void rename_into_place(bool sync_directory);
    void finish_commit(const std::filesystem::path& name, bool sync_directory = true);
    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool flushed_ = false;
};

// Many files put in place at once (a pay run's slips): each is written whole to its temporary
// file as for PendingFile; commit() forces them all to disk with one sync of the file system,
// renames each over its target and syncs each directory once, rather than once per file. A
// failure before the renames changes no target; one during them leaves those renamed in place
// and throws. Uncommitted files are removed on destruction. Each file keeps its descriptor (and
// with it its lock) until commit(): batches of hundreds, not thousands; PlacedFiles below holds
// none between files.
class PendingBatch {
public:
    explicit PendingBatch(mode_t mode) : mode_(mode) {}
    void add(const std::filesystem::path& target, std::string_view bytes);
    size_t size() const { return files_.size(); }
    void commit();

private:
    mode_t mode_;
    std::vector<std::unique_ptr<PendingFile>> files_;
};

// Files put in place one after another, possibly from several threads at once (a month's
// e-payslips): each is written whole to its temporary file, forced to disk and renamed over its
// target as PendingFile::commit() does, and its descriptor closed, so that a run of any size
// holds one descriptor per writing thread. Only the sync of the directories, which makes the
// renames themselves last, waits for sync(): once per directory rather than once per file. A
// crash leaves each target whole, the old or the new, never part of one; a target renamed before
// sync() may be the old one again after a crash, so nothing that depends on the new files (a
// message sent, a record of them) is to happen before sync() returns.
class PlacedFiles {
public:
    explicit PlacedFiles(mode_t mode) : mode_(mode) {}
    // Syncs what sync() was not called for, its errors unreported: a failure that threw
    // half-way still leaves the files it renamed as lasting as they can be made.
    ~PlacedFiles();
    PlacedFiles(const PlacedFiles&) = delete;
    PlacedFiles& operator=(const PlacedFiles&) = delete;

    // The whole of `bytes` as the new content of `target`, or nothing changed (FileError).
    void put(const std::filesystem::path& target, std::string_view bytes);
    // Syncs each directory a file was renamed into since the last sync(); a failure throws
    // FileError with the directory and the system's words, the other directories still synced.
    void sync();

private:
    mode_t mode_;
    std::mutex lock_;
    std::set<std::filesystem::path> unsynced_;
};

// For tests that check when renames reach the disk: `observer` is called with each directory
// just synced by the writers above, on the thread that synced it, and what it returns stands
// for the sync's outcome (0, or an errno such as EIO for a disk that failed); an empty one
// stops it.
void observe_directory_syncs(std::function<int(const std::filesystem::path&)> observer);

// A private directory ".NAME.XXXXXX" beside `target` (0700, held under an exclusive flock while
// it exists) for the scratch files of a library that writes the target and names its own
// files there: a killed run leaves them in this directory, which the next write of the same
// target removes, and never among the user's files. Removed with its content on destruction.
class PendingDirectory {
public:
    explicit PendingDirectory(const std::filesystem::path& target);
    ~PendingDirectory();
    PendingDirectory(const PendingDirectory&) = delete;
    PendingDirectory& operator=(const PendingDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// The whole of `bytes` as the new content of `target`, or nothing changed.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           mode_t mode);

// Writes `bytes` whole, or nothing, as a new file in `dir` named `stem`, six random letters and
// digits, and `suffix`, under a name that no file had; gives its path.
std::filesystem::path write_new_file(const std::filesystem::path& dir, const std::string& stem,
                                     const std::string& suffix, std::string_view bytes,
                                     mode_t mode);

// Removes the ".NAME.XXXXXX" leftovers of `target`, files and directories, whose lock is free
// (a killed write); one still locked belongs to a write in progress and is left alone.
void remove_stale_temporaries(const std::filesystem::path& target);

} // namespace ems
