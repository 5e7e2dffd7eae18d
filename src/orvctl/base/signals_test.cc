/*
 * Checks that SignalCatcher keeps the first of two signals, restores the earlier handlers and
 * starts again from 0.
 */
#include "orvctl/base/signals.h"

#include <csignal>

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

bool handledBy(int number, void (*handler)(int)) {
  struct sigaction current {};
  // With a null new action, sigaction only reports the handler in place.
  sigaction(number, nullptr, &current);
  return current.sa_handler == handler;
}

TEST(SignalCatcher, StoresTheFirstSignalAndPutsTheOldHandlersBack) {
  ASSERT_TRUE(handledBy(SIGINT, SIG_DFL));
  {
    SignalCatcher catcher;
    EXPECT_EQ(*catcher.caught(), 0);
    // raise returns after the handler has run, so no waiting is needed.
    std::raise(SIGTERM);
    std::raise(SIGINT);
    EXPECT_EQ(*catcher.caught(), SIGTERM);
  }
  EXPECT_TRUE(handledBy(SIGINT, SIG_DFL));
  EXPECT_TRUE(handledBy(SIGTERM, SIG_DFL));
  SignalCatcher again;
  EXPECT_EQ(*again.caught(), 0);
}

}  // namespace
}  // namespace orvctl::base
