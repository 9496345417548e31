// Timing helpers of the paired figures, which time ours and the reference in turn within each
// iteration so that both meet the same load of a shared machine.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

inline double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}
