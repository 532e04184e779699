// Test programs run with a real QApplication on the offscreen platform.
#include "app/kit/kit.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ems::kit::install_font_substitutes();
    return RUN_ALL_TESTS();
}
