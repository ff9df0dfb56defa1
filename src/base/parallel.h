#pragma once

#include <cstddef>
#include <functional>

// The archives of one action are independent of each other: their decoding and
// encoding run side by side.
namespace orvane {

// How many threads RunEach uses at most; 0 (the default) means one per core.
void SetArchiveThreads(std::size_t threads);

// Runs work(0) ... work(count - 1), up to the thread limit (and up to most, when not 0)
// at once, and returns when all have ended. An exception of one is thrown again then:
// that of the lowest index, as a run one after another would have thrown first.
void RunEach(std::size_t count, const std::function<void(std::size_t)>& work,
             std::size_t most = 0);

// Runs first on the calling thread while second runs on a thread of its own (give it
// the lighter work: memory freed by one thread is not reused by the other), and returns
// when both have ended; with a thread limit of 1 (or no thread to be had), first and
// then second on the calling thread. An exception of first is thrown again before one
// of second, as a run one after the other would have met it first (second is then not
// run at all on one thread).
void RunBeside(const std::function<void()>& first, const std::function<void()>& second);

}  // namespace orvane
