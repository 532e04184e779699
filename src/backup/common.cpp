// The pieces every part of the backup uses: paths in messages, chunked reads, hashing.
#include "internal.h"

#include "data/workdir_trust.h"

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifndef EMS_VERSION
#error "EMS_VERSION must be set by the build"
#endif

namespace ems::backup {

std::string program_version() {
    return EMS_VERSION;
}

namespace detail {

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string shown(const fs::path& p) {
    return p.string();
}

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

void refuse_share(const fs::path& dir) {
    try {
        refuse_network_file_system(dir);
    } catch (const NetworkWorkdir& e) {
        throw BackupError(e.what());
    }
}

[[noreturn]] void fail_os(const fs::path& p) {
    throw BackupError(shown(p) + ": " + std::strerror(errno));
}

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

bool valid_utf8(const std::string& s) {
    const QByteArray bytes = QByteArray::fromStdString(s);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

std::string json_string(const QJsonValue& v) {
    return v.toString().toStdString();
}

} // namespace detail
} // namespace ems::backup
