// The number of threads of the parallel sweeps for the length of a scope, in a test that runs the
// engine's code in its own process.
#pragma once

#include <omp.h>

namespace vavaz::testing {

class ScopedThreadCount {
 public:
  explicit ScopedThreadCount(int threads) : saved_(omp_get_max_threads()) {
    omp_set_num_threads(threads);
  }
  ~ScopedThreadCount() { omp_set_num_threads(saved_); }
  ScopedThreadCount(const ScopedThreadCount&) = delete;
  ScopedThreadCount& operator=(const ScopedThreadCount&) = delete;

 private:
  int saved_;
};

}  // namespace vavaz::testing
