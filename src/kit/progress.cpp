#include "kit/progress.h"

#include "kit/kit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ems::kit {

ProgressDialog::ProgressDialog(QWidget* parent, const QString& text)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(window_title);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    label = new QLabel(text, this);
    bar = new QProgressBar(this);
    bar->setRange(0, 0);
    bar->setMinimumWidth(320);
    layout->addWidget(label);
    layout->addWidget(bar);
}

QPushButton* ProgressDialog::add_cancel() {
    if (!cancel) {
        cancel = new QPushButton(QStringLiteral("Cancel"), this);
        layout()->addWidget(cancel);
        layout()->setAlignment(cancel, Qt::AlignRight);
    }
    return cancel;
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

Progress::Progress(QWidget* parent, const QString& text, std::chrono::milliseconds delay)
    : parent_(parent), text_(text), delay_(delay), start_(Clock::now()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

Progress::~Progress() {
    delete dialog_.data();
    QApplication::restoreOverrideCursor();
}

void Progress::advance(std::uint64_t done, std::uint64_t total) {
    const auto now = Clock::now();
    if (!dialog_) {
        // Until the dialog is up no event is handled at all: input that came meanwhile is
        // then held off by the dialog like all input after it.
        if (now - start_ < delay_)
            return;
        show_dialog();
    } else if (now - last_repaint_ < repaint_interval) {
        return;
    }
    update_bar(done, total);
    QCoreApplication::processEvents();
    last_repaint_ = Clock::now();
}

void Progress::set_text(const QString& text) {
    text_ = text;
    if (dialog_)
        dialog_->label->setText(text);
}

std::function<void(std::uint64_t, std::uint64_t)> Progress::callback() {
    return [this](std::uint64_t done, std::uint64_t total) { advance(done, total); };
}

void Progress::allow_cancel(const QString& stopping) {
    cancellable_ = true;
    stopping_ = stopping;
    if (dialog_)
        wire_cancel();
}

void Progress::wire_cancel() {
    QPushButton* cancel = dialog_->add_cancel();
    QObject::connect(cancel, &QPushButton::clicked, dialog_.data(), [this, cancel] {
        report_.request_cancel();
        cancel->setEnabled(false);
        set_text(stopping_);
    });
}

void Progress::pull_report() {
    QString text;
    if (report_.take_text(&text) && !report_.cancel_requested())
        set_text(text);
    advance(report_.done(), report_.total());
}

void WorkerReport::advance(std::uint64_t done, std::uint64_t total) {
    total_.store(total);
    done_.store(done);
}

void WorkerReport::set_text(const QString& text) {
    std::lock_guard<std::mutex> hold(text_lock_);
    text_ = text;
    text_new_ = true;
}

bool WorkerReport::take_text(QString* text) {
    std::lock_guard<std::mutex> hold(text_lock_);
    if (!text_new_)
        return false;
    *text = text_;
    text_new_ = false;
    return true;
}

void Progress::show_dialog() {
    dialog_ = new ProgressDialog(parent_.data(), text_);
    if (cancellable_)
        wire_cancel();
    dialog_->show();
    dialog_->raise();
}

void Progress::show_unmeasured() {
    if (!dialog_)
        return;
    update_bar(0, 0);
    QCoreApplication::processEvents();
    last_repaint_ = Clock::now();
}

void Progress::update_bar(std::uint64_t done, std::uint64_t total) {
    QProgressBar* bar = dialog_->bar;
    if (total == 0) {
        bar->setRange(0, 0);
        return;
    }
    // The bar counts in thousandths: totals beyond an int's range are common for bytes.
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::min(done, total) * 1000 / total));
}

} // namespace ems::kit
