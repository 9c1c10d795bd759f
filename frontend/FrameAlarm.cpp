#include "frontend/FrameAlarm.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace tp {

FrameAlarm::FrameAlarm(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FrameAlarm::Ring);
    timerFile_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFile_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(timerFile_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        // Nothing to read: stopped or started again since the poll. The
        // frame itself runs from the zero-time timer, as a frame due at once
        // does: from the same place in the event loop either way.
        uint64_t expiries = 0;
        if (read(timerFile_, &expiries, sizeof expiries) == sizeof expiries && expiries > 0) timer_.start(0);
    });
}

FrameAlarm::~FrameAlarm() {
    notifier_.reset();
    if (timerFile_ >= 0) close(timerFile_);
}

void FrameAlarm::Start(double seconds) {
    // Now (flat out, or a paused frame's line to finish): the event loop's
    // next turn, in the order the window's other zero-time work comes.
    if (timerFile_ < 0 || seconds <= 0) {
        Stop();
        active_ = true;
        timer_.start(std::max(0, static_cast<int>(seconds * 1000.0)));
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t deadline =
        static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec + std::llround(seconds * 1e9);
    // The same deadline asked for again (the window schedules each frame
    // twice, before and after the frame's receivers): it is armed already,
    // and the clocks it is read from differ by far less than this.
    constexpr int64_t kSameDeadline = 20'000;
    if (active_ && armedDeadline_ >= 0 && std::llabs(deadline - armedDeadline_) < kSameDeadline) return;
    // Arming the timer file again replaces its deadline.
    active_ = true;
    timer_.stop();
    armedDeadline_ = -1;
    itimerspec alarm{};
    alarm.it_value.tv_sec = static_cast<time_t>(deadline / 1'000'000'000);
    alarm.it_value.tv_nsec = static_cast<long>(deadline % 1'000'000'000);
    if (timerfd_settime(timerFile_, TFD_TIMER_ABSTIME, &alarm, nullptr) == 0) armedDeadline_ = deadline;
    else timer_.start(static_cast<int>(seconds * 1000.0));
}

void FrameAlarm::Stop() {
    active_ = false;
    armedDeadline_ = -1;
    timer_.stop();
    // Disarming also drops an expiry not yet read.
    if (timerFile_ >= 0) {
        const itimerspec disarmed{};
        timerfd_settime(timerFile_, 0, &disarmed, nullptr);
    }
}

void FrameAlarm::Ring() {
    if (!active_) return;
    active_ = false;
    armedDeadline_ = -1;
    emit rang();
}

}  // namespace tp
