#pragma once
// What the parts of the backup share: the names of a working directory, the archive's seal,
// reading files in chunks, hashing, and the declarations each part offers the others. Not for
// callers of the tool: backup.h is its interface.
#include "backup.h"

#include "data/files.h"
#include "data/sha256.h"

#include <QByteArray>
#include <QJsonValue>

#include <zip.h>

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ems::backup::detail {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;
using Sink = std::function<void(std::string_view)>;

inline const std::string db_name = "ems.db";
inline const std::string settings_name = "settings.ini";
inline const std::string manifest_name = "manifest.json";
inline const std::array<std::string, 3> backed_up_dirs = {"Salary_receipt", "template", "images"};
constexpr int manifest_format = 1;

// The archive comment: this prefix and the hex SHA-256 of every byte of the file before the
// digest, which ends the file.
inline const std::string seal_prefix = "orvalis-backup sha256 ";
constexpr std::uint64_t digest_length = 64;

// A large database is stored rather than deflated: compressing hundreds of megabytes would
// take longer than every check together. Small ones, the usual case, shrink well.
constexpr std::uint64_t deflate_limit = std::uint64_t{64} << 20;
constexpr std::uint64_t manifest_limit = std::uint64_t{64} << 20;
constexpr size_t chunk_size = size_t{1} << 20;

// --- shared pieces (common.cpp) -------------------------------------------------------------

double seconds_since(Clock::time_point t0);
std::string shown(const fs::path& p);
// The directories between `dir` and the file at the relative, already checked `path`.
std::vector<fs::path> parents_inside(const fs::path& dir, const std::string& path);
[[noreturn]] void fail_os(const fs::path& p);
// A working directory (to back up, or to restore into) on a network file system is refused.
void refuse_share(const fs::path& dir);

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads `length` bytes from `offset` in chunks; a file shorter than that is an error.
void read_range(const fs::path& p, std::uint64_t offset, std::uint64_t length, const Sink& sink);
std::uint64_t size_of(const fs::path& p);
// The whole content of a file that is read once: what is hashed is what is stored.
std::string read_whole(const fs::path& p);
bool valid_utf8(const std::string& s);
std::string json_string(const QJsonValue& v);

// Runs two parts side by side; the first part's failure is the one reported.
template <typename F, typename G> void side_by_side(F&& first, G&& second) {
    auto other = std::async(std::launch::async, std::forward<G>(second));
    try {
        first();
    } catch (...) {
        other.wait();
        throw;
    }
    other.get();
}

// --- the database (database.cpp) ------------------------------------------------------------

// Copies the database through SQLite's online backup: one read transaction of the source, so
// the copy holds exactly the commits made before it began, whatever other connections do.
void take_snapshot(const fs::path& source, const fs::path& dest);
// integrity_check and the audit chain's walk, then the row count of every table.
std::map<std::string, std::int64_t> check_database(const fs::path& file, const std::string& label);
// The two halves of check_database, so that the counts can go into the manifest while the
// long checks run beside the writing.
void check_integrity(const fs::path& file, const std::string& label);
// The audit chain walked from its first row: a broken one is refused naming the row, so that
// no archive or check vouches for a trail that does not hold (none kept is no fault here).
void check_chain(const fs::path& file, const std::string& label);
// integrity_check and the chain's walk, side by side.
void check_integrity_and_chain(const fs::path& file, const std::string& label);
std::map<std::string, std::int64_t> count_rows(const fs::path& file, const std::string& label);
// The newest audit_log row's chain value, or empty when the database keeps no trail or no rows.
std::string chain_head_of(const fs::path& file, const std::string& label);
// Records the restore of `archive` in the audit trail of the restored database `file`, as the user
// who runs the tool (nothing when it keeps no trail).
void record_restore(const fs::path& file, const fs::path& archive, const std::string& seal,
                    const Manifest& m);
void compare_tables(const std::map<std::string, std::int64_t>& found,
                    const std::map<std::string, std::int64_t>& listed, const std::string& where);

// --- what is backed up (sources.cpp) --------------------------------------------------------

struct SourceFile {
    std::string path; // inside the archive
    fs::path file;
};

// settings.ini and the plain files under the three directories, by path. Links and other
// special files are left out and named: a link could lead anywhere, and restore makes none.
std::vector<SourceFile> list_files(const fs::path& dir, std::vector<std::string>& directories,
                                   std::vector<std::string>& left_out);

// --- the manifest (manifest.cpp) ------------------------------------------------------------

QByteArray manifest_json(const Manifest& m);
bool is_digest(const std::string& s);
// Parses and checks a manifest; `bad` names the fault.
Manifest parse_manifest(const std::string& bytes, const std::function<void(std::string)>& bad);

// --- writing and reading archives (writing.cpp, reading.cpp) --------------------------------

struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

// The SHA-256 of every byte of the archive before its digest.
std::string seal_digest(const fs::path& file, std::uint64_t size);

// An archive opened for reading, its entries checked for safe paths and plain files.
class Archive {
public:
    explicit Archive(const fs::path& path);

    [[noreturn]] void damaged(const std::string& what) const;
    // Every byte before the digest against the digest, which must end the file.
    void verify_seal() const;
    void read_manifest();
    const Manifest& manifest() const { return manifest_; }
    const std::string& seal() const { return seal_; }
    // Streams one listed file to `sink`, checking its size and SHA-256.
    void read_file(const ManifestFile& f, const Sink& sink);
    // Reads one listed file through, checking its size and the CRC that libzip stored with it:
    // for an archive just written from bytes whose SHA-256 was taken as libzip read them.
    void check_entry(const ManifestFile& f);

private:
    void add_entry(zip_uint64_t i);
    // Reads an entry to its end, so that libzip checks its CRC; more than `limit` bytes is a
    // fault found before they are all read.
    std::uint64_t read_entry(zip_uint64_t i, const std::string& name, std::uint64_t limit,
                             const Sink& sink);

    fs::path path_;
    ZipPtr zip_;
    std::uint64_t size_ = 0;
    std::string seal_;
    std::map<std::string, zip_uint64_t> index_;
    Manifest manifest_;
};

} // namespace ems::backup::detail
