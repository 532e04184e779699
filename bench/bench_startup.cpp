// bench_startup PROGRAM EMPTY_WINDOW [RUNS]: the time from starting the program to its login
// window shown (EMS_QUIT_WHEN_SHOWN ends it there) beside an empty Qt window started and ended
// the same way, each the median of RUNS starts (21 by default) in a prepared working directory,
// alternated so that both see the same machine. Prints both, their ratio and the target, and
// beside them the same empty window showing one text and the login picture (what any login
// window pays for its fonts and its JPEG), to show how much of the rest is the program's own.
#include "bench_support.h"
#include "setup.h"

#include <QGuiApplication>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace ems;

namespace {

double start_once(const std::string& program, const fs::path& dir, const char* arg = nullptr) {
    return bench::seconds_of([&] {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string cd = dir.string();
        posix_spawn_file_actions_addchdir_np(&actions, cd.c_str());
        char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(arg), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            std::perror(program.c_str());
            std::exit(1);
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s did not end cleanly\n", program.c_str());
            std::exit(1);
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_startup PROGRAM EMPTY_WINDOW [RUNS]\n");
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const std::string empty = fs::absolute(argv[2]).string();
    const int runs = argc > 3 ? std::atoi(argv[3]) : 21;
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path dir = bench::work_directory(1, argv, "startup") / "work";
    int app_argc = 1;
    QGuiApplication app(app_argc, argv); // set-up draws the directory's pictures
    setup::Options options;
    options.admin_password = "Bench-password-1";
    setup::prepare(dir.string(), options);
    setenv("EMS_QUIT_WHEN_SHOWN", "1", 1);
    start_once(program, dir); // warm the page cache for both
    start_once(empty, dir);
    const char* const drawn_arg = "--text-and-picture";
    start_once(empty, dir, drawn_arg);
    std::vector<double> ours, bare, drawn;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(start_once(program, dir));
        bare.push_back(start_once(empty, dir));
        drawn.push_back(start_once(empty, dir, drawn_arg));
    }
    const double o = bench::median(ours), b = bench::median(bare), d = bench::median(drawn);
    std::printf("start-up to the login window   %.1f ms   empty Qt window %.1f ms   ratio %.2f "
                "(target <= 1.3) %s\n",
                o * 1e3, b * 1e3, o / b, o / b <= 1.3 ? "ok" : "MISSED");
    std::printf(
        "  beside the empty window with one text and the login picture %.1f ms: ratio %.2f\n",
        d * 1e3, o / d);
    fs::remove_all(dir.parent_path());
    return 0;
}
