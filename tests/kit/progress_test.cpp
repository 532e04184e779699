// The progress display of long work: busy cursor, a modal dialog without buttons after the
// delay, other windows' input held off, timers still running, work on a worker thread.
#include "kit/progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace ems;
using namespace std::chrono_literals;

namespace {

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        button = new QPushButton("Other action", window.get());
        button->setGeometry(10, 10, 200, 40);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void click_button() {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    }
    std::unique_ptr<QWidget> window;
    QPushButton* button = nullptr;
    int clicks = 0;
};

} // namespace

TEST_F(ProgressTest, BusyCursorAtOnceAndNoDialogBeforeTheDelay) {
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        kit::Progress progress(window.get(), "Working", 1h);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        progress.advance(1, 2);
        EXPECT_EQ(progress.dialog(), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ProgressTest, DialogAfterTheDelayIsModalWithoutButtonsAndStaysUntilTheWorkEnds) {
    QPointer<kit::ProgressDialog> shown;
    {
        kit::Progress progress(window.get(), "Importing employees", 0ms);
        progress.advance(250, 1000);
        shown = progress.dialog();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(QApplication::activeModalWidget(), shown.data());
        EXPECT_EQ(shown->parentWidget(), window.get());
        EXPECT_EQ(shown->label->text(), "Importing employees");
        EXPECT_EQ(shown->bar->value() * 4, shown->bar->maximum());
        EXPECT_TRUE(shown->findChildren<QPushButton*>().isEmpty());
        EXPECT_FALSE(shown->windowFlags() & Qt::WindowCloseButtonHint);
        // Neither Escape nor the close control ends it: the work cannot stop half-way.
        QTest::keyClick(shown.data(), Qt::Key_Escape);
        EXPECT_FALSE(shown->close());
        EXPECT_TRUE(shown->isVisible());
    }
    EXPECT_FALSE(shown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ProgressTest, OtherWindowsGetNoInputWhileTheDialogIsUpButTimersRun) {
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(10);
    {
        kit::Progress progress(window.get(), "Working", 0ms);
        progress.advance(0, 10);
        ASSERT_TRUE(progress.dialog());
        click_button();
        QElapsedTimer t;
        t.start();
        for (std::uint64_t i = 0; ticks < 2 && t.elapsed() < 10000; ++i) {
            std::this_thread::sleep_for(1ms);
            progress.advance(i % 10, 10);
        }
        EXPECT_GE(ticks, 2);
        EXPECT_EQ(clicks, 0);
    }
    click_button();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ProgressTest, WorkerThreadGivesItsResultOrItsFailureWhileTheBarShowsNoMeasure) {
    kit::Progress progress(window.get(), "Compressing", 0ms);
    const auto ui = std::this_thread::get_id();
    const auto worker = progress.in_worker([] {
        std::this_thread::sleep_for(100ms);
        return std::this_thread::get_id();
    });
    EXPECT_NE(worker, ui);
    ASSERT_TRUE(progress.dialog());
    EXPECT_EQ(progress.dialog()->bar->maximum(), 0);
    EXPECT_THROW(progress.in_worker([]() -> int { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
}

// Work that can stop cleanly gets a Cancel; pressed, the work learns of it at its next clean
// point and its Cancelled comes back here. The worker's text and measure reach the dialog.
TEST_F(ProgressTest, CancelReachesTheWorkerWhichStopsAtItsNextCleanPoint) {
    kit::Progress progress(window.get(), "Backing up", 0ms);
    progress.allow_cancel("Stopping the backup...");
    kit::WorkerReport& report = progress.worker();
    std::atomic<bool> halfway{false};
    QString text_seen;
    int value_seen = -1;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        kit::ProgressDialog* d = progress.dialog();
        if (!halfway || !d || !d->cancel || !d->cancel->isEnabled())
            return;
        text_seen = d->label->text();
        value_seen = d->bar->value();
        d->cancel->click();
    });
    press.start(5);
    int clean_points = 0;
    EXPECT_THROW(progress.in_worker([&] {
        report.set_text("Writing the archive");
        report.advance(1, 2);
        halfway = true;
        for (;; ++clean_points) {
            report.stop_if_cancelled();
            std::this_thread::yield();
        }
    }),
                 kit::Cancelled);
    EXPECT_EQ(text_seen, "Writing the archive");
    EXPECT_EQ(value_seen, 500);
    ASSERT_TRUE(progress.dialog());
    EXPECT_EQ(progress.dialog()->label->text(), "Stopping the backup...");
    EXPECT_FALSE(progress.dialog()->cancel->isEnabled());
    EXPECT_GT(clean_points, 0);
}
