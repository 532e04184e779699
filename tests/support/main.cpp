// Test programs run with a real QApplication on the offscreen platform.
#include "kit/kit.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt wants a private runtime directory; CI shells have none. This one goes with the run.
    std::string runtime_dir;
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        char dir[] = "/tmp/ems-runtime-XXXXXX";
        if (::mkdtemp(dir)) {
            runtime_dir = dir;
            qputenv("XDG_RUNTIME_DIR", dir);
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = 0;
    {
        QApplication app(argc, argv);
        ems::kit::install_font_substitutes();
        rc = RUN_ALL_TESTS();
    }
    if (!runtime_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(runtime_dir, ec);
    }
    return rc;
}
