// Writing an archive: the snapshot, the files and the manifest into a zip archive through a
// pending file, read back against its manifest and sealed before it replaces the target.
#include "internal.h"

#include "data/workdir_lock.h"

#include <QDateTime>

#include <sys/stat.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ems::backup {

using namespace detail;

namespace {

// libzip writes the archive through this target into the pending file, so that the file keeps
// its private mode and lock until it is renamed (libzip's own file output would make and
// rename a file of its own).
struct ZipTarget {
    PendingFile* file = nullptr;
    zip_error_t error{};
    zip_int64_t position = 0;
    zip_int64_t size = 0;
    bool written = false;
    std::string failure; // the file system's words for a failed write
};

zip_int64_t zip_target_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* t = static_cast<ZipTarget*>(user);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        // Opening, reading, seeking and every write command. libzip's own bitmaps, not its
        // zip_source_make_command_bitmap: the program calls libzip through functions that
        // load it on first use, and those cannot pass on a list of variable length.
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT: {
        if (!t->written) {
            // A new archive: nothing to read first.
            zip_error_set(&t->error, ZIP_ER_READ, ENOENT);
            return -1;
        }
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &t->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(t->size);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&t->error, data, len);
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
        return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
        t->position = t->size = 0;
        return 0;
    case ZIP_SOURCE_WRITE:
        try {
            t->file->write_at(static_cast<off_t>(t->position),
                              std::string_view(static_cast<const char*>(data), len));
        } catch (const FileError& e) {
            t->failure = e.what();
            zip_error_set(&t->error, ZIP_ER_WRITE, errno);
            return -1;
        }
        t->position += static_cast<zip_int64_t>(len);
        t->size = std::max(t->size, t->position);
        return static_cast<zip_int64_t>(len);
    case ZIP_SOURCE_SEEK_WRITE: {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &t->error);
        if (!args)
            return -1;
        const zip_int64_t base = args->whence == SEEK_SET   ? 0
                                 : args->whence == SEEK_CUR ? t->position
                                                            : t->size;
        if (base + args->offset < 0) {
            zip_error_set(&t->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        t->position = base + args->offset;
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return t->position;
    case ZIP_SOURCE_COMMIT_WRITE:
        t->written = true;
        return 0;
    default:
        zip_error_set(&t->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A file that libzip reads while it writes, hashed on the way: the archive's copy and the
// manifest's SHA-256 come from one read of the same bytes.
struct HashedFile {
    fs::path file;
    std::uint64_t size = 0;
    Fd fd;
    Sha256 hash;
    std::uint64_t read = 0;
    std::string sha256; // set once every byte has been read
    double hashing = 0; // seconds spent in the hash
    zip_error_t error{};
};

zip_int64_t hashed_file_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* h = static_cast<HashedFile*>(user);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_SUPPORTS);
    case ZIP_SOURCE_OPEN:
        // A second read starts the hash again, so that it is always that of the bytes stored.
        h->fd.fd = ::open(h->file.c_str(), O_RDONLY | O_CLOEXEC);
        if (h->fd.fd < 0) {
            zip_error_set(&h->error, ZIP_ER_OPEN, errno);
            return -1;
        }
        h->hash = Sha256();
        h->read = 0;
        h->hashing = 0;
        h->sha256.clear();
        return 0;
    case ZIP_SOURCE_READ: {
        const auto want = static_cast<size_t>(std::min<std::uint64_t>(len, h->size - h->read));
        if (want == 0) {
            if (h->sha256.empty())
                h->sha256 = h->hash.hex();
            return 0;
        }
        ssize_t n;
        do
            n = ::pread(h->fd.fd, data, want, static_cast<off_t>(h->read));
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            // A snapshot that became shorter is as much a fault as one that cannot be read.
            zip_error_set(&h->error, ZIP_ER_READ, n < 0 ? errno : EIO);
            return -1;
        }
        const auto t0 = Clock::now();
        h->hash.update(std::string_view(static_cast<const char*>(data), static_cast<size_t>(n)));
        h->hashing += seconds_since(t0);
        h->read += static_cast<std::uint64_t>(n);
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        ::close(h->fd.fd);
        h->fd.fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &h->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = h->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&h->error, data, len);
    case ZIP_SOURCE_FREE:
        return 0;
    default:
        zip_error_set(&h->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

struct Entry {
    std::string path;
    const std::string* bytes = nullptr; // held in memory, or
    HashedFile* file = nullptr;         // read and hashed by libzip while it writes, or
    // made when libzip comes to the entry, after every entry before it (the manifest, which
    // carries the database's hash)
    std::function<std::string()> later;
    bool deflate = true;
};

// An entry made when libzip first asks for it.
struct LaterBytes {
    std::function<std::string()> make;
    std::string bytes;
    bool made = false;
    std::string failure;
    size_t position = 0;
};

zip_int64_t later_bytes_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* l = static_cast<LaterBytes*>(user);
    if (!l->made && (cmd == ZIP_SOURCE_STAT || cmd == ZIP_SOURCE_OPEN)) {
        try {
            l->bytes = l->make();
        } catch (const std::exception& e) {
            l->failure = e.what();
            return -1;
        }
        l->made = true;
    }
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_SUPPORTS);
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, nullptr);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = l->bytes.size();
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
        l->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const size_t n = std::min<size_t>(len, l->bytes.size() - l->position);
        std::memcpy(data, l->bytes.data() + l->position, n);
        l->position += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_ERROR: {
        zip_error_t e;
        zip_error_init_with_code(&e, ZIP_ER_INTERNAL);
        const zip_int64_t r = zip_error_to_data(&e, data, len);
        zip_error_fini(&e);
        return r;
    }
    default:
        return -1;
    }
}

// Writes the entries and the unfilled seal; gives the archive's size.
std::uint64_t write_zip(PendingFile& out, const std::vector<Entry>& entries) {
    ZipTarget target;
    target.file = &out;
    zip_error_init(&target.error);
    zip_error_t error;
    zip_error_init(&error);
    auto fail = [&](const std::string& what) -> void {
        std::string reason = target.failure.empty() ? what : target.failure;
        zip_error_fini(&target.error);
        zip_error_fini(&error);
        throw BackupError(shown(out.target()) + ": " + reason);
    };
    zip_source_t* src = zip_source_function_create(zip_target_callback, &target, &error);
    if (!src)
        fail(zip_error_strerror(&error));
    ZipPtr za(zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!za) {
        zip_source_free(src);
        fail(zip_error_strerror(&error));
    }
    std::vector<std::unique_ptr<LaterBytes>> later;
    for (const Entry& e : entries) {
        zip_source_t* s = nullptr;
        if (e.bytes)
            s = zip_source_buffer(za.get(), e.bytes->data(), e.bytes->size(), 0);
        else if (e.file)
            s = zip_source_function(za.get(), hashed_file_callback, e.file);
        else {
            later.push_back(std::make_unique<LaterBytes>());
            later.back()->make = e.later;
            s = zip_source_function(za.get(), later_bytes_callback, later.back().get());
        }
        if (!s)
            fail(zip_strerror(za.get()));
        const zip_int64_t i = zip_file_add(za.get(), e.path.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (i < 0) {
            zip_source_free(s);
            fail(zip_strerror(za.get()));
        }
        const auto index = static_cast<zip_uint64_t>(i);
        if (zip_set_file_compression(za.get(), index, e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     0) != 0 ||
            zip_file_set_external_attributes(za.get(), index, 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFREG | 0600) << 16) != 0)
            fail(zip_strerror(za.get()));
    }
    const std::string placeholder = seal_prefix + std::string(digest_length, '0');
    if (zip_set_archive_comment(za.get(), placeholder.data(),
                                static_cast<zip_uint16_t>(placeholder.size())) != 0)
        fail(zip_strerror(za.get()));
    if (zip_close(za.get()) != 0) {
        for (const auto& l : later)
            if (!l->failure.empty())
                fail(l->failure);
        fail(zip_strerror(za.get()));
    }
    (void)za.release(); // zip_close freed it
    zip_error_fini(&target.error);
    zip_error_fini(&error);
    return static_cast<std::uint64_t>(target.size);
}

// How long a backup waits for a Save of the payslip window to finish.
constexpr std::chrono::milliseconds workdir_wait{30000};

bool lies_within(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return true;
}

// An archive written inside the directory it backs up could replace one of its files (a slip,
// the database) and would be backed up by the next run.
void refuse_archive_inside(const fs::path& dir, const fs::path& target, const fs::path& given) {
    std::error_code dir_ec, target_ec;
    const fs::path real_dir = fs::weakly_canonical(dir, dir_ec);
    const fs::path real_target = fs::weakly_canonical(target, target_ec);
    if (!dir_ec && !target_ec && lies_within(real_target, real_dir))
        throw BackupError(shown(given) + " is inside the working directory " + shown(dir) +
                          "; write the archive outside it");
}

} // namespace

namespace detail {

std::string seal_digest(const fs::path& file, std::uint64_t size) {
    Sha256 h;
    read_range(file, 0, size - digest_length, [&h](std::string_view b) { h.update(b); });
    return h.hex();
}

} // namespace detail

BackupResult make_backup(const fs::path& dir, const fs::path& archive,
                         const BackupOptions& options) {
    const auto t0 = Clock::now();
    BackupResult result;
    const fs::path source = dir / db_name;
    refuse_share(dir);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        throw BackupError(shown(source) +
                          (fs::exists(source, ec) ? " is not a file" : " does not exist"));
    const fs::path target = fs::absolute(archive);
    refuse_archive_inside(dir, target, archive);
    Manifest& m = result.manifest;

    // What killed backups left beside the target: a temporary archive and a full copy of the
    // database, each free of its lock once its process is gone.
    const fs::path snapshot_name =
        target.parent_path() / (target.filename().string() + ".snapshot");
    remove_stale_temporaries(target);
    remove_stale_temporaries(snapshot_name);
    PendingFile out(target);
    PendingFile snapshot(snapshot_name);

    // The file list, the snapshot and the slips' bytes are one moment of the directory: a Save
    // of the payslip window takes the same lock around its rows and its file.
    LockAttempt lock = lock_working_directory(dir, LockPurpose::backup, workdir_wait, true);
    if (!lock.lock)
        throw BackupError(shown(dir) + " stayed locked by " + holder_phrase(lock.holder) + " for " +
                          std::to_string(workdir_wait.count() / 1000) +
                          " seconds; try again in a moment");
    const std::vector<SourceFile> sources = list_files(dir, m.directories, result.left_out);
    auto t = Clock::now();
    std::vector<std::string> contents(sources.size());
    // Both under the lock; the slips are read while SQLite copies the database.
    side_by_side(
        [&] {
            if (options.before_snapshot)
                options.before_snapshot();
            take_snapshot(source, snapshot.temp_path());
            if (options.after_snapshot)
                options.after_snapshot();
            result.timings.snapshot = seconds_since(t);
        },
        [&] {
            for (size_t i = 0; i < sources.size(); ++i)
                contents[i] = read_whole(sources[i].file);
        });
    lock.lock->release();
    if (options.after_unlock)
        options.after_unlock();

    m.version = program_version();
    QDateTime now = QDateTime::currentDateTime();
    now.setOffsetFromUtc(now.offsetFromUtc()); // so that the text carries the offset
    m.created = now.toString(Qt::ISODate).toStdString();
    t = Clock::now();
    m.chain_head = chain_head_of(snapshot.temp_path(), "the snapshot of " + shown(source));
    result.timings.checking += seconds_since(t);
    HashedFile db_file;
    db_file.file = snapshot.temp_path();
    db_file.size = size_of(snapshot.temp_path());
    m.files.push_back({db_name, db_file.size, {}});
    for (size_t i = 0; i < sources.size(); ++i)
        m.files.push_back({sources[i].path, contents[i].size(), sha256_hex(contents[i])});

    // integrity_check and the audit chain's walk are the long steps; the archive is written and
    // read back beside them, and is renamed into place only once all have passed.
    std::string manifest, seal;
    double read_back = 0, integrity = 0, counting = 0; // each written by its own thread
    side_by_side(
        [&] {
            t = Clock::now();
            std::vector<Entry> entries;
            entries.push_back({db_name, nullptr, &db_file, {}, db_file.size <= deflate_limit});
            for (size_t i = 0; i < sources.size(); ++i)
                entries.push_back({sources[i].path, &contents[i], nullptr, {}, true});
            // The database's entry comes first: its hash is known once libzip has stored it.
            entries.push_back(
                {manifest_name, nullptr, nullptr,
                 [&]() -> std::string {
                     if (db_file.sha256.empty())
                         throw BackupError(shown(db_file.file) + ": not read to its end");
                     // Counted here, beside the long checks, not before them.
                     const auto t1 = Clock::now();
                     m.tables =
                         count_rows(snapshot.temp_path(), "the snapshot of " + shown(source));
                     counting = seconds_since(t1);
                     m.files[0].sha256 = db_file.sha256;
                     manifest = manifest_json(m).toStdString();
                     return manifest;
                 },
                 true});
            result.archive_size = write_zip(out, entries);
            // To the disk now, beside the check, so that the commit has only the seal to write.
            out.flush();
            result.timings.writing = seconds_since(t);
            result.timings.hashing = db_file.hashing;

            // The archive as written, read back: its manifest is the one made, every entry
            // holds what libzip read (its CRC), and the seal covers every byte.
            side_by_side(
                [&] {
                    const auto t1 = Clock::now();
                    seal = seal_digest(out.temp_path(), result.archive_size);
                    result.timings.hashing += seconds_since(t1);
                },
                [&] {
                    const auto t1 = Clock::now();
                    Archive written(out.temp_path());
                    written.read_manifest();
                    const Manifest& back = written.manifest();
                    if (back.tables != m.tables || back.files.size() != m.files.size() ||
                        back.directories != m.directories || back.chain_head != m.chain_head)
                        written.damaged("its manifest differs from the one written");
                    for (size_t i = 0; i < m.files.size(); ++i) {
                        if (back.files[i].path != m.files[i].path ||
                            back.files[i].sha256 != m.files[i].sha256)
                            written.damaged("its manifest differs from the one written");
                        written.check_entry(back.files[i]);
                    }
                    read_back = seconds_since(t1);
                });
        },
        [&] {
            const auto t1 = Clock::now();
            check_integrity_and_chain(snapshot.temp_path(), "the snapshot of " + shown(source));
            integrity = seconds_since(t1);
        });
    result.timings.checking += counting + read_back + integrity;
    if (options.before_commit)
        options.before_commit();
    out.write_at(static_cast<off_t>(result.archive_size - digest_length), seal);
    result.seal = seal;
    out.commit(private_file_mode);
    result.timings.total = seconds_since(t0);
    return result;
}

} // namespace ems::backup
