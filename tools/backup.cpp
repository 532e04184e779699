#include "backup.h"

#include "data/db.h"
#include "data/files.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sodium.h>
#include <sqlite3.h>
#include <zip.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#ifndef EMS_VERSION
#error "EMS_VERSION must be set by the build"
#endif

namespace ems::backup {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using Sink = std::function<void(std::string_view)>;

const std::string db_name = "ems.db";
const std::string settings_name = "settings.ini";
const std::string manifest_name = "manifest.json";
const std::array<std::string, 3> backed_up_dirs = {"Salary_receipt", "template", "images"};
constexpr int manifest_format = 1;

// The archive comment: this prefix and the hex SHA-256 of every byte of the file before the
// digest, which ends the file.
const std::string seal_prefix = "orvalis-backup sha256 ";
constexpr std::uint64_t digest_length = 64;

// A large database is stored rather than deflated: compressing hundreds of megabytes would
// take longer than every check together. Small ones, the usual case, shrink well.
constexpr std::uint64_t deflate_limit = std::uint64_t{64} << 20;
constexpr std::uint64_t manifest_limit = std::uint64_t{64} << 20;
constexpr size_t chunk_size = size_t{1} << 20;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string shown(const fs::path& p) {
    return p.string();
}

// The directories between `dir` and the file at the relative, already checked `path`.
std::vector<fs::path> parents_inside(const fs::path& dir, const std::string& path) {
    std::vector<fs::path> out;
    fs::path p = dir;
    size_t start = 0;
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        p /= path.substr(start, slash - start);
        out.push_back(p);
    }
    return out;
}

[[noreturn]] void fail_os(const fs::path& p) {
    throw BackupError(shown(p) + ": " + std::strerror(errno));
}

class Sha256 {
public:
    Sha256() {
        static const bool ready = sodium_init() >= 0;
        if (!ready)
            throw BackupError("the hashing library could not start");
        crypto_hash_sha256_init(&state_);
    }
    void update(std::string_view bytes) {
        crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size());
    }
    std::string hex() {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&state_, digest);
        char text[2 * crypto_hash_sha256_BYTES + 1];
        sodium_bin2hex(text, sizeof text, digest, sizeof digest);
        return text;
    }

private:
    crypto_hash_sha256_state state_;
};

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads `length` bytes from `offset` in chunks; a file shorter than that is an error.
void read_range(const fs::path& p, std::uint64_t offset, std::uint64_t length, const Sink& sink) {
    Fd f{::open(p.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0)
        fail_os(p);
    std::string buf(chunk_size, '\0');
    while (length > 0) {
        const size_t want = static_cast<size_t>(std::min<std::uint64_t>(length, buf.size()));
        const ssize_t n = ::pread(f.fd, buf.data(), want, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail_os(p);
        }
        if (n == 0)
            throw BackupError(shown(p) + ": the file became shorter while it was read");
        sink(std::string_view(buf.data(), static_cast<size_t>(n)));
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
}

std::uint64_t size_of(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        fail_os(p);
    return static_cast<std::uint64_t>(st.st_size);
}

// The whole content of a file that is read once: what is hashed is what is stored.
std::string read_whole(const fs::path& p) {
    std::string out;
    Fd f{::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (f.fd < 0)
        fail_os(p);
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail_os(p);
        }
        if (n == 0)
            return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

std::string sha256_of(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.hex();
}

bool valid_utf8(const std::string& s) {
    const QByteArray bytes = QByteArray::fromStdString(s);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

std::string json_string(const QJsonValue& v) {
    return v.toString().toStdString();
}

// --- the database ---------------------------------------------------------------------------

std::string quoted_name(const std::string& name) {
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Copies the database through SQLite's online backup: one read transaction of the source, so
// the copy holds exactly the commits made before it began, whatever other connections do.
void take_snapshot(const fs::path& source, const fs::path& dest) {
    try {
        // Read-write as the program opens it, so that a journal left by a crash is rolled back
        // first; nothing else is written. No OPEN_CREATE: a missing file stays missing.
        SQLite::Database src(source.string(), SQLite::OPEN_READWRITE);
        src.setBusyTimeout(busy_timeout_ms);
        SQLite::Database dst(dest.string(), SQLite::OPEN_READWRITE);
        // A private temporary file that is read once: no journal, no waiting for the disk.
        dst.exec("PRAGMA journal_mode = OFF");
        dst.exec("PRAGMA synchronous = OFF");
        sqlite3_backup* b = sqlite3_backup_init(dst.getHandle(), "main", src.getHandle(), "main");
        if (!b)
            throw BackupError(shown(source) + ": " + sqlite3_errmsg(dst.getHandle()));
        const auto deadline = Clock::now() + std::chrono::milliseconds(busy_timeout_ms);
        int rc;
        while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (Clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            throw BackupError(shown(source) + ": " + sqlite3_errstr(rc));
    } catch (const SQLite::Exception& e) {
        throw BackupError(shown(source) + ": " + e.what());
    }
}

// integrity_check, then the row count of every table.
std::map<std::string, std::int64_t> check_database(const fs::path& file, const std::string& label) {
    try {
        SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
        // integrity_check visits the index pages again and again: a larger page cache (64 MiB
        // at most) makes it a quarter faster on a large database.
        db.exec("PRAGMA cache_size = -65536");
        Records result = query(db, "PRAGMA integrity_check");
        if (result.size() != 1 || result.text(0, 0) != "ok") {
            std::string what;
            for (size_t i = 0; i < result.size() && i < 3; ++i)
                what += (i ? "; " : "") + result.text(i, 0);
            throw BackupError(label + " fails integrity_check: " + what);
        }
        std::map<std::string, std::int64_t> tables;
        Records names = query(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name "
                                  "NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string name = names.text(i, 0);
            Records n = query(db, "SELECT count(*) FROM " + quoted_name(name));
            tables[name] = std::stoll(n.text(0, 0));
        }
        return tables;
    } catch (const SQLite::Exception& e) {
        throw BackupError(label + ": " + e.what());
    }
}

void compare_tables(const std::map<std::string, std::int64_t>& found,
                    const std::map<std::string, std::int64_t>& listed, const std::string& where) {
    for (const auto& [name, rows] : listed) {
        auto it = found.find(name);
        if (it == found.end())
            throw BackupError(where + ": the database lacks the table " + name +
                              " that the manifest lists");
        if (it->second != rows)
            throw BackupError(where + ": the table " + name + " holds " +
                              std::to_string(it->second) + " rows, the manifest says " +
                              std::to_string(rows));
    }
    for (const auto& [name, rows] : found)
        if (!listed.count(name))
            throw BackupError(where + ": the database holds a table " + name +
                              " that the manifest does not list");
}

// --- what is backed up ----------------------------------------------------------------------

struct SourceFile {
    std::string path; // inside the archive
    fs::path file;
};

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// settings.ini and the plain files under the three directories, by path. Links and other
// special files are left out and named: a link could lead anywhere, and restore makes none.
std::vector<SourceFile> list_files(const fs::path& dir, const fs::path& archive,
                                   std::vector<std::string>& directories,
                                   std::vector<std::string>& left_out) {
    std::vector<SourceFile> out;
    auto consider = [&](const fs::path& file, const std::string& path) {
        std::error_code ec;
        const auto st = fs::symlink_status(file, ec);
        if (ec || !fs::exists(st))
            return;
        if (fs::is_directory(st)) {
            if (directory_refusal(path).empty())
                directories.push_back(path);
            else
                left_out.push_back(shown(file) + " (" + directory_refusal(path) + ")");
            return;
        }
        std::string why;
        if (!fs::is_regular_file(st))
            why = fs::is_symlink(st) ? "a link" : "not a plain file";
        else if (!valid_utf8(path))
            why = "a name that is not UTF-8 text";
        else if (!path_refusal(path).empty())
            why = path_refusal(path);
        else if (same_file(file, archive))
            return; // the archive being replaced
        if (!why.empty()) {
            left_out.push_back(shown(file) + " (" + why + ")");
            return;
        }
        out.push_back({path, file});
    };
    consider(dir / settings_name, settings_name);
    for (const auto& top : backed_up_dirs) {
        const fs::path root = dir / top;
        std::error_code ec;
        const auto st = fs::symlink_status(root, ec);
        if (ec || !fs::exists(st))
            continue;
        if (!fs::is_directory(st)) {
            left_out.push_back(shown(root) + " (not a directory)");
            continue;
        }
        directories.push_back(top);
        fs::recursive_directory_iterator it(root, ec), end;
        if (ec)
            throw BackupError(shown(root) + ": " + ec.message());
        for (; it != end; it.increment(ec)) {
            if (ec)
                throw BackupError(shown(root) + ": " + ec.message());
            consider(it->path(), top + "/" + it->path().lexically_relative(root).generic_string());
        }
    }
    std::sort(out.begin(), out.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    std::sort(directories.begin(), directories.end());
    return out;
}

// --- the manifest ---------------------------------------------------------------------------

QByteArray manifest_json(const Manifest& m) {
    QJsonObject tables;
    for (const auto& [name, rows] : m.tables)
        tables.insert(QString::fromStdString(name), static_cast<qint64>(rows));
    QJsonArray files;
    for (const auto& f : m.files)
        files.append(QJsonObject{{"path", QString::fromStdString(f.path)},
                                 {"size", static_cast<qint64>(f.size)},
                                 {"sha256", QString::fromStdString(f.sha256)}});
    QJsonArray directories;
    for (const auto& d : m.directories)
        directories.append(QString::fromStdString(d));
    QJsonObject root{{"format", manifest_format},
                     {"program", "Orvalis Payroll System"},
                     {"version", QString::fromStdString(m.version)},
                     {"created", QString::fromStdString(m.created)},
                     {"tables", tables},
                     {"files", files},
                     {"directories", directories}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool whole_number(const QJsonValue& v, double limit) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return d >= 0 && d <= limit && std::floor(d) == d;
}

bool is_digest(const std::string& s) {
    return s.size() == digest_length &&
           s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Parses and checks a manifest; `bad` names the fault.
Manifest parse_manifest(const std::string& bytes, const std::function<void(std::string)>& bad) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &error);
    if (doc.isNull() || !doc.isObject())
        bad("manifest.json is not readable (" + error.errorString().toStdString() + ")");
    const QJsonObject root = doc.object();
    if (root.value("format").toInt(-1) != manifest_format)
        bad("manifest.json is of a format this program does not know");
    Manifest m;
    m.version = json_string(root.value("version"));
    m.created = json_string(root.value("created"));
    if (!root.value("tables").isObject() || !root.value("files").isArray() ||
        !root.value("directories").isArray())
        bad("manifest.json lacks its tables, files or directories");
    const QJsonObject tables = root.value("tables").toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (!whole_number(it.value(), 9.0e15))
            bad("manifest.json gives no row count for the table " + it.key().toStdString());
        m.tables[it.key().toStdString()] = static_cast<std::int64_t>(it.value().toDouble());
    }
    std::set<std::string> seen;
    for (const QJsonValue& v : root.value("files").toArray()) {
        const QJsonObject o = v.toObject();
        ManifestFile f{json_string(o.value("path")), 0, json_string(o.value("sha256"))};
        if (const std::string why = path_refusal(f.path); !why.empty() || f.path == manifest_name)
            bad("manifest.json lists the path \"" + f.path + "\" (" +
                (why.empty() ? "the manifest itself" : why) + ")");
        if (!whole_number(o.value("size"), 9.0e15) || !is_digest(f.sha256))
            bad("manifest.json gives no size or SHA-256 for " + f.path);
        f.size = static_cast<std::uint64_t>(o.value("size").toDouble());
        if (!seen.insert(f.path).second)
            bad("manifest.json lists " + f.path + " twice");
        m.files.push_back(std::move(f));
    }
    if (!seen.count(db_name))
        bad("manifest.json does not list ems.db");
    for (const QJsonValue& v : root.value("directories").toArray()) {
        const std::string d = json_string(v);
        if (const std::string why = directory_refusal(d); !why.empty())
            bad("manifest.json lists the directory \"" + d + "\" (" + why + ")");
        if (!seen.insert(d).second)
            bad("manifest.json lists " + d + " twice");
        m.directories.push_back(d);
    }
    std::sort(m.directories.begin(), m.directories.end());
    std::stable_partition(m.files.begin(), m.files.end(),
                          [](const ManifestFile& f) { return f.path == db_name; });
    return m;
}

// --- writing the archive --------------------------------------------------------------------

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
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
            ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
            ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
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

struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

struct Entry {
    std::string path;
    const std::string* bytes = nullptr; // held in memory, or
    fs::path file;                      // read by libzip while it writes
    std::uint64_t size = 0;
    bool deflate = true;
};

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
    for (const Entry& e : entries) {
        zip_source_t* s = e.bytes ? zip_source_buffer(za.get(), e.bytes->data(), e.bytes->size(), 0)
                                  : zip_source_file(za.get(), e.file.c_str(), 0,
                                                    static_cast<zip_int64_t>(e.size));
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
    if (zip_close(za.get()) != 0)
        fail(zip_strerror(za.get()));
    (void)za.release(); // zip_close freed it
    zip_error_fini(&target.error);
    zip_error_fini(&error);
    return static_cast<std::uint64_t>(target.size);
}

std::string seal_digest(const fs::path& file, std::uint64_t size) {
    Sha256 h;
    read_range(file, 0, size - digest_length, [&h](std::string_view b) { h.update(b); });
    return h.hex();
}

// --- reading an archive ---------------------------------------------------------------------

// An archive opened for reading, its entries checked for safe paths and plain files.
class Archive {
public:
    explicit Archive(const fs::path& path) : path_(path) {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec))
            throw BackupError(shown(path) +
                              (fs::exists(path, ec) ? " is not a file" : " does not exist"));
        int code = 0;
        zip_.reset(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
        if (!zip_) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const std::string what = zip_error_strerror(&error);
            zip_error_fini(&error);
            damaged("it cannot be read as a zip archive (" + what + ")");
        }
        size_ = size_of(path);
        const zip_int64_t n = zip_get_num_entries(zip_.get(), 0);
        for (zip_int64_t i = 0; i < n; ++i)
            add_entry(static_cast<zip_uint64_t>(i));
        int length = 0;
        const char* comment = zip_get_archive_comment(zip_.get(), &length, ZIP_FL_ENC_RAW);
        const std::string text = comment ? std::string(comment, static_cast<size_t>(length)) : "";
        if (text.size() != seal_prefix.size() + digest_length ||
            text.compare(0, seal_prefix.size(), seal_prefix) != 0 ||
            !is_digest(text.substr(seal_prefix.size())) || size_ < text.size())
            damaged("it does not carry the seal of a backup archive");
        seal_ = text.substr(seal_prefix.size());
    }

    [[noreturn]] void damaged(const std::string& what) const {
        throw BackupError(shown(path_) + " is damaged: " + what);
    }

    // Every byte before the digest against the digest, which must end the file.
    void verify_seal() const {
        std::string tail;
        read_range(path_, size_ - digest_length, digest_length,
                   [&tail](std::string_view b) { tail.append(b); });
        if (tail != seal_)
            damaged("it does not end with its seal (bytes were added or cut off)");
        if (seal_digest(path_, size_) != seal_)
            damaged("its content does not match its seal");
    }

    void read_manifest() {
        auto it = index_.find(manifest_name);
        if (it == index_.end())
            damaged("it holds no manifest.json");
        std::string bytes;
        read_entry(it->second, manifest_name, manifest_limit,
                   [&bytes](std::string_view b) { bytes.append(b); });
        manifest_ = parse_manifest(bytes, [this](const std::string& why) { damaged(why); });
        for (const auto& f : manifest_.files)
            if (!index_.count(f.path))
                damaged("the manifest lists " + f.path + ", which the archive lacks");
        if (index_.size() != manifest_.files.size() + 1)
            for (const auto& [name, i] : index_)
                if (name != manifest_name && !listed(name))
                    damaged(name + " is in the archive but not in its manifest");
    }

    const Manifest& manifest() const { return manifest_; }

    // Streams one listed file to `sink`, checking its size and SHA-256.
    void read_file(const ManifestFile& f, const Sink& sink) {
        Sha256 h;
        const std::uint64_t n =
            read_entry(index_.at(f.path), f.path, f.size, [&](std::string_view b) {
                h.update(b);
                sink(b);
            });
        if (n != f.size)
            damaged(f.path + " holds " + std::to_string(n) + " bytes, the manifest says " +
                    std::to_string(f.size));
        if (h.hex() != f.sha256)
            damaged(f.path + " does not match its SHA-256 in the manifest");
    }

private:
    bool listed(const std::string& name) const {
        for (const auto& f : manifest_.files)
            if (f.path == name)
                return true;
        return false;
    }

    void add_entry(zip_uint64_t i) {
        const char* raw = zip_get_name(zip_.get(), i, ZIP_FL_ENC_RAW);
        if (!raw)
            damaged("an entry has no readable name");
        const std::string name = raw;
        if (const std::string why = path_refusal(name); !why.empty())
            throw BackupError(shown(path_) + ": refused the entry \"" + name + "\": " + why);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip_.get(), i, 0, &opsys, &attributes) != 0)
            damaged("the entry " + name + " has no readable attributes");
        const mode_t type = (attributes >> 16) & S_IFMT;
        if (opsys == ZIP_OPSYS_UNIX && type == S_IFLNK)
            throw BackupError(shown(path_) + ": refused the entry \"" + name + "\": it is a link");
        if (opsys == ZIP_OPSYS_UNIX && type != 0 && type != S_IFREG)
            throw BackupError(shown(path_) + ": refused the entry \"" + name +
                              "\": it is not a plain file");
        zip_stat_t st;
        if (zip_stat_index(zip_.get(), i, 0, &st) != 0)
            damaged("the entry " + name + " cannot be read");
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw BackupError(shown(path_) + ": refused the entry \"" + name +
                              "\": it is encrypted");
        if (!index_.emplace(name, i).second)
            damaged("the entry " + name + " appears twice");
    }

    // Reads an entry to its end, so that libzip checks its CRC; more than `limit` bytes is a
    // fault found before they are all read.
    std::uint64_t read_entry(zip_uint64_t i, const std::string& name, std::uint64_t limit,
                             const Sink& sink) {
        zip_file_t* f = zip_fopen_index(zip_.get(), i, 0);
        if (!f)
            damaged(name + " cannot be opened (" + zip_strerror(zip_.get()) + ")");
        std::string buf(chunk_size, '\0');
        std::uint64_t total = 0;
        std::string fault;
        for (;;) {
            const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
            if (n < 0) {
                fault = zip_file_strerror(f);
                break;
            }
            if (n == 0)
                break;
            total += static_cast<std::uint64_t>(n);
            if (total > limit) {
                fault = "it is longer than the manifest says";
                break;
            }
            try {
                sink(std::string_view(buf.data(), static_cast<size_t>(n)));
            } catch (...) {
                zip_fclose(f);
                throw;
            }
        }
        zip_fclose(f);
        if (!fault.empty())
            damaged(name + ": " + fault);
        return total;
    }

    fs::path path_;
    ZipPtr zip_;
    std::uint64_t size_ = 0;
    std::string seal_;
    std::map<std::string, zip_uint64_t> index_;
    Manifest manifest_;
};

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

// Checks every file of the manifest and the database; the database is copied to a temporary
// file so that SQLite can read it.
void check_contents(Archive& a, const std::string& label) {
    PendingFile db((fs::temp_directory_path() / "ems-check.db"));
    for (const auto& f : a.manifest().files)
        a.read_file(f, [&](std::string_view b) {
            if (f.path == db_name)
                db.write(b);
        });
    db.flush();
    compare_tables(check_database(db.temp_path(), label + ": ems.db"), a.manifest().tables, label);
}

// --- restoring ------------------------------------------------------------------------------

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

// A private directory inside the target where the files are put together and checked; removed
// with whatever is still in it.
class Staging {
public:
    explicit Staging(const fs::path& dir) {
        std::string pattern = (dir / ".ems-restore-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            fail_os(pattern);
        path_ = pattern;
    }
    ~Staging() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Moves the staged files into place, ems.db last so that a directory with ems.db is complete;
// never over an existing file. On failure takes back what it moved and made.
void move_into_place(const fs::path& stage, const fs::path& dir, const Manifest& m) {
    std::vector<fs::path> moved, made;
    std::vector<const ManifestFile*> order;
    for (const auto& f : m.files)
        if (f.path != db_name)
            order.push_back(&f);
    for (const auto& f : m.files)
        if (f.path == db_name)
            order.push_back(&f);
    auto make_directory = [&](const fs::path& p) {
        if (fs::exists(p))
            return;
        if (::mkdir(p.c_str(), restored_directory_mode(p.lexically_relative(dir))) != 0)
            fail_os(p);
        made.push_back(p);
    };
    try {
        for (const std::string& d : m.directories) {
            for (const fs::path& p : parents_inside(dir, d))
                make_directory(p);
            make_directory(dir / d);
        }
        for (const ManifestFile* f : order) {
            const fs::path target = dir / f->path;
            for (const fs::path& p : parents_inside(dir, f->path))
                make_directory(p);
            const fs::path source = stage / f->path;
            if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
                0)
                fail_os(target);
            moved.push_back(target);
        }
    } catch (...) {
        std::error_code ec;
        for (const auto& p : moved)
            fs::remove(p, ec);
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            fs::remove(*it, ec);
        throw;
    }
    std::set<fs::path> dirs{dir};
    for (const auto& p : moved)
        dirs.insert(p.parent_path());
    for (const auto& d : dirs)
        sync_directory(d);
}

// A file of the archive that would land on something already there.
void refuse_conflicts(const fs::path& dir, const Manifest& m) {
    for (const auto& d : m.directories) {
        std::error_code ec;
        const auto st = fs::symlink_status(dir / d, ec);
        if (fs::exists(st) && !fs::is_directory(st))
            throw BackupError(shown(dir / d) + " is in the way: it is not a directory");
    }
    for (const auto& f : m.files) {
        const fs::path target = dir / f.path;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec)))
            throw BackupError(shown(target) + " already exists; restore into a directory "
                                              "that holds none of the archive's files");
        for (const fs::path& p : parents_inside(dir, f.path)) {
            const auto st = fs::symlink_status(p, ec);
            if (fs::exists(st) && !fs::is_directory(st))
                throw BackupError(shown(p) + " is in the way: it is not a directory");
        }
    }
}

// --- summaries ------------------------------------------------------------------------------

std::uint64_t total_rows(const Manifest& m) {
    std::uint64_t n = 0;
    for (const auto& [name, rows] : m.tables)
        n += static_cast<std::uint64_t>(rows);
    return n;
}

std::string plural(std::uint64_t n, const std::string& word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string megabytes(std::uint64_t bytes) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(1);
    s << static_cast<double>(bytes) / 1e6 << " MB";
    return s.str();
}

std::string database_part(const Manifest& m) {
    return "ems.db (" + plural(m.tables.size(), "table") + ", " + plural(total_rows(m), "row") +
           ")";
}

// "ems.db (user 1, ...), settings.ini, Salary_receipt/ (5 files), images/ (3 files)"
std::string restored_parts(const Manifest& m) {
    std::string tables;
    for (const auto& [name, rows] : m.tables)
        tables += (tables.empty() ? "" : ", ") + name + " " + std::to_string(rows);
    std::string out = "ems.db (rows: " + tables + ")";
    std::map<std::string, std::uint64_t> per_dir;
    for (const auto& d : m.directories)
        if (d.find('/') == std::string::npos)
            per_dir[d] = 0;
    for (const auto& f : m.files) {
        const auto slash = f.path.find('/');
        if (slash == std::string::npos) {
            if (f.path != db_name)
                out += ", " + f.path;
        } else {
            ++per_dir[f.path.substr(0, slash)];
        }
    }
    for (const auto& [d, n] : per_dir)
        out += ", " + d + "/ (" + plural(n, "file") + ")";
    return out;
}

int usage(std::ostream& err) {
    err << "usage: ems-backup DIR ARCHIVE\n"
           "       ems-backup --restore ARCHIVE DIR\n"
           "       ems-backup --check ARCHIVE\n";
    return 2;
}

} // namespace

std::string program_version() {
    return EMS_VERSION;
}

std::string path_refusal(const std::string& path) {
    if (path.empty())
        return "it has no name";
    if (path.find('\0') != std::string::npos)
        return "it holds a NUL character";
    if (path.front() == '/')
        return "it is an absolute path";
    if (!valid_utf8(path))
        return "its name is not UTF-8 text";
    std::vector<std::string> steps;
    std::string step;
    std::istringstream in(path + "/");
    while (std::getline(in, step, '/'))
        steps.push_back(step);
    if (path.back() == '/')
        return "it is a directory entry";
    for (const auto& s : steps) {
        if (s.empty())
            return "it holds an empty path step";
        if (s == "." || s == "..")
            return "it holds a \"" + s + "\" step";
    }
    if (steps.size() == 1) {
        if (path == db_name || path == settings_name || path == manifest_name)
            return {};
        return "it is not part of a working directory";
    }
    for (const auto& d : backed_up_dirs)
        if (steps.front() == d)
            return {};
    return "it is not part of a working directory";
}

std::string directory_refusal(const std::string& path) {
    for (const auto& d : backed_up_dirs)
        if (path == d)
            return {};
    return path_refusal(path);
}

BackupResult make_backup(const fs::path& dir, const fs::path& archive,
                         const BackupOptions& options) {
    const auto t0 = Clock::now();
    BackupResult result;
    const fs::path source = dir / db_name;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        throw BackupError(shown(source) +
                          (fs::exists(source, ec) ? " is not a file" : " does not exist"));
    const fs::path target = fs::absolute(archive);
    for (const std::string& own :
         {db_name, db_name + "-journal", db_name + "-wal", db_name + "-shm", settings_name})
        if (same_file(target, dir / own))
            throw BackupError(shown(archive) + " is a file of the working directory itself");
    Manifest& m = result.manifest;
    const std::vector<SourceFile> sources = list_files(dir, target, m.directories, result.left_out);

    PendingFile out(target);
    PendingFile snapshot(target.parent_path() / (target.filename().string() + ".snapshot"));
    auto t = Clock::now();
    if (options.before_snapshot)
        options.before_snapshot();
    take_snapshot(source, snapshot.temp_path());
    if (options.after_snapshot)
        options.after_snapshot();
    result.timings.snapshot = seconds_since(t);

    m.version = program_version();
    QDateTime now = QDateTime::currentDateTime();
    now.setOffsetFromUtc(now.offsetFromUtc()); // so that the text carries the offset
    m.created = now.toString(Qt::ISODate).toStdString();
    std::vector<std::string> contents(sources.size());
    std::vector<ManifestFile> listed(sources.size());
    ManifestFile db_file{db_name, 0, {}};
    side_by_side(
        [&] {
            const auto t1 = Clock::now();
            m.tables = check_database(snapshot.temp_path(), "the snapshot of " + shown(source));
            result.timings.checking += seconds_since(t1);
        },
        [&] {
            const auto t1 = Clock::now();
            db_file.size = size_of(snapshot.temp_path());
            Sha256 h;
            read_range(snapshot.temp_path(), 0, db_file.size,
                       [&h](std::string_view b) { h.update(b); });
            db_file.sha256 = h.hex();
            for (size_t i = 0; i < sources.size(); ++i) {
                contents[i] = read_whole(sources[i].file);
                listed[i] = {sources[i].path, contents[i].size(), sha256_of(contents[i])};
            }
            result.timings.hashing += seconds_since(t1);
        });
    m.files.push_back(db_file);
    m.files.insert(m.files.end(), listed.begin(), listed.end());

    t = Clock::now();
    const std::string manifest = manifest_json(m).toStdString();
    std::vector<Entry> entries;
    entries.push_back(
        {db_name, nullptr, snapshot.temp_path(), db_file.size, db_file.size <= deflate_limit});
    for (size_t i = 0; i < sources.size(); ++i)
        entries.push_back({sources[i].path, &contents[i], {}, contents[i].size(), true});
    entries.push_back({manifest_name, &manifest, {}, manifest.size(), true});
    result.archive_size = write_zip(out, entries);
    result.timings.writing = seconds_since(t);

    // The archive as written, read back: its manifest is the one made, every file matches it.
    std::string seal;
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
                back.directories != m.directories)
                written.damaged("its manifest differs from the one written");
            for (size_t i = 0; i < m.files.size(); ++i) {
                if (back.files[i].path != m.files[i].path ||
                    back.files[i].sha256 != m.files[i].sha256)
                    written.damaged("its manifest differs from the one written");
                written.read_file(back.files[i], [](std::string_view) {});
            }
            result.timings.checking += seconds_since(t1);
        });
    out.write_at(static_cast<off_t>(result.archive_size - digest_length), seal);
    out.commit(private_file_mode);
    result.timings.total = seconds_since(t0);
    return result;
}

Manifest check_archive(const fs::path& archive) {
    Archive a(archive);
    side_by_side([&] { a.verify_seal(); },
                 [&] {
                     a.read_manifest();
                     check_contents(a, shown(archive));
                 });
    return a.manifest();
}

Manifest restore_archive(const fs::path& archive, const fs::path& dir) {
    const fs::path db_target = dir / db_name;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(db_target, ec)))
        throw BackupError(shown(db_target) +
                          " already exists; restore only into a directory without ems.db");
    Archive a(archive);
    a.verify_seal();
    a.read_manifest();
    refuse_conflicts(dir, a.manifest());

    // The highest directory that this restore makes, to take away again on failure.
    fs::path made;
    for (fs::path p = fs::absolute(dir).lexically_normal(); !p.empty() && !fs::exists(p, ec);
         p = p.parent_path())
        made = p;
    fs::create_directories(dir, ec);
    if (ec)
        throw BackupError(shown(dir) + ": " + ec.message());
    try {
        Staging stage(dir);
        for (const auto& f : a.manifest().files) {
            const fs::path staged = stage.path() / f.path;
            fs::create_directories(staged.parent_path(), ec);
            if (ec)
                throw BackupError(shown(staged.parent_path()) + ": " + ec.message());
            PendingFile file(staged);
            a.read_file(f, [&file](std::string_view b) { file.write(b); });
            file.commit(restored_file_mode(f.path));
        }
        compare_tables(check_database(stage.path() / db_name, "ems.db in the archive"),
                       a.manifest().tables, shown(archive));
        move_into_place(stage.path(), dir, a.manifest());
    } catch (...) {
        if (!made.empty())
            for (fs::path p = fs::absolute(dir).lexically_normal(); p != made.parent_path();
                 p = p.parent_path())
                if (!fs::remove(p, ec)) // only empty directories go
                    break;
        throw;
    }
    return a.manifest();
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h")
        return usage(err);
    std::string after_failure;
    try {
        if (args[0] == "--restore") {
            if (args.size() != 3)
                return usage(err);
            after_failure = "; nothing was restored";
            const Manifest m = restore_archive(args[1], args[2]);
            out << "Restored " << args[1] << " (version " << m.version << ", made " << m.created
                << ") into " << args[2] << ": " << restored_parts(m)
                << "; every file matched the manifest.\n";
        } else if (args[0] == "--check") {
            if (args.size() != 2)
                return usage(err);
            const Manifest m = check_archive(args[1]);
            out << args[1] << " is sound: " << database_part(m) << " and "
                << plural(m.files.size() - 1, "file") << " from version " << m.version << ", made "
                << m.created
                << "; every file matches the manifest and the database passes integrity_check.\n";
        } else {
            if (args.size() != 2 || args[0].rfind("-", 0) == 0)
                return usage(err);
            after_failure = "; no archive was written";
            const BackupResult r = make_backup(args[0], args[1]);
            for (const auto& l : r.left_out)
                err << "ems-backup: left out " << l << "\n";
            out << "Backed up " << args[0] << " to " << args[1] << ": " << database_part(r.manifest)
                << " and " << plural(r.manifest.files.size() - 1, "file") << ", "
                << megabytes(r.archive_size)
                << "; the snapshot passes integrity_check and the archive matches its manifest.\n";
        }
    } catch (const std::exception& e) {
        err << "ems-backup: " << e.what() << after_failure << "\n";
        return 1;
    }
    return 0;
}

} // namespace ems::backup
