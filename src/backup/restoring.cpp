// Restoring an archive: a complete working directory is put together and checked beside the
// target, then renamed into place in one step, so that a restore is all there or not at all.
#include "internal.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace ems::backup {

using namespace detail;

namespace {

void sync_directory(const fs::path& dir) {
    Fd d{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (d.fd >= 0)
        ::fsync(d.fd);
}

// The database and the payslips hold salaries and identity card numbers: restored as private
// as the set-up tool makes them, whatever the umask. The rest keeps the usual modes.
bool is_personal(const fs::path& relative) {
    const auto first = relative.begin();
    return relative == db_name || (first != relative.end() && *first == "Salary_receipt");
}

mode_t restored_file_mode(const fs::path& relative) {
    return is_personal(relative) ? private_file_mode : shared_file_mode();
}

mode_t restored_directory_mode(const fs::path& relative) {
    return is_personal(relative) ? 0700 : 0777;
}

// ".NAME.restore-" before mkdtemp's six characters, NAME cut so that the whole fits a name.
std::string staging_prefix(const fs::path& target) {
    std::string name = target.filename().string();
    if (name.size() > 200)
        name.resize(200);
    return "." + name + ".restore-";
}

bool is_staging_of(const std::string& name, const std::string& prefix) {
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The staging directories that killed restores of `target` left beside it: ours, and free of
// their lock, which a restore in progress holds.
void remove_stale_stagings(const fs::path& target) {
    const std::string prefix = staging_prefix(target);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(target.parent_path(), ec)) {
        const fs::path p = entry.path();
        struct stat st {};
        if (!is_staging_of(p.filename().string(), prefix) || ::lstat(p.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        Fd d{::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        if (d.fd >= 0 && ::flock(d.fd, LOCK_EX | LOCK_NB) == 0)
            fs::remove_all(p, ec);
    }
}

// A private directory beside the target, held under an flock while the working directory is
// put together in it; removed with whatever it holds unless it was put in place.
class Staging {
public:
    explicit Staging(const fs::path& target) {
        // A sweep by another restore can remove a new directory in the moment before it is
        // locked; such a directory has no links any more, so make another.
        for (int attempt = 0; attempt < 8 && path_.empty(); ++attempt) {
            std::string pattern =
                (target.parent_path() / (staging_prefix(target) + "XXXXXX")).string();
            if (!::mkdtemp(pattern.data()))
                fail_os(pattern);
            lock_.fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            if (lock_.fd >= 0 && ::flock(lock_.fd, LOCK_EX | LOCK_NB) == 0 &&
                ::fstat(lock_.fd, &st) == 0 && st.st_nlink > 0) {
                path_ = pattern;
                break;
            }
            if (lock_.fd >= 0)
                ::close(lock_.fd);
            lock_.fd = -1;
        }
        if (path_.empty())
            throw BackupError(shown(target.parent_path()) +
                              ": no staging directory could be made there");
    }
    ~Staging() {
        if (!placed_) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    const fs::path& path() const { return path_; }

    // One rename: over `target` when it is an empty directory (the kernel refuses one that
    // holds anything by now), else only where nothing has that name.
    void put_in_place(const fs::path& target, bool replaces_empty) {
        const int rc = replaces_empty ? ::rename(path_.c_str(), target.c_str())
                                      : ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD,
                                                    target.c_str(), RENAME_NOREPLACE);
        if (rc != 0) {
            if (errno == ENOTEMPTY || errno == EEXIST)
                throw BackupError(shown(target) + " came to hold something while the archive "
                                                  "was restored");
            fail_os(target);
        }
        placed_ = true;
        sync_directory(target.parent_path());
    }

private:
    fs::path path_;
    Fd lock_;
    bool placed_ = false;
};

// The restore's target as an absolute path without a trailing "/": a link to a directory
// stands for that directory, where the rename must happen.
fs::path resolved_target(const fs::path& dir) {
    fs::path target = fs::absolute(dir).lexically_normal();
    if (!target.has_filename())
        target = target.parent_path();
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        target = fs::canonical(target, ec);
        if (ec)
            throw BackupError(shown(dir) + ": " + ec.message());
    }
    return target;
}

// Whether the target exists (as an empty directory); refuses anything else that is there.
bool refuse_occupied(const fs::path& target, const fs::path& given) {
    std::error_code ec;
    const auto st = fs::symlink_status(target, ec);
    if (!fs::exists(st))
        return false;
    if (!fs::is_directory(st))
        throw BackupError(shown(given) + " is in the way: it is not a directory");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(target, ec))
        names.push_back(e.path().filename().string());
    if (ec)
        throw BackupError(shown(given) + ": " + ec.message());
    if (names.empty())
        return true;
    std::sort(names.begin(), names.end());
    std::string held;
    for (size_t i = 0; i < names.size() && i < 3; ++i)
        held += (i ? ", " : "") + names[i];
    if (names.size() > 3)
        held += " and " + std::to_string(names.size() - 3) + " more";
    throw BackupError(shown(given) + " is not empty (it holds " + held +
                      "); restore only into a directory that does not exist or is empty");
}

// The directories of the manifest and of every file's path, each made with its mode.
void make_directories(const fs::path& root, const Manifest& m) {
    auto make = [&](const fs::path& p) {
        if (::mkdir(p.c_str(), restored_directory_mode(p.lexically_relative(root))) != 0 &&
            errno != EEXIST)
            fail_os(p);
    };
    for (const std::string& d : m.directories) {
        for (const fs::path& p : parents_inside(root, d))
            make(p);
        make(root / d);
    }
    for (const auto& f : m.files)
        for (const fs::path& p : parents_inside(root, f.path))
            make(p);
}

} // namespace

Manifest restore_archive(const fs::path& archive, const fs::path& dir, const StepHook& step) {
    const fs::path target = resolved_target(dir);
    refuse_share(target);
    bool replaces_empty = refuse_occupied(target, dir);
    Archive a(archive);
    a.verify_seal();
    a.read_manifest();
    const Manifest& m = a.manifest();

    // The highest directory above the target that this restore makes, to take away again on
    // failure.
    const fs::path parent = target.parent_path();
    std::error_code ec;
    fs::path made;
    for (fs::path p = parent; !p.empty() && !fs::exists(p, ec); p = p.parent_path())
        made = p;
    fs::create_directories(parent, ec);
    if (ec)
        throw BackupError(shown(parent) + ": " + ec.message());
    try {
        remove_stale_stagings(target);
        Staging stage(target);
        make_directories(stage.path(), m);
        for (const auto& f : m.files) {
            PendingFile file(stage.path() / f.path);
            a.read_file(f, [&file](std::string_view b) { file.write(b); });
            file.commit(restored_file_mode(f.path));
            if (step)
                step("file staged");
        }
        compare_tables(check_database(stage.path() / db_name, "ems.db in the archive"), m.tables,
                       shown(archive));
        // Once every file is checked, and before anything is in place: a failed restore leaves
        // no record, a restored database its record of where it came from.
        record_restore(stage.path() / db_name, archive, a.seal(), m);
        for (const std::string& d : m.directories)
            sync_directory(stage.path() / d);
        sync_directory(stage.path());
        if (step)
            step("checked");
        // An empty target may have been removed meanwhile; then the rename only makes it.
        replaces_empty = replaces_empty && fs::exists(target, ec);
        stage.put_in_place(target, replaces_empty);
    } catch (...) {
        if (!made.empty())
            for (fs::path p = parent; p != made.parent_path(); p = p.parent_path())
                if (!fs::remove(p, ec)) // only empty directories go
                    break;
        throw;
    }
    return a.manifest();
}

} // namespace ems::backup
