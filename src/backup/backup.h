#pragma once
// Backup of a working directory into one zip archive, the check of such an archive and its
// restore. No widgets: the ems-backup command and the tests call these.
//
// An archive holds a consistent snapshot of ems.db (taken through SQLite's online backup, so
// the program may keep writing), settings.ini, Salary_receipt/, template/ and images/, and
// manifest.json: the row count of every table, each file's size and SHA-256, the time and the
// program's version. Its comment seals the whole file with a SHA-256 of everything before the
// digest, so that any changed or missing byte is found before anything is trusted.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace ems::backup {

// The program's version as the build states it once (CMake's project version).
std::string program_version();

// Refusals and failures, with the file they concern; nothing was written when one is thrown.
class BackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ManifestFile {
    std::string path; // relative, "/"-separated: "ems.db", "Salary_receipt/E001.txt"
    std::uint64_t size = 0;
    std::string sha256; // lower-case hex
};

struct Manifest {
    std::string version;
    std::string created;                        // ISO 8601 local time with its offset
    std::map<std::string, std::int64_t> tables; // rows per table of the snapshot
    std::vector<ManifestFile> files;            // ems.db first, then by path
    std::vector<std::string> directories;       // Salary_receipt and the others, also when empty
    // The audit trail's newest chain value in the snapshot (empty without a trail or rows): a
    // head kept outside the database, that `ems-check --since` holds the trail to.
    std::string chain_head;
};

// Seconds spent in each part of a backup. Hashing and checking run side by side, so their sum
// can exceed the total.
struct Timings {
    double snapshot = 0; // SQLite's online backup into the temporary snapshot
    double hashing = 0;  // SHA-256 of every file and the seal of the archive
    double checking = 0; // integrity_check and row counts of the snapshot, read-back of the archive
    double writing = 0;  // the zip archive itself
    double total = 0;
};

struct BackupOptions {
    // Called right before and right after the snapshot is read; the snapshot holds exactly the
    // commits that the source had at one moment in between.
    std::function<void()> before_snapshot, after_snapshot;
    // Called once the working directory's lock is released, before the checks and the writing.
    std::function<void()> after_unlock;
    // Called once the archive is written and checked, right before it is renamed into place;
    // what it throws leaves no archive.
    std::function<void()> before_commit;
};

struct BackupResult {
    Manifest manifest;
    std::vector<std::string> left_out; // entries of the directories that are not plain files
    std::uint64_t archive_size = 0;
    std::string seal; // the SHA-256 that seals the archive, as its comment holds it
    Timings timings;
};

// Writes the archive of the working directory `dir` (it must hold ems.db) to `archive`, mode
// 0600, through a temporary file that is renamed over it only once the snapshot passed
// integrity_check and the written archive was read back against its manifest. Refuses an
// archive inside `dir`. The file list, the snapshot and the reading of the files happen under
// the working directory's lock (see data/workdir_lock.h); temporary files of killed backups
// of the same archive are removed first.
BackupResult make_backup(const std::filesystem::path& dir, const std::filesystem::path& archive,
                         const BackupOptions& options = {});

// Called at named steps of a check ("database copied") or a restore ("file staged" after each
// file, "checked" right before the rename), so that tests can stop the process there.
using StepHook = std::function<void(const std::string& step)>;

// Verifies an archive without restoring it: the seal, every path, every file's size and
// SHA-256, the database's integrity_check and its row counts. Writes nothing but a temporary
// copy of the database in the temporary directory, held under its lock and removed again;
// those of killed checks are removed first.
Manifest check_archive(const std::filesystem::path& archive, const StepHook& step = {});

// The manifest of an archive whose seal holds, without checking the files it lists: the chain
// head and row counts that a later check of the working directory holds it to.
Manifest read_manifest_of(const std::filesystem::path& archive);

// Restores an archive as the directory `dir`, which must not exist or be empty. The whole
// working directory is put together in a staging directory beside `dir` and checked, then
// renamed into place in one step; on any failure nothing is left behind. Staging directories
// of killed restores are removed first.
Manifest restore_archive(const std::filesystem::path& archive, const std::filesystem::path& dir,
                         const StepHook& step = {});

// Why a path inside an archive cannot be restored inside a working directory (absolute, a
// "." or ".." step, a name outside the backed-up set, ...), or empty when it can.
std::string path_refusal(const std::string& path);
// The same for a directory that the manifest lists.
std::string directory_refusal(const std::string& path);

// The command line: "DIR ARCHIVE", "--restore ARCHIVE DIR" or "--check ARCHIVE". Returns the
// exit status: 0 done, 1 refused or failed, 2 wrong usage.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace ems::backup
