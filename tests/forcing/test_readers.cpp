// The hydrodynamic, sediment and resistance readers on small files, from a spec that has passed
// its checks.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "forcing/hydro_reader.h"
#include "forcing/static_maps.h"
#include "setup/spec_harness.h"
#include "support/grid_fixtures.h"

namespace vavaz::forcing {
namespace {

using setup::RunSpec;
using testing::Hydro;
using testing::PureCurrentSpec;
using testing::ReadSpec;
using testing::ScratchDir;
using testing::SpecText;
namespace ts = vavaz::testsupport;

// A map on the hydrodynamic grid whose d50 is −99 at j = 0, 0.5 mm at j = 1 and 0.2 mm elsewhere.
void WriteSedimentMap(const std::string& path, int items) {
  // With items set to 1 only d50 is written; any larger value adds an Sg of 1.3 at every point.
  ts::FixtureFile file;
  file.grid = Hydro().grid;
  file.time.stepCount = 1;
  file.dynamicItems.push_back({100127, "d50", 1002, [](int, int j, int) {
                                 return j == 0 ? -99.0f : (j == 1 ? 0.5f : 0.2f);
                               }});
  if (items > 1) file.dynamicItems.push_back({999, "Sg", 0, [](int, int, int) { return 1.3f; }});
  ts::WriteFixtureFile(path, file);
}

// The readers, on a spec that has passed its checks.
class Readers : public ::testing::Test {
 protected:
  // A spec that fails its checks is recorded as a test failure, but the spec is still returned so
  // the test goes on.
  RunSpec Read(SpecText text) {
    auto result = ReadSpec(dir, text);
    if (result.stop) ADD_FAILURE() << *result.stop;
    return std::move(result.spec);
  }
  ScratchDir dir;
};

TEST_F(Readers, HydroSetsAndBathymetry) {
  auto hydro = Hydro();
  ts::WriteHydroFile(dir / "hd.nc", hydro);
  RunSpec spec = Read(PureCurrentSpec());
  // Twelve values match the fixture grid of 4 points along j by 3 rows along k, indexed k·4 + j as
  // the loop below assumes.
  std::vector<float> h(12), p(12), q(12), bed(12);
  ReadHydroSet(spec, 7, {h, p, q});
  ReadBathymetry(spec, bed);
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 4; ++j) {
      size_t i = static_cast<size_t>(k * 4 + j);
      EXPECT_EQ(h[i], hydro.h(7, j, k));
      EXPECT_EQ(p[i], hydro.p(7, j, k));
      EXPECT_EQ(q[i], hydro.q(7, j, k));
      EXPECT_EQ(bed[i], hydro.bathymetry(0, j, k));
    }
}

TEST_F(Readers, SedimentConstantAndMap) {
  ts::WriteHydroFile(dir / "hd.nc", Hydro());
  std::vector<float> d50(12, -1.0f), sg(12, -1.0f);
  ReadSedimentMaps(Read(PureCurrentSpec()), d50, sg);
  EXPECT_FLOAT_EQ(d50[5], 0.0002f);
  EXPECT_FLOAT_EQ(sg[5], 1.1f);

  WriteSedimentMap(dir / "s.nc", 2);
  auto text = PureCurrentSpec();
  text.Set("Sediment_Description", "Sediment_Size_Format = 1")
      .Set("Sediment_Description", "Sediment_Map = |s.nc|");
  // The d50 and Sg buffers already hold the constants from the first read; this read must
  // overwrite them from the map.
  ReadSedimentMaps(Read(text), d50, sg);
  EXPECT_EQ(d50[0], -99.0f);         // no erodible sediment: kept
  EXPECT_FLOAT_EQ(d50[1], 0.0005f);  // above the marker: millimetres to metres
  EXPECT_FLOAT_EQ(d50[2], 0.0002f);
  EXPECT_FLOAT_EQ(sg[2], 1.3f);
}

// Sets are 1800 s apart and the map's steps 3600 s apart, so set s uses map step ⌊1800·s / 3600⌋.
// Sets 0 to 4 therefore use map steps 0, 0, 1, 1 and 2, whose values are 30 plus the step.
TEST_F(Readers, ResistanceMapStepHoldingTheSetTime) {
  auto hydro = Hydro();
  hydro.time.timeStep = 1800.0;
  hydro.time.stepCount = 5;
  ts::WriteHydroFile(dir / "hd.nc", hydro);
  ts::MapFixture map;
  map.time.stepCount = 3;
  map.time.timeStep = 3600.0;
  map.item.value = [](int step, int, int) { return 30.0f + static_cast<float>(step); };
  ts::WriteMapFile(dir / "r.nc", map);
  auto text = PureCurrentSpec();
  text.Set("Bed_Resistance", "Bed_Resistance_Format = 1")
      .Set("Bed_Resistance", "Resistance_Map = |r.nc|");
  text.Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = 4");
  RunSpec spec = Read(text);
  std::vector<float> values(12);
  const std::pair<int, float> expected[] = {
      {0, 30.0f}, {1, 30.0f}, {2, 31.0f}, {3, 31.0f}, {4, 32.0f}};
  for (const auto& [step, value] : expected) {
    ReadResistance(spec, step, values);  // step 3 is 5400 s after the map's start
    // Index 7 is the point j = 3, k = 1. Any point would do, because the map's value depends only
    // on the step.
    EXPECT_EQ(values[7], value) << "step " << step;
  }
}

}  // namespace
}  // namespace vavaz::forcing
