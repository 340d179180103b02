// What the benchmarks time with: a call's wall-clock time and the median of
// repeated runs, in milliseconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace murivane::bench {

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double TimeMs(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace murivane::bench
