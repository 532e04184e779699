#pragma once
// Whether a working directory can be trusted before the program or the launcher works in it.
// Whoever can replace ems.db or edit settings.ini (print/command names a program that runs when
// Print is pressed) can read the payroll or run a program of theirs as the user: the directory,
// ems.db and settings.ini must belong to the user, and no one else may write them.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ems {

// A directory or file of the working directory that belongs to another user, or cannot be
// examined; the message names it.
class UntrustedWorkdir : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A working directory on a network file system: the database's WAL mode keeps its index in
// memory shared between the processes of one machine, so two machines writing one file through
// a share would damage it, and locks over NFS or SMB are not to be relied on.
class NetworkWorkdir : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kind of file system a path lies on, as statfs gives it (f_type); nothing when it cannot
// be told. Tests put another in place; an empty function brings back statfs.
using FileSystemTypeProbe = std::function<std::optional<long>(const std::filesystem::path&)>;
void set_file_system_type_probe(FileSystemTypeProbe probe);

// The name of a network file system type ("NFS", "SMB/CIFS", ...), or nothing for one that
// keeps its data on this machine.
std::optional<std::string> network_file_system(long f_type);

// Throws NetworkWorkdir, naming the reason and the guide's section, when `dir` (or, while it
// does not exist yet, the nearest directory above it that does) lies on a network file system.
void refuse_network_file_system(const std::filesystem::path& dir);

// Refuses a directory on a network file system (above); then checks `dir` (a link to a
// directory counts as that directory), then ems.db, its -wal and -shm files and settings.ini
// in it where they exist, each as the path leads to it. Throws UntrustedWorkdir when one does
// not belong to the effective user. One of the user's own that its group or others can write is
// made writable by its owner only (chmod go-w); gives a notice for each, naming it.
std::vector<std::string> secure_working_directory(const std::filesystem::path& dir);

} // namespace ems
