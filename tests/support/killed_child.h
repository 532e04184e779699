#pragma once
// A child copy of the test program that runs one disabled test, stops at a named step and is
// killed there (SIGKILL), as a power cut or a crash would stop the program.
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace ems::test {

// Runs the disabled test `test_name` ("Suite.DISABLED_Name") of this program with `env` added to
// the environment (and QT_QPA_PLATFORM=offscreen) until the file `mark` appears, then kills it
// and waits for it; fails the calling test when the mark never comes or the child ends itself.
// `at_mark` runs in between, while the child stands at its step. The mark is removed again.
void kill_child_at_mark(const std::string& test_name, const std::map<std::string, std::string>& env,
                        const std::filesystem::path& mark,
                        const std::function<void()>& at_mark = {});

} // namespace ems::test
