// Timing helpers of the paired figures, which time ours and the reference in turn within each
// iteration so that both meet the same load of a shared machine.
#pragma once

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <vector>

inline double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// What RunPairedMediansPrepared takes for no preparation: the two runs then meet at one clock reading.
struct pairedNoPrepare_t {
  void operator()() const {}
};

// As RunPairedMedians below, with prepare() run untimed before each run of ours (to put back the
// input that ours changed).
template <typename State, typename Prepare, typename Ours, typename Reference>
void RunPairedMediansPrepared(State& state, int pairs, Prepare&& prepare, Ours&& ours, Reference&& reference) {
  constexpr bool prepares = !std::is_same<std::decay_t<Prepare>, pairedNoPrepare_t>::value;
  double referenceSeconds = 0;
  std::vector<double> oursTimes(static_cast<size_t>(pairs)), referenceTimes(static_cast<size_t>(pairs));
  for (auto _ : state) {
    for (int pair = 0; pair < pairs; pair++) {
      double oursSeconds, referenceSeconds1;
      if ((pair & 1) == 0) {
        prepare();
        const double start = Seconds();
        ours();
        const double middle = Seconds();
        reference();
        oursSeconds = middle - start;
        referenceSeconds1 = Seconds() - middle;
      } else {
        const double start = Seconds();
        reference();
        double middle = Seconds();
        referenceSeconds1 = middle - start;
        if (prepares) {
          prepare();
          middle = Seconds();
        }
        ours();
        oursSeconds = Seconds() - middle;
      }
      oursTimes[static_cast<size_t>(pair)] = oursSeconds;
      referenceTimes[static_cast<size_t>(pair)] = referenceSeconds1;
    }
    state.SetIterationTime(Median(oursTimes));
    referenceSeconds += Median(referenceTimes);
  }
  state.counters["paired_ref_seconds"] = referenceSeconds / static_cast<double>(state.iterations());
}

// Each iteration runs ours and the reference `pairs` times, alternating which goes first; each
// side's figure is the median of its runs, so a run the scheduler interrupted counts for neither.
// The iteration time is ours (register the benchmark with UseManualTime); the reference's mean
// is the counter "paired_ref_seconds" that scripts/bench_ratios.py sets beside it.
template <typename State, typename Ours, typename Reference>
void RunPairedMedians(State& state, int pairs, Ours&& ours, Reference&& reference) {
  RunPairedMediansPrepared(state, pairs, pairedNoPrepare_t{}, ours, reference);
}
