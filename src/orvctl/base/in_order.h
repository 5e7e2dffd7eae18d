#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orvctl::base {

// How many threads the process may run at once: the CPUs it is allowed on, at least 1.
unsigned UsableCpus();

// Computes compute(0) ... compute(count - 1) on up to `threads` threads, taking the indexes in
// order, and hands the results over in that order. With one thread (or when no thread can be
// started) nothing runs ahead: Take(i) computes result i itself, on the caller's thread.
// Results not taken yet are held, so a result should be small beside the work that makes it.
// Destroying it stops the threads after the computation they are in; `compute` must be safe to
// call from several threads at once, and may not throw.
template <typename T>
class InOrder {
 public:
  InOrder(std::size_t count, unsigned threads, std::function<T(std::size_t)> compute)
      : compute_(std::move(compute)), slots_(count) {
    if (threads > count) threads = static_cast<unsigned>(count);
    if (threads <= 1) return;
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // Out of threads: the ones started do the work, or else Take computes on its own.
        break;
      }
    }
  }

  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;

  ~InOrder() {
    stop_.store(true, std::memory_order_relaxed);
    for (auto& thread : threads_) thread.join();
  }

  // Result `index`, waiting for it when a thread is still computing it. Each index is taken
  // once, in increasing order.
  T Take(std::size_t index) {
    Slot& slot = slots_[index];
    if (threads_.empty()) return compute_(index);
    slot.ready.wait(false, std::memory_order_acquire);
    return std::move(*slot.result);
  }

 private:
  struct Slot {
    std::atomic<bool> ready{false};
    std::optional<T> result;
  };

  void work() {
    while (!stop_.load(std::memory_order_relaxed)) {
      std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
      if (index >= slots_.size()) return;
      Slot& slot = slots_[index];
      slot.result.emplace(compute_(index));
      slot.ready.store(true, std::memory_order_release);
      slot.ready.notify_one();
    }
  }

  std::function<T(std::size_t)> compute_;
  std::vector<Slot> slots_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;  // last: started once everything they use exists
};

}  // namespace orvctl::base
