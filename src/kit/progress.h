#pragma once
// Long work that must not look frozen. The work runs to its end before anything else may run,
// as every action does, but the user sees that it runs: a busy cursor at once and, once it has
// lasted about half a second, a modal dialog with a bar. The dialog blocks the input of every
// window and has no Cancel button (such work is all or nothing) unless the work can stop
// cleanly and says so (allow_cancel()); Escape and the close control do nothing. Painting and
// timers carry on while it is up.
//
// Work on this thread reports through advance() (or callback(), for code without widgets);
// work that cannot report, such as a library call that takes long, runs through in_worker().
// Work on that other thread may report through worker(), and learns there of a Cancel.
#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ems::kit {

// Thrown by work that stopped at a clean point because Cancel was pressed.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("cancelled") {}
};

// What work on another thread tells the dialog and what the dialog tells it; every member may
// be called from either thread.
class WorkerReport {
public:
    void advance(std::uint64_t done, std::uint64_t total);
    void set_text(const QString& text);
    void request_cancel() { cancel_.store(true); }
    bool cancel_requested() const { return cancel_.load(); }
    // For the work's clean stopping points: throws Cancelled once Cancel was pressed.
    void stop_if_cancelled() const {
        if (cancel_requested())
            throw Cancelled();
    }

    // The dialog's side: the newest text, once (false when it did not change).
    bool take_text(QString* text);
    std::uint64_t done() const { return done_.load(); }
    std::uint64_t total() const { return total_.load(); }

private:
    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t> done_{0}, total_{0};
    std::mutex text_lock_;
    QString text_;
    bool text_new_ = false;
};

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    ProgressDialog(QWidget* parent, const QString& text);

    QLabel* label;
    QProgressBar* bar;
    QPushButton* cancel = nullptr; // only for work that can stop cleanly

    // Adds the Cancel button, once.
    QPushButton* add_cancel();

public slots:
    // Escape would reject the dialog: the work cannot be stopped half-way.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
};

class Progress {
public:
    static constexpr std::chrono::milliseconds default_delay{500};

    // Sets the busy cursor. The dialog, over `parent`, shows `text` once `delay` has passed.
    Progress(QWidget* parent, const QString& text, std::chrono::milliseconds delay = default_delay);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` of `total` units; a total of 0 has no measure (the bar shows that work goes on).
    // Cheap to call often: between two repaints it only reads the clock.
    void advance(std::uint64_t done, std::uint64_t total);
    // The text above the bar, for a new stage of the work.
    void set_text(const QString& text);
    // advance() for code that knows no widgets.
    std::function<void(std::uint64_t, std::uint64_t)> callback();

    // The dialog shows a Cancel button; pressing it asks the work to stop (worker() tells it)
    // and shows `stopping` until it has.
    void allow_cancel(const QString& stopping);
    // The report of work run through in_worker(): its text and bar, and whether Cancel was
    // pressed.
    WorkerReport& worker() { return report_; }

    // Runs `work` on another thread while this one keeps the dialog up, with a bar without
    // measure (or the measure the work reports through worker()), and the windows painted;
    // gives its result or throws its failure here. The work must not touch widgets.
    template <class F> std::invoke_result_t<F> in_worker(F&& work) {
        auto result = std::async(std::launch::async, std::forward<F>(work));
        show_unmeasured();
        while (result.wait_for(worker_poll) != std::future_status::ready)
            pull_report();
        return result.get();
    }

    // The dialog while it is up, else null.
    ProgressDialog* dialog() const { return dialog_.data(); }

private:
    static constexpr std::chrono::milliseconds repaint_interval{50};
    static constexpr std::chrono::milliseconds worker_poll{20};
    using Clock = std::chrono::steady_clock;

    void show_dialog();
    void update_bar(std::uint64_t done, std::uint64_t total);
    // Once the dialog is up, its bar without measure at once, not at the next repaint: the work
    // from here on cannot report.
    void show_unmeasured();
    void wire_cancel();
    // The worker's text and measure on the dialog.
    void pull_report();

    QPointer<QWidget> parent_;
    QString text_;
    std::chrono::milliseconds delay_;
    Clock::time_point start_;
    Clock::time_point last_repaint_;
    QPointer<ProgressDialog> dialog_;
    WorkerReport report_;
    bool cancellable_ = false;
    QString stopping_;
};

} // namespace ems::kit
