#include "orvctl/base/signals.h"

#include <time.h>

namespace orvctl::base {

namespace {

volatile std::sig_atomic_t caught_signal = 0;

extern "C" void catchSignal(int number) {
  if (caught_signal == 0) caught_signal = number;
}

}  // namespace

SignalCatcher::SignalCatcher() {
  caught_signal = 0;
  struct sigaction action {};
  action.sa_handler = catchSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a sleep that the signal cuts short returns, so the loop sees it at once.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &old_interrupt_);
  sigaction(SIGTERM, &action, &old_terminate_);
}

SignalCatcher::~SignalCatcher() {
  sigaction(SIGINT, &old_interrupt_, nullptr);
  sigaction(SIGTERM, &old_terminate_, nullptr);
}

const volatile std::sig_atomic_t* SignalCatcher::caught() const { return &caught_signal; }

void SleepUnlessSignalled(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds(0)) return;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  timespec wait{.tv_sec = static_cast<time_t>(seconds.count()),
                .tv_nsec = static_cast<long>((duration - seconds).count())};
  // Interrupted by a handled signal, nanosleep returns early with EINTR; that is the point.
  nanosleep(&wait, nullptr);
}

}  // namespace orvctl::base
