#pragma once

#include <cstddef>
#include <functional>

// The archives of one action are independent of each other: their decoding and
// encoding run side by side.
namespace orvane {

// How many threads RunEach uses at most; 0 (the default) means one per core.
void SetArchiveThreads(std::size_t threads);

// Runs work(0) ... work(count - 1), up to the thread limit at once, and returns when all
// have ended. An exception of one is thrown again then: that of the lowest index, as a
// run one after another would have thrown first.
void RunEach(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace orvane
