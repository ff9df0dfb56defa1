/*
 * Work is handed out by index to short-lived threads, with the calling thread taking a share, and
 * exceptions are held back until the threads are joined. Both runners read the one shared limit as
 * they start, so changing it affects later calls only.
 */
#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace orvane {
namespace {

std::atomic<std::size_t> threadLimit{0};

}  // namespace

void SetArchiveThreads(std::size_t threads) { threadLimit = threads; }

void RunEach(std::size_t count, const std::function<void(std::size_t)>& work,
             std::size_t most) {
  std::size_t threads = threadLimit.load();
  // hardware_concurrency may return 0 when the count is unknown, so at least one is taken.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  if (most != 0) threads = std::min(threads, most);
  threads = std::min(threads, count);
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    // The atomic counter gives each index to one thread, so the slots of failures need no lock.
    // Each thread overshoots once: 8 items on 3 threads leave next at 11.
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        work(i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  if (threads <= 1) {
    run();
  } else {
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    try {
      for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(run);
    } catch (...) {
      // Fewer threads than asked for: the ones there are do the work.
    }
    run();
    for (auto& worker : workers) worker.join();
  }
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

void RunBeside(const std::function<void()>& first, const std::function<void()>& second) {
  std::exception_ptr secondFailure;
  const auto runSecond = [&] {
    try {
      second();
    } catch (...) {
      secondFailure = std::current_exception();
    }
  };
  std::thread beside;
  if (threadLimit.load() != 1) {
    try {
      beside = std::thread(runSecond);
    } catch (...) {
      // No thread: one after the other.
    }
  }
  if (!beside.joinable()) {
    first();
    second();
    return;
  }
  std::exception_ptr firstFailure;
  try {
    first();
  } catch (...) {
    // Held until after the join, since destroying a joinable thread ends the program.
    firstFailure = std::current_exception();
  }
  beside.join();
  if (firstFailure) std::rethrow_exception(firstFailure);
  if (secondFailure) std::rethrow_exception(secondFailure);
}

}  // namespace orvane
