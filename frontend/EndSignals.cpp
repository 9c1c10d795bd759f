/*
 * Turns a termination signal into an ordinary window close. The handler writes to one end of a
 * socket pair and a notifier on the other end wakes the event loop, because Qt calls are not
 * allowed inside a signal handler.
 */
#include "frontend/EndSignals.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tp {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
// The handler only writes a byte; the event loop reads it and closes.
int signalPipe[2] = {-1, -1};
QSocketNotifier* notifier = nullptr;

void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void CloseOnEndSignals(QWidget* window) {
    StopClosingOnEndSignals();
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return;  // the signals keep their own actions
    }
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [target = QPointer<QWidget>(window)] {
        // Emptied fully, or the notifier would fire again: 20 waiting bytes take reads of 16 and
        // 4, then the non-blocking read returns -1.
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (target) target->close();
    });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, once the socket pair and its notifier exist.
    for (int signal : kEndSignals) sigaction(signal, &action, nullptr);
}

void StopClosingOnEndSignals() {
    // Default actions come back first, so that no handler writes to a closed descriptor.
    for (int signal : kEndSignals) std::signal(signal, SIG_DFL);
    delete notifier;
    notifier = nullptr;
    for (int& end : signalPipe) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

}  // namespace tp
