// The fixed bed and the lightweight morphology mode in a whole run, in this process: the default
// level that changes nothing, a fixed level from a map, the records of the mode and its file as
// other tools see it, the checks of its counts, and a bump that travels with the current.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../setup/spec_harness.h"
#include "gridfile/grid_file.h"
#include "platform/os.h"
#include "run_harness.h"
#include "support/grid_fixtures.h"

namespace vavaz::run {
namespace {

using namespace harness;
using vavaz::testing::ReadText;

struct LiteFile {
  gridfile::GridFile record;
  std::vector<std::vector<float>> ps, qs, z;  // per record, j fastest
};

LiteFile ReadLite(const std::string& path) {
  LiteFile lite;
  EXPECT_TRUE(gridfile::OpenGridFile(path, lite.record));
  const auto size = static_cast<size_t>(lite.record.axes[0].count) *
                    static_cast<size_t>(lite.record.axes[1].count);
  for (int32_t n = 0; n < lite.record.timeStepCount; ++n)
    for (auto* item : {&lite.ps, &lite.qs, &lite.z}) {
      item->emplace_back(size);
      gridfile::ReadItemTimeStep(lite.record, item->back());
    }
  gridfile::CloseGridFile(lite.record);
  return lite;
}

SpecText LiteSpec(int steps, int saveEvery) {
  SpecText text = ChezySpec();
  text.Set("Option_Parameters", "Use_lite_DUNA = true")
      .Set("Option_Parameters", "liteDUNA_FileName = |lite.nc|");
  if (steps > 0) text.Set("Option_Parameters", "lite_steps = " + std::to_string(steps));
  if (saveEvery > 0) text.Set("Option_Parameters", "lite_savefreq = " + std::to_string(saveEvery));
  return text;
}

// The flow of UniformFlow over a bump: the water level stays at 0 and the discharge at 2 m²/s, so
// the flow runs faster and carries more sand over the crest. The bump is 0.1 m high with a
// half-width of 30 m, its crest at j = 12 of 40 columns of 10 m.
ts::HydroFixture FlowOverABump() {
  ts::HydroFixture hydro = UniformFlow({1.0f, 1.0f}, 40, 5);
  auto bed = [](int, int j, int) {
    const float x = (static_cast<float>(j) - 12.0f) / 3.0f;
    return -2.0f + 0.1f * std::exp(-x * x);
  };
  hydro.bathymetry = bed;
  hydro.h = [bed](int s, int j, int k) { return -bed(s, j, k); };
  hydro.p = [](int, int, int) { return 2.0f; };
  return hydro;
}

// --- Fixed bed -----------------------------------------------------------------------------

TEST_F(TimeLoop, FixedBedAtTheDefaultLevelChangesNothing) {
  ts::WriteHydroFile(dir / "hd.nc", FlowOverABump());
  Run(ChezySpec());
  const ResultFile without = ReadResult(dir / "result.nc");
  SpecText text = ChezySpec();
  text.Set("Fixed_Bed", "Fixed_Bed_Exists = true");
  Run(text);
  const ResultFile with = ReadResult(dir / "result.nc");
  EXPECT_EQ(fields.fixedBed(5, 2), -1000.0f);
  EXPECT_EQ(with.ps, without.ps);
  EXPECT_EQ(with.qs, without.qs);
  EXPECT_EQ(with.dzdt, without.dzdt);
  EXPECT_EQ(with.znew, without.znew);
}

// The upstream flank of the bump erodes. A map puts the fixed level 5 mm below the bed at the two
// columns there that erode most, and far below elsewhere: those columns end on their fixed level
// with the rate (zf − D)/dt in the result file (per day), and continuity holds there with the
// transport of the result file (per year).
TEST_F(TimeLoop, FixedLevelFromAMapStopsTheErosionOfTheBumpsFlank) {
  const ts::HydroFixture hydro = FlowOverABump();
  ts::WriteHydroFile(dir / "hd.nc", hydro);
  Run(ChezySpec());
  const ResultFile free = ReadResult(dir / "result.nc");
  // Rows j fastest over 40 x 5 points; the middle row k = 2.
  auto at = [](int j, int k) { return static_cast<size_t>(k * 40 + j); };
  std::vector<int> eroding;
  for (int j = 5; j < 35; ++j)
    if (free.dzdt[at(j, 2)] < -1e-4f * std::abs(free.dzdt[at(10, 2)])) eroding.push_back(j);
  ASSERT_FALSE(eroding.empty());
  const float dt = static_cast<float>(free.timeStep);
  const float fall = -free.dzdt[at(10, 2)] / 86400.0f * dt;  // m, the fall at column 10
  ASSERT_GT(fall, 0.006f);
  ts::MapFixture map;
  map.grid = hydro.grid;
  map.item = {100011, "fixed level", 1000, [&](int, int j, int k) {
                return j == 9 || j == 10 ? hydro.bathymetry(0, j, k) - 0.005f : -50.0f;
              }};
  ts::WriteMapFile(dir / "fixed.nc", map);
  SpecText text = ChezySpec();
  text.Set("Fixed_Bed", "Fixed_Bed_Exists = true")
      .Set("Fixed_Bed", "Map_Used_for_Fixed_Bed = true")
      .Set("Fixed_Bed", "Name_of_Fixed_Bed_Map = |fixed.nc|");
  Run(text);
  const ResultFile fixed = ReadResult(dir / "result.nc");
  ASSERT_EQ(fixed.timeStep, free.timeStep);
  constexpr double kDay = 86400.0;
  for (int k = 1; k <= 3; ++k)
    for (int j : {9, 10}) {
      const float zf = hydro.bathymetry(0, j, k) - 0.005f;
      EXPECT_FLOAT_EQ(fixed.znew[at(j, k)], zf) << j << ", " << k;
      const double rate = (double(zf) - fixed.bed[at(j, k)]) / dt;  // m/s
      EXPECT_NEAR(fixed.dzdt[at(j, k)] / kDay, rate, 1e-6 * std::abs(rate)) << j << ", " << k;
      const double divergence = (double(fixed.ps[at(j, k)]) - fixed.ps[at(j - 1, k)]) / 10.0 +
                                (double(fixed.qs[at(j, k)]) - fixed.qs[at(j, k - 1)]) / 10.0;
      EXPECT_NEAR(divergence / kYear / (0.4 - 1.0), rate, 1e-3 * std::abs(rate)) << j << ", " << k;
    }
  // Away from the limited columns and their faces nothing changes.
  for (int j : {5, 6, 7, 20, 25}) EXPECT_EQ(fixed.dzdt[at(j, 2)], free.dzdt[at(j, 2)]) << j;
}

// --- Lightweight morphology mode -----------------------------------------------------------

TEST_F(TimeLoop, LiteModeWritesItsRecordsOverTheSubarea) {
  ts::WriteHydroFile(dir / "hd.nc", FlowOverABump());
  // 15 steps: by step 20 the bed at the bump's crest moves more than its depth in one step, and
  // the mode ends there (LiteModeStopsWhereTheBedLeavesTheBound).
  SpecText text = LiteSpec(15, 0);
  text.Set("Subarea", "J_first = 2").Set("Subarea", "J_last = 36");
  text.Set("Subarea", "K_first = 1").Set("Subarea", "K_last = 3");
  Run(text);
  const ResultFile result = ReadResult(dir / "result.nc");
  const LiteFile lite = ReadLite(dir / "lite.nc");
  EXPECT_EQ(lite.record.timeStepCount, 6);  // steps 0, 3, ..., 15
  EXPECT_DOUBLE_EQ(lite.record.timeStep, 3.0 * result.timeStep);
  EXPECT_EQ(lite.record.axes[0].count, 35);
  EXPECT_EQ(lite.record.axes[1].count, 3);
  EXPECT_FLOAT_EQ(lite.record.axes[0].spacing, 10.0f);
  ASSERT_EQ(lite.record.dynamicItemCount, 3);
  const struct {
    const char* name;
    int32_t type, unit;
  } items[] = {{"avrg. Ps", 100083, 4701}, {"avrg. Qs", 100083, 4701}, {"z", 100011, 1000}};
  for (size_t i = 0; i < 3; ++i) {
    const auto& item = lite.record.dynamicItems[i];
    EXPECT_EQ(item.name.substr(0, item.name.find_last_not_of(' ') + 1), items[i].name);
    EXPECT_EQ(item.typeCode, items[i].type) << items[i].name;
    EXPECT_EQ(item.storedUnit, items[i].unit) << items[i].name;
  }
  // The first record is the run's result: its transport (stored per year, read back per second)
  // and its new bed.
  ASSERT_EQ(lite.ps[0].size(), result.ps.size());
  for (size_t i = 0; i < result.ps.size(); ++i) {
    EXPECT_NEAR(lite.ps[0][i] * kYear, result.ps[i], 1e-6 * std::abs(result.ps[i])) << i;
    EXPECT_NEAR(lite.qs[0][i] * kYear, result.qs[i], 1e-6 * std::abs(result.ps[i])) << i;
  }
  EXPECT_EQ(lite.z[0], result.znew);
  const std::string log = ReadText(dir / "loop.log");
  const auto block = log.find(
      "  -------------------------------------\n"
      "  Output file for DUNA lite morphology:\n"
      "  -------------------------------------\n");
  ASSERT_NE(block, std::string::npos);
  EXPECT_GT(block, log.find("Output file for initial bed changes:"));
  EXPECT_NE(log.find("Data File Summary", block), std::string::npos);
}

TEST_F(TimeLoop, LiteRecordsFollowTheSaveFrequency) {
  struct Case {
    int steps, saveEvery, records;
  };
  for (const Case& c : {Case{5, 6, 1}, Case{4, 1, 5}, Case{6, 2, 4}}) {
    ts::WriteHydroFile(dir / "hd.nc", UniformFlow({1.0f, 1.2f}));
    Run(LiteSpec(c.steps, c.saveEvery));
    const LiteFile lite = ReadLite(dir / "lite.nc");
    EXPECT_EQ(lite.record.timeStepCount, c.records) << c.steps << " every " << c.saveEvery;
  }
}

TEST(LiteSettings, CountsAreCheckedOnlyWhenTheModeIsOn) {
  struct Case {
    const char* line;
    bool on;
    std::optional<std::string> stop;
  };
  const Case cases[] = {{"lite_steps = 0", false, std::nullopt},
                        {"lite_savefreq = 0", false, std::nullopt},
                        {"lite_steps = 0", true, "ERR: Invalid lite_steps"},
                        {"lite_savefreq = 0", true, "ERR: Invalid lite_savefreq"},
                        {"lite_steps = -3", true, "ERR: Invalid lite_steps"}};
  for (const Case& c : cases) {
    vavaz::testing::ScratchDir dir;
    ts::WriteHydroFile(dir / "hd.nc", UniformFlow({1.0f, 1.0f}));
    SpecText text = ChezySpec();
    text.Set("Option_Parameters", std::string("Use_lite_DUNA = ") + (c.on ? "true" : "false"))
        .Set("Option_Parameters", c.line);
    const auto result = ReadSpec(dir, text);
    EXPECT_EQ(result.stop, c.stop) << c.line << (c.on ? " with the mode on" : " with it off");
  }
}

// xarray (Debian's python3-xarray under /usr/bin/python3) reads the file with its three items over
// the subarea and a time axis of lite_savefreq·dt.
TEST_F(TimeLoop, LiteFileOpensInXarray) {
  if (!platform::FileExists("/usr/bin/python3") ||
      std::system("/usr/bin/python3 -c 'import xarray' 2>/dev/null") != 0)
    GTEST_SKIP() << "no xarray for /usr/bin/python3";
  ts::WriteHydroFile(dir / "hd.nc", FlowOverABump());
  SpecText text = LiteSpec(6, 2);
  text.Set("Subarea", "J_first = 2").Set("Subarea", "J_last = 36");
  Run(text);
  const double step = ReadResult(dir / "result.nc").timeStep * 2.0;  // s
  const std::string script =
      "import sys, numpy as np, xarray as xr\n"
      "ds = xr.open_dataset(sys.argv[1])\n"
      "names = [v.attrs.get('long_name') for v in ds.data_vars.values()]\n"
      "assert 'avrg. Ps' in names and 'avrg. Qs' in names and 'z' in names, names\n"
      "z = [v for v in ds.data_vars.values() if v.attrs.get('long_name') == 'z'][0]\n"
      "assert z.shape == (4, 5, 35), z.shape\n"
      "dt = (ds.time.values[1:] - ds.time.values[:-1]) / np.timedelta64(1, 's')\n"
      "assert np.allclose(dt, float(sys.argv[2]), rtol=1e-6), dt\n"
      "assert np.isfinite(z.values).all()\n";
  vavaz::testing::WriteText(dir / "check.py", script);
  const std::string command = "/usr/bin/python3 " + (dir / "check.py") + " " + (dir / "lite.nc") +
                              " " + std::to_string(step);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The bump in the uniform current moves downstream record by record, at the celerity of the
// transport, and keeps its shape. By hand: Engelund & Hansen gives q = 2.3460e-4 m²/s at 1 m/s in
// 2 m of water (C = 50, d50 = 0.2 mm); q grows as V^5 = (p/h)^5 at a fixed discharge p, so
// dq/dz = 5q/h and the bed celerity is 5q/h/(1 − n) = 9.775e-4 m/s, which carries the bed volume
// (its centroid). The crest, in 1.9 m of water, moves faster by (2/1.9)^6 = 1.36. The step follows
// Cr_max = 0.2 and the records are 3 steps apart.
TEST_F(TimeLoop, BumpMovesDownstreamOverTheRecords) {
  ts::WriteHydroFile(dir / "hd.nc", FlowOverABump());
  SpecText text = LiteSpec(0, 0);
  text.Set("Option_Parameters", "Cr_max = 0.2");
  text.Set("Morphological_Parameters", "Morph_Scheme = 4");
  Run(text);
  const LiteFile lite = ReadLite(dir / "lite.nc");
  ASSERT_EQ(lite.z.size(), 9u);
  // Along the middle row (k = 2), in columns: the centroid of the bed above −2 m, and the crest
  // from a parabola through the highest point and its neighbours.
  auto row = [](const std::vector<float>& z, size_t j) { return double(z[80 + j]) + 2.0; };
  auto centroid = [&](const std::vector<float>& z) {
    double volume = 0.0, moment = 0.0;
    for (size_t j = 0; j < 40; ++j) {
      volume += row(z, j);
      moment += static_cast<double>(j) * row(z, j);
    }
    return moment / volume;
  };
  auto crest = [&](const std::vector<float>& z) {
    size_t top = 1;
    for (size_t j = 1; j < 39; ++j)
      if (row(z, j) > row(z, top)) top = j;
    const double l = row(z, top - 1), c = row(z, top), r = row(z, top + 1);
    return static_cast<double>(top) + 0.5 * (l - r) / (l - 2.0 * c + r);
  };
  const double q = EngelundHansen(1.0, 50.0);
  const double celerity = 5.0 * q / 2.0 / 0.6;                      // m/s
  const double perRecord = celerity * lite.record.timeStep / 10.0;  // columns
  const double crestPerRecord = perRecord * std::pow(2.0 / 1.9, 6.0);
  for (size_t n = 1; n < lite.z.size(); ++n) {
    const double moved = centroid(lite.z[n]) - centroid(lite.z[n - 1]);
    EXPECT_NEAR(moved, perRecord, 0.3 * perRecord) << "record " << n;
    EXPECT_GT(crest(lite.z[n]), crest(lite.z[n - 1])) << "record " << n;
    EXPECT_GT(row(lite.z[n], static_cast<size_t>(std::lround(crest(lite.z[n])))), 0.08)
        << "record " << n;
  }
  const double crestMoved = (crest(lite.z.back()) - crest(lite.z.front())) / 8.0;
  EXPECT_NEAR(crestMoved, crestPerRecord, 0.25 * crestPerRecord);
}

}  // namespace
}  // namespace vavaz::run
