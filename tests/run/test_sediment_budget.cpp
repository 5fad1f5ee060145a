// The sediment budget block of the run log, checked against sums made here from the result file:
// with the continuity step alone the bed change closes with the border transport to float
// rounding; with a filter and a fixed bed the difference is put down to them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../setup/spec_harness.h"
#include "run_harness.h"
#include "support/grid_fixtures.h"

namespace vavaz::run {
namespace {

using namespace harness;
using vavaz::testing::ReadText;

constexpr int kJ = 10, kK = 8;                     // grid points
constexpr float kDx = 10.0f, kDy = 10.0f;          // m
constexpr int kJf = 1, kJl = 8, kKf = 1, kKl = 6;  // the computation area
constexpr double kPorosity = 0.4;

// A flow that speeds up along j and turns towards k: the transport diverges everywhere.
ts::HydroFixture NonUniformFlow() {
  ts::HydroFixture hydro = UniformFlow({1.0f, 1.0f}, kJ, kK);
  hydro.grid.dx = kDx;
  hydro.grid.dy = kDy;
  hydro.p = [](int s, int j, int k) {
    return 2.0f * (0.6f + 0.05f * float(j) + 0.02f * float(k) + 0.1f * float(s));
  };
  hydro.q = [](int, int j, int k) { return 2.0f * (0.1f + 0.03f * float(j) - 0.01f * float(k)); };
  return hydro;
}

SpecText BudgetSpec() {
  SpecText text = ChezySpec();
  text.Set("Subarea", "J_first = " + std::to_string(kJf))
      .Set("Subarea", "J_last = " + std::to_string(kJl))
      .Set("Subarea", "K_first = " + std::to_string(kKf))
      .Set("Subarea", "K_last = " + std::to_string(kKl))
      .Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = 1");
  return text;
}

// The numbers after "label =" in the budget block of the log.
std::vector<double> Figures(const std::string& log, const std::string& label) {
  const size_t block = log.find("SEDIMENT BUDGET");
  EXPECT_NE(block, std::string::npos);
  const size_t at = log.find(label, block);
  EXPECT_NE(at, std::string::npos) << label;
  if (at == std::string::npos) return {};
  std::string line = log.substr(at, log.find('\n', at) - at);
  line = line.substr(line.rfind('=') + 1);
  std::vector<double> values;
  std::istringstream words(line);
  for (double v; words >> v;) values.push_back(v);
  return values;
}

struct FileSums {
  double net = 0.0;                // m³ of bed
  double in[4] = {}, out[4] = {};  // m³/year through J_first, J_last, K_first, K_last
  double expected = 0.0;           // m³ of bed from the border transport
};

// Sums from the result file, with the border rules of the continuity step: the flow enters at the
// first column and row (their outer face carries what their inner face carries) and leaves at the
// last ones (the outer face carries the transport of the face before plus its difference).
FileSums SumsOf(const ResultFile& r) {
  const int nj = kJl - kJf + 1, nk = kKl - kKf + 1;
  auto ps = [&](int j, int k) { return double(r.ps[size_t(k * nj + j)]); };
  auto qs = [&](int j, int k) { return double(r.qs[size_t(k * nj + j)]); };
  FileSums s;
  for (int k = 0; k < nk; ++k)
    for (int j = 0; j < nj; ++j)
      s.net += (double(r.znew[size_t(k * nj + j)]) - r.bed[size_t(k * nj + j)]) * kDx * kDy;
  for (int k = 0; k < nk; ++k) {
    EXPECT_GT(ps(0, k), 0.0);
    EXPECT_GT(ps(nj - 2, k), 0.0);
    s.in[0] += ps(0, k) * kDy;
    s.out[1] += (2.0 * ps(nj - 2, k) - ps(nj - 3, k)) * kDy;
  }
  for (int j = 0; j < nj; ++j) {
    EXPECT_GT(qs(j, 0), 0.0);
    EXPECT_GT(qs(j, nk - 2), 0.0);
    s.in[2] += qs(j, 0) * kDx;
    s.out[3] += (2.0 * qs(j, nk - 2) - qs(j, nk - 3)) * kDx;
  }
  double net = 0.0;
  for (int b = 0; b < 4; ++b) net += s.in[b] - s.out[b];
  s.expected = net / kYear * r.timeStep / (1.0 - kPorosity);
  return s;
}

TEST_F(TimeLoop, BudgetOfTheContinuityStepClosesToFloatRounding) {
  ts::WriteHydroFile(dir / "hd.nc", NonUniformFlow());
  Run(BudgetSpec());
  const ResultFile r = ReadResult(dir / "result.nc");
  const FileSums sums = SumsOf(r);
  const std::string log = ReadText(dir / "loop.log");
  ASSERT_LT(log.find("TIME STEP INFORMATION"), log.find("SEDIMENT BUDGET"));
  ASSERT_LT(log.find("SEDIMENT BUDGET"), log.find("Output file for initial bed changes:"));

  const char* borders[] = {"Border J_first", "Border J_last", "Border K_first", "Border K_last"};
  for (int b = 0; b < 4; ++b) {
    const std::vector<double> flux = Figures(log, borders[b]);
    ASSERT_EQ(flux.size(), 2u) << borders[b];
    EXPECT_NEAR(flux[0], sums.in[b], 1e-5 * (std::abs(sums.in[b]) + 1e-3)) << borders[b];
    EXPECT_NEAR(flux[1], sums.out[b], 1e-5 * (std::abs(sums.out[b]) + 1e-3)) << borders[b];
  }
  ASSERT_NE(sums.net, 0.0);
  EXPECT_NEAR(Figures(log, "Net change         =")[0], sums.net, 1e-5 * std::abs(sums.net));
  EXPECT_NEAR(Figures(log, "Net change from the transport")[0], sums.expected,
              1e-5 * std::abs(sums.expected));

  // Closure: the bed change of the file against its border transport, and the block's own.
  const double bound = Figures(log, "Bound of float rounding")[0];
  EXPECT_GT(bound, 0.0);
  EXPECT_LT(bound, 1e-3 * std::abs(sums.net));
  EXPECT_LE(std::abs(sums.net - sums.expected), bound);
  EXPECT_LE(std::abs(Figures(log, "Residual")[0]), bound);
  EXPECT_EQ(log.find("Accounted for by"), std::string::npos);

  // Eroded and deposited add up to the net change; per day from dz/dt.
  double perDay = 0.0;
  for (float rate : r.dzdt) perDay += double(rate) * kDx * kDy;
  const std::vector<double> eroded = Figures(log, "Eroded             =");
  const std::vector<double> deposited = Figures(log, "Deposited          =");
  EXPECT_NEAR(deposited[0] - eroded[0], sums.net, 1e-5 * std::abs(sums.net));
  EXPECT_NEAR(Figures(log, "Net change         =")[1], perDay, 1e-5 * std::abs(perDay));
}

// A line along k with land on its low side: the points of column 4 take no transport from column
// 3; what column 3 sends into the line and what column 4 receives from it are the line's transport,
// and the budget still closes.
TEST_F(TimeLoop, BudgetCountsTheTransportThroughAnInternalLine) {
  ts::WriteHydroFile(dir / "hd.nc", NonUniformFlow());
  SpecText text = BudgetSpec();
  for (const char* line : {"No_of_intern_bnd = 1", "jf_bnd = 4", "jl_bnd = 4", "kf_bnd = 1",
                           "kl_bnd = 6", "land_position = -1"})
    text.Set("Option_Parameters", line);
  Run(text);
  const ResultFile r = ReadResult(dir / "result.nc");
  const FileSums sums = SumsOf(r);
  const std::string log = ReadText(dir / "loop.log");

  const std::vector<double> line = Figures(log, "Internal line 1");
  ASSERT_EQ(line.size(), 2u);
  EXPECT_GT(line[0] + line[1], 0.0);
  const double bound = Figures(log, "Bound of float rounding")[0];
  EXPECT_LE(std::abs(Figures(log, "Residual")[0]), bound);
  EXPECT_NEAR(Figures(log, "Net change         =")[0], sums.net, 1e-5 * std::abs(sums.net));
  // The closure: borders in − out, less what the line takes up net.
  double net = -(line[0] - line[1]);
  for (int b = 0; b < 4; ++b) net += sums.in[b] - sums.out[b];
  const double expected = net / kYear * r.timeStep / (1.0 - kPorosity);
  EXPECT_NEAR(Figures(log, "Net change from the transport")[0], expected,
              1e-5 * std::abs(expected));
  EXPECT_LE(std::abs(sums.net - expected), bound + 1e-5 * std::abs(expected));
}

TEST_F(TimeLoop, BudgetPutsTheResidualDownToFilterAndFixedBed) {
  ts::WriteHydroFile(dir / "hd.nc", NonUniformFlow());
  SpecText text = BudgetSpec();
  // The bed lies on the fixed layer: every eroding point is held at its level.
  text.Set("Morphological_Parameters", "Incl_Filter = 3")
      .Set("Fixed_Bed", "Fixed_Bed_Exists = true")
      .Set("Fixed_Bed", "Constant_Fixed_Level = -2.0");
  Run(text);
  const ResultFile r = ReadResult(dir / "result.nc");
  const FileSums sums = SumsOf(r);
  const std::string log = ReadText(dir / "loop.log");

  const double bound = Figures(log, "Bound of float rounding")[0];
  const double residual = Figures(log, "Residual")[0];
  EXPECT_NEAR(Figures(log, "Net change         =")[0], sums.net, 1e-5 * std::abs(sums.net) + 1e-9);
  EXPECT_GT(std::abs(residual), 100.0 * bound);
  const double filter = Figures(log, "Accounted for by filter (Incl_Filter = 3)")[0];
  const double fixed = Figures(log, "Accounted for by fixed bed")[0];
  EXPECT_GT(fixed, 0.0);  // erosion held back
  const double unexplained = Figures(log, "Not accounted for")[0];
  EXPECT_LE(std::abs(unexplained), bound);
  EXPECT_NEAR(filter + fixed + unexplained, residual, 1e-6 * std::abs(residual));
}

}  // namespace
}  // namespace vavaz::run
