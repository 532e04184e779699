// The ems-backup command line and its summaries of what was backed up, checked or restored.
#include "internal.h"

#include <ostream>
#include <sstream>

namespace ems::backup {

using namespace detail;

namespace {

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

// The head to keep for `ems-check --since`, when the database has a trail with rows.
std::string chain_head_part(const Manifest& m) {
    return m.chain_head.empty() ? std::string() : "; audit chain head " + m.chain_head;
}

} // namespace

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
                << "; every file matches the manifest and the database passes integrity_check and "
                   "its audit chain holds"
                << chain_head_part(m) << ".\n";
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
                << "; the snapshot passes integrity_check, its audit chain holds and the archive "
                   "matches its manifest"
                << chain_head_part(r.manifest) << ".\n";
        }
    } catch (const std::exception& e) {
        err << "ems-backup: " << e.what() << after_failure << "\n";
        return 1;
    }
    return 0;
}

} // namespace ems::backup
