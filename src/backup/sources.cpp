// What is backed up: the files of a working directory that an archive holds, and the paths
// an archive may hold at all.
#include "internal.h"

#include <algorithm>
#include <sstream>

namespace ems::backup {

using namespace detail;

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

namespace detail {

std::vector<SourceFile> list_files(const fs::path& dir, std::vector<std::string>& directories,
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

} // namespace detail
} // namespace ems::backup
