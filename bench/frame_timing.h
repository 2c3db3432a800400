// Timing helpers of the frame benches: the main thread's CPU clock, the wall clock and a percentile
// of a list of samples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

namespace bench {

inline int64_t thread_cpu_nsec() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline int64_t wall_nsec() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The sample at `share` (0..1) of the sorted list, 0 for none.
inline double percentile(std::vector<double> v, double share) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t at =
      std::min(v.size() - 1, static_cast<size_t>(share * static_cast<double>(v.size() - 1) + 0.5));
  return v[at];
}

}  // namespace bench
