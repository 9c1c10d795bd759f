// The alarm that wakes the window for its next frame: one wake-up at the
// frame's deadline itself, to the microsecond, from the event loop.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace tp {

class FrameAlarm final : public QObject {
    Q_OBJECT
public:
    explicit FrameAlarm(QObject* parent = nullptr);
    ~FrameAlarm() override;

    // Rings once, that many seconds from now (at the event loop's next turn
    // for 0 or less); a new start replaces the one before.
    void Start(double seconds);
    void Stop();
    bool IsActive() const { return active_; }

signals:
    void rang();

private:
    void Ring();

    // A timer file on the monotonic clock, armed on an absolute deadline,
    // whose expiry starts the Qt timer at zero; for no wait, or without a
    // timer file (the system refused it), the Qt timer alone, in whole
    // milliseconds, which may wake a little early: the frame sleeps the
    // rest itself.
    int timerFile_ = -1;
    // The timer file's deadline while it is armed, in nanoseconds of the
    // monotonic clock; -1 when it is not.
    int64_t armedDeadline_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer timer_;
    bool active_ = false;
};

}  // namespace tp
