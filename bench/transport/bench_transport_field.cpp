// One transport sweep over a 300 × 300 all-wet grid for each pure-current theory and for the two
// waves-plus-current theories (Bijker, table interpolation): time per set and points per second,
// on one thread and, for three theories, on two (OMP threads; wall-clock time). Then the Engelund &
// Hansen sweep against the minimal loop that computes the same values.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/grid_field.h"
#include "transport/current_transport.h"
#include "transport/transport_field.h"

namespace {

using vavaz::core::GridField;
using vavaz::core::IndexRange;

constexpr int32_t kSize = 300;
const IndexRange kGrid{0, kSize - 1, 0, kSize - 1};

// Theories: 0-4 pure current, 5 Bijker, 6 tables.
const char* const kNames[] = {"Engelund & Hansen",    "Engelund & Fredsoe", "Zyserman & Fredsoe",
                              "Meyer-Peter & Muller", "Ackers & White",     "waves: Bijker",
                              "waves: tables"};

// One set on a 300 × 300 all-wet grid: a sloping bed under a current that varies over the grid
// (depth 3..8 m, speed 0.6..1.2 m/s), waves of 1 m (RMS), 8 s from 250°, and a table covering
// every face's conditions.
struct SweepCase {
  explicit SweepCase(int32_t theory) {
    spec.pureCurrent = theory < 5;
    spec.withWaves = theory >= 5;
    spec.wavesCurrent.Transport_Theory = theory == 5 ? 1 : 0;
    spec.waveAreaJLast = spec.waveAreaKLast = kSize - 1;
    spec.hydro.grid.jCount = spec.hydro.grid.kCount = kSize;
    spec.hydro.grid.dx = spec.hydro.grid.dy = 20.0f;
    spec.hydro.depthThreshold = 0.0003f;
    spec.J_last = spec.K_last = kSize - 1;
    spec.sedimentStepCount = 1;
    spec.pureCurrentCase.Transport_Theory = theory < 5 ? theory : 1;
    spec.resistance.Bed_Resistance_Descr = 1;
    spec.sediment.Sediment_Size_d50 = 0.2f;  // mm, uniform over the grid (the d50 and Sg fields)
    spec.sediment.Geometric_Deviation_Sg = 1.5f;
    settings = vavaz::transport::FormulaSettingsOf(spec);
    Fill();
    vavaz::transport::DepthGradients(spec, H, D, dDdx, dDdy);
    axes.origin = {-0.2f, 0.05f, 0.5f, 4.0f, 1.0f, std::log(0.0001f), 0.0f, 0.0f, 0.0f};
    axes.step = {0.2f, 0.05f, 0.5f, 2.0f, 0.5f, std::log(2.0f), 0.01f, 0.01f, 15.0f};
    axes.count = {12, 10, 4, 5, 3, 4, 1, 1, 7};
    size_t size = 1;
    for (int n : axes.count) size *= static_cast<size_t>(n);
    table.resize(size);
    for (size_t i = 0; i < size; ++i) table[i] = 1e-5f * static_cast<float>(i % 97);
  }
  // The depth and the fluxes of the set (the sweep turns the fluxes into velocities).
  void Fill() {
    for (int32_t k = 0; k < kSize; ++k)
      for (int32_t j = 0; j < kSize; ++j) {
        float h = 3.0f + 5.0f * static_cast<float>(j) / kSize;
        H(j, k) = h;
        D(j, k) = -h;
        float speed = 0.6f + 0.6f * static_cast<float>(k) / kSize;
        P(j, k) = h * speed * std::cos(0.3f);
        Q(j, k) = h * speed * std::sin(0.3f);
      }
  }
  void Sweep() {
    vavaz::transport::TransportField(
        spec, settings, {H, P, Q, dDdx, dDdy, d50, Sg, R, B, &Hw, &Tw, &Dw, table, {}, &axes},
        {qx, qy, cx, cy}, 1);
  }

  vavaz::setup::RunSpec spec;
  vavaz::transport::FormulaSettings settings;
  GridField<float> H{kGrid}, P{kGrid}, Q{kGrid}, d50{kGrid, 0.0002f}, Sg{kGrid, 1.5f},
      R{kGrid, 50.0f}, B{kGrid, 5.0f}, D{kGrid}, dDdx{kGrid}, dDdy{kGrid}, qx{kGrid}, qy{kGrid},
      cx{kGrid}, cy{kGrid};
  GridField<float> Hw{kGrid, 1.0f}, Tw{kGrid, 8.0f}, Dw{kGrid, 250.0f * 3.14159265f / 180.0f};
  vavaz::setup::TableAxes axes;
  std::vector<float> table;
};

void Sweep(benchmark::State& state) {
  const auto theory = static_cast<int32_t>(state.range(0));
  SweepCase c(theory);
  omp_set_num_threads(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    c.Fill();
    state.ResumeTiming();
    c.Sweep();
  }
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(kSize * kSize),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(kNames[theory]) + ", " + std::to_string(state.range(1)) +
                 " thread(s)");
}
BENCHMARK(Sweep)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Sweep)->ArgsProduct({{0, 1, 5}, {2}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick of the Engelund & Hansen sweep: the same face values and the same transports in
// the plainest loop over the same arrays, with no progress, no dispatch and no per-face look at
// the settings. Written for a pure current on an all-wet grid with sediment everywhere.
void MinimalLoop(SweepCase& c) {
  vavaz::transport::CentreVelocities(c.H, c.P, c.Q);
  const auto& s = c.settings;
  const float hdry = c.spec.hydro.depthThreshold;
  const float dx = c.spec.hydro.grid.dx, dy = c.spec.hydro.grid.dy;
  const float porosityFactor = 1.0f - c.spec.sediment.Porosity;
  auto face = [&](int32_t j, int32_t k, int32_t jn, int32_t kn, bool normalX, float& q, float& cq) {
    float h = c.H(j, k), d = c.d50(j, k), g = c.Sg(j, k), r = c.R(j, k), u = c.P(j, k),
          v = c.Q(j, k);
    if (c.H(jn, kn) >= hdry && c.d50(jn, kn) > -99.0f) {
      h = 0.5f * (h + c.H(jn, kn));
      d = 0.5f * (d + c.d50(jn, kn));
      g = 0.5f * (g + c.Sg(jn, kn));
      r = 0.5f * (r + c.R(jn, kn));
      u = 0.5f * (u + c.P(jn, kn));
      v = 0.5f * (v + c.Q(jn, kn));
    }
    const float V = std::sqrt(u * u + v * v);
    q = cq = 0.0f;
    if (!(V > 1e-4f)) return;
    const float cs = u / V, sn = v / V;
    auto along = [&](const vavaz::transport::CurrentTransportResult& t) {
      return normalX ? cs * t.qs - sn * t.qn : sn * t.qs + cs * t.qn;
    };
    q = along(vavaz::transport::CurrentTransport(V, h, r, d, g, 0.0f, 0.0f, 0.0f, s));
    const float shallow = along(
        vavaz::transport::CurrentTransport(V / 0.95f, 0.95f * h, r, d, g, 0.0f, 0.0f, 0.0f, s));
    cq = (shallow - q) / ((1.0f - 0.95f) * h);
  };
  for (int32_t k = 0; k < kSize; ++k) {
    const int32_t kn = k < kSize - 1 ? k + 1 : k;
    for (int32_t j = 0; j < kSize; ++j) {
      const int32_t jn = j < kSize - 1 ? j + 1 : j;
      float q, cq;
      face(j, k, jn, k, true, q, cq);
      c.qx(j, k) = q;
      c.cx(j, k) = cq / porosityFactor / dx;
      face(j, k, j, kn, false, q, cq);
      c.qy(j, k) = q;
      c.cy(j, k) = cq / porosityFactor / dy;
    }
  }
}

bool SameValues(const SweepCase& a, const SweepCase& b) {
  for (auto field : {&SweepCase::qx, &SweepCase::qy, &SweepCase::cx, &SweepCase::cy}) {
    auto x = (a.*field).Values(), y = (b.*field).Values();
    if (std::memcmp(x.data(), y.data(), x.size_bytes()) != 0) return false;
  }
  return true;
}

// CPU time of the calling thread, s: the comparison holds on a busy machine too.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The Engelund & Hansen sweep on one thread against the minimal loop, in turns; the ratio of
// their thread CPU times is the figure to watch (target: at most 2).
void SweepAgainstMinimalLoop(benchmark::State& state) {
  omp_set_num_threads(1);
  SweepCase sweep(0), minimal(0);
  sweep.Sweep();
  MinimalLoop(minimal);
  if (!SameValues(sweep, minimal)) {
    state.SkipWithError("the minimal loop gives other values than the sweep");
    return;
  }
  std::vector<double> sweepTimes, minimalTimes;
  for (auto _ : state) {
    state.PauseTiming();
    sweep.Fill();
    minimal.Fill();
    state.ResumeTiming();
    double t0 = ThreadSeconds();
    MinimalLoop(minimal);
    double t1 = ThreadSeconds();
    sweep.Sweep();
    double t2 = ThreadSeconds();
    minimalTimes.push_back(t1 - t0);
    sweepTimes.push_back(t2 - t1);
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double m = median(minimalTimes), w = median(sweepTimes);
  state.counters["minimal ms"] = 1e3 * m;
  state.counters["sweep ms"] = 1e3 * w;
  state.counters["sweep/minimal"] = w / m;
  state.SetLabel("Engelund & Hansen, medians of thread CPU time");
}
BENCHMARK(SweepAgainstMinimalLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
