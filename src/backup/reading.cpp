// Reading an archive: its entries, seal, manifest and files, each checked before it is trusted;
// and the check of a whole archive.
#include "internal.h"

#include "data/files.h"

#include <sys/stat.h>

#include <string_view>
#include <unordered_set>

namespace ems::backup {

using namespace detail;

namespace detail {

Archive::Archive(const fs::path& path) : path_(path) {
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

void Archive::damaged(const std::string& what) const {
    throw BackupError(shown(path_) + " is damaged: " + what);
}

void Archive::verify_seal() const {
    std::string tail;
    read_range(path_, size_ - digest_length, digest_length,
               [&tail](std::string_view b) { tail.append(b); });
    if (tail != seal_)
        damaged("it does not end with its seal (bytes were added or cut off)");
    if (seal_digest(path_, size_) != seal_)
        damaged("its content does not match its seal");
}

void Archive::read_manifest() {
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
    if (index_.size() != manifest_.files.size() + 1) {
        // A set of the listed paths: asking the manifest's list for each entry would take
        // minutes on an archive of a hundred thousand files.
        std::unordered_set<std::string_view> listed;
        listed.reserve(manifest_.files.size());
        for (const auto& f : manifest_.files)
            listed.insert(f.path);
        for (const auto& [name, i] : index_)
            if (name != manifest_name && !listed.count(name))
                damaged(name + " is in the archive but not in its manifest");
    }
}

void Archive::read_file(const ManifestFile& f, const Sink& sink) {
    Sha256 h;
    const std::uint64_t n = read_entry(index_.at(f.path), f.path, f.size, [&](std::string_view b) {
        h.update(b);
        sink(b);
    });
    if (n != f.size)
        damaged(f.path + " holds " + std::to_string(n) + " bytes, the manifest says " +
                std::to_string(f.size));
    if (h.hex() != f.sha256)
        damaged(f.path + " does not match its SHA-256 in the manifest");
}

void Archive::check_entry(const ManifestFile& f) {
    const std::uint64_t n = read_entry(index_.at(f.path), f.path, f.size, [](std::string_view) {});
    if (n != f.size)
        damaged(f.path + " holds " + std::to_string(n) + " bytes, the manifest says " +
                std::to_string(f.size));
}

void Archive::add_entry(zip_uint64_t i) {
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
        throw BackupError(shown(path_) + ": refused the entry \"" + name + "\": it is encrypted");
    if (!index_.emplace(name, i).second)
        damaged("the entry " + name + " appears twice");
}

std::uint64_t Archive::read_entry(zip_uint64_t i, const std::string& name, std::uint64_t limit,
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

} // namespace detail

namespace {

// Checks every file of the manifest and the database; the database is copied to a temporary
// file so that SQLite can read it.
void check_contents(Archive& a, const std::string& label, const StepHook& step) {
    // The copy is held under its lock while in use; those of killed checks are free and go.
    const fs::path copy = fs::temp_directory_path() / "ems-check.db";
    remove_stale_temporaries(copy);
    PendingFile db(copy);
    for (const auto& f : a.manifest().files)
        a.read_file(f, [&](std::string_view b) {
            if (f.path == db_name)
                db.write(b);
        });
    db.flush();
    if (step)
        step("database copied");
    compare_tables(check_database(db.temp_path(), label + ": ems.db"), a.manifest().tables, label);
}

} // namespace

Manifest read_manifest_of(const fs::path& archive) {
    Archive a(archive);
    a.verify_seal();
    a.read_manifest();
    return a.manifest();
}

Manifest check_archive(const fs::path& archive, const StepHook& step) {
    Archive a(archive);
    side_by_side([&] { a.verify_seal(); },
                 [&] {
                     a.read_manifest();
                     check_contents(a, shown(archive), step);
                 });
    return a.manifest();
}

} // namespace ems::backup
