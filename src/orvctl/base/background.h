#pragma once

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace orvctl::base {

// Starts `work` on a thread of its own and hands back its future, or an invalid future when no
// thread can be started: the caller then runs the work itself.
template <typename F>
std::future<std::invoke_result_t<F>> StartInBackground(F work) {
  try {
    return std::async(std::launch::async, std::move(work));
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace orvctl::base
