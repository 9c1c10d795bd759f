// The window's frame alarm: it rings once, never before its deadline, for
// the last start only, and not at all once stopped.
#include <QCoreApplication>
#include <QTimer>
#include <ctime>

#include "frontend/FrameAlarm.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

double MonotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

TEST(FrameAlarm, RingsOnceAtTheLastStartsDeadlineAndNotOnceStopped) {
    struct Case {
        const char* what;
        double first;   // seconds; < 0: no first start
        double second;  // the start that counts; < 0: stopped after the first
        int rings;
    };
    for (const Case& c : {Case{"a wait", -1, 0.030, 1}, Case{"no wait: the next turn", -1, 0, 1},
                          Case{"a later start replaces a sooner one", 0.002, 0.030, 1},
                          Case{"a sooner start replaces a later one", 10, 0.010, 1},
                          Case{"the same deadline again", 0.020, 0.020, 1},
                          Case{"stopped before its deadline", 0.002, -1, 0},
                          Case{"stopped before its next turn", 0, -1, 0}}) {
        SCOPED_TRACE(c.what);
        FrameAlarm alarm;
        int rings = 0;
        double rang = 0;
        QObject::connect(&alarm, &FrameAlarm::rang, [&] {
            ++rings;
            rang = MonotonicSeconds();
        });
        const double start = MonotonicSeconds();
        if (c.first >= 0) alarm.Start(c.first);
        if (c.second >= 0) alarm.Start(c.second);
        else alarm.Stop();
        EXPECT_EQ(alarm.IsActive(), c.second >= 0);
        // The events of a while after every deadline but the replaced long one.
        bool over = false;
        QTimer::singleShot(100, [&] { over = true; });
        while (!over) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(rings, c.rings);
        EXPECT_FALSE(alarm.IsActive());
        if (rings > 0) {
            EXPECT_GE(rang - start, c.second);
        }
    }
}

}  // namespace
}  // namespace tp::test
