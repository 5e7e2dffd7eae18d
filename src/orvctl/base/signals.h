#pragma once

#include <chrono>
#include <csignal>

namespace orvctl::base {

// While one lives, SIGINT and SIGTERM no longer end the process: the first one's number is
// stored where caught() points, for a loop to look at and end in its own way (a wait ends with
// 128 + the number). The handlers that were in place come back when it goes. One at a time.
class SignalCatcher {
 public:
  SignalCatcher();
  ~SignalCatcher();
  SignalCatcher(const SignalCatcher&) = delete;
  SignalCatcher& operator=(const SignalCatcher&) = delete;

  // 0 until a signal arrives, then its number.
  const volatile std::sig_atomic_t* caught() const;

 private:
  struct sigaction old_interrupt_ {};
  struct sigaction old_terminate_ {};
};

// Sleeps for `duration`, and less when a signal is handled meanwhile.
void SleepUnlessSignalled(std::chrono::nanoseconds duration);

}  // namespace orvctl::base
