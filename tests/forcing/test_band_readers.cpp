// The readers on a band of grid rows: each gives exactly the rows of its whole-grid read, and a bad
// value is named by its grid point in the file.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forcing/hydro_reader.h"
#include "forcing/static_maps.h"
#include "forcing/wave_reader.h"
#include "setup/spec_harness.h"
#include "support/grid_fixtures.h"

namespace vavaz::forcing {
namespace {

using gridfile::RowWindow;
using setup::RunSpec;
using testing::CaughtStop;
using testing::PureCurrentSpec;
using testing::ReadSpec;
using testing::ScratchDir;
using testing::SpecText;
namespace ts = vavaz::testsupport;

// Each grid row holds kJ points along j, and there are kK rows along k. A value at (j, k) sits at
// index k·kJ + j, so a row window covers a contiguous run of values.
constexpr int32_t kJ = 4, kK = 6;  // the hydrodynamic grid of these tests

using Fields = std::vector<std::vector<float>>;

// Comparing bit patterns catches differences in sign of zero or in NaNs that an equality test on
// floats would hide or fail on.
std::vector<uint32_t> Bits(const std::vector<float>& values) {
  std::vector<uint32_t> bits;
  for (float value : values) bits.push_back(std::bit_cast<uint32_t>(value));
  return bits;
}

// For example, window {4, 2} with jCount 4 takes indices 16 to 23 of the whole-grid array.
std::vector<float> RowsOf(const std::vector<float>& whole, int32_t jCount, const RowWindow& rows) {
  auto begin = whole.begin() + static_cast<ptrdiff_t>(rows.firstRow) * jCount;
  return {begin, begin + static_cast<ptrdiff_t>(rows.rowCount) * jCount};
}

// Each window's read is the matching rows of the whole read, bit for bit.
void ExpectRowsOfWholeRead(const std::function<Fields(RowWindow, size_t)>& read, int32_t jCount,
                           int32_t kCount, const std::vector<RowWindow>& windows) {
  // An empty RowWindow makes the reader lambdas below take the call without a window, so this read
  // is the reference.
  const Fields whole = read({}, static_cast<size_t>(jCount * kCount));
  for (const RowWindow& window : windows) {
    SCOPED_TRACE("rows " + std::to_string(window.firstRow) + " + " +
                 std::to_string(window.rowCount));
    // The band buffer holds only the window's rows, so a reader that wrote outside its window
    // would fail here.
    const Fields band = read(window, static_cast<size_t>(jCount * window.rowCount));
    ASSERT_EQ(band.size(), whole.size());
    for (size_t f = 0; f < whole.size(); ++f)
      EXPECT_EQ(Bits(band[f]), Bits(RowsOf(whole[f], jCount, window))) << "field " << f;
  }
}

// The grid is widened to kK rows so that every window in the tests, up to row 5, lies inside it.
ts::HydroFixture BandHydro() {
  ts::HydroFixture hydro = testing::Hydro();
  hydro.grid.kCount = kK;
  return hydro;
}

// Maps of values that differ at every point: sediment (d50 in mm with points of no sediment, Sg),
// resistance, B coefficient and fixed bed.
class BandReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    const ts::HydroFixture hydro = BandHydro();
    ts::WriteHydroFile(dir / "hd.nc", hydro);
    ts::FixtureFile sediment;
    sediment.grid = hydro.grid;
    sediment.time.stepCount = 1;
    sediment.dynamicItems = {
        {100127, "d50", 1002,
         [](int, int j, int k) {
           // j + 4k differs at every point of the 4-wide grid, so a shifted row would show. Every
           // point where j + k is a multiple of 5 carries −99, so the bands include points with no
           // sediment.
           return (j + k) % 5 == 0 ? -99.0f : 0.1f + 0.01f * float(j + 4 * k);
         }},
        {999, "Sg", 0, [](int, int j, int k) { return 1.1f + 0.01f * float(j * k); }}};
    ts::WriteFixtureFile(dir / "s.nc", sediment);
    auto map = [&](const std::string& name, ts::FieldFunction value) {
      ts::MapFixture fixture;
      fixture.grid = hydro.grid;
      fixture.item.value = std::move(value);
      ts::WriteMapFile(dir / name, fixture);
    };
    map("r.nc", [](int, int j, int k) { return 30.0f + float(j) + 0.5f * float(k); });
    map("f.nc", [](int, int j, int k) { return -5.0f - 0.1f * float(j + 2 * k); });
    map("b.nc", [](int, int j, int k) { return 0.5f + 0.25f * float(j * k); });
    SpecText text = PureCurrentSpec();
    text.Set("Sediment_Description", "Sediment_Size_Format = 1")
        .Set("Sediment_Description", "Sediment_Map = |s.nc|")
        .Set("Bed_Resistance", "Bed_Resistance_Format = 1")
        .Set("Bed_Resistance", "Resistance_Map = |r.nc|")
        .Set("Fixed_Bed", "Fixed_Bed_Exists = true")
        .Set("Fixed_Bed", "Map_Used_for_Fixed_Bed = true")
        .Set("Fixed_Bed", "Name_of_Fixed_Bed_Map = |f.nc|");
    auto result = ReadSpec(dir, text);
    ASSERT_FALSE(result.stop) << *result.stop;
    maps = std::move(result.spec);
    // The spec reader must have chosen the map branches for sediment and resistance; otherwise the
    // map readers would go untested.
    ASSERT_TRUE(maps.sedimentFromMap && maps.resistanceFromMap);
    // A pure-current run reads no B; the reader serves the map all the same.
    maps.bCoefficientFromMap = true;
    maps.wavesCurrent.Bed_Transp_Coeff_Map = dir / "b.nc";
    // The copy turns off every map flag and sets a constant B, so the same readers are also
    // checked on their constant branch.
    constants = maps;
    constants.sedimentFromMap = constants.resistanceFromMap = constants.bCoefficientFromMap = false;
    constants.fixedBed.Map_Used_for_Fixed_Bed = false;
    constants.wavesCurrent.Bed_Transp_Coeff_B = 2.5f;
  }
  ScratchDir dir;
  RunSpec maps, constants;
};

TEST_F(BandReaders, GiveTheRowsOfTheWholeGridReaders) {
  // The windows cover the first rows, the last rows, a single inner row, a middle span and the
  // whole grid given as a window.
  const std::vector<RowWindow> windows = {{0, 2}, {4, 2}, {2, 1}, {1, 4}, {0, kK}};
  struct Reader {
    const char* name;
    std::function<Fields(const RunSpec&, RowWindow, size_t)> read;
  };
  // Without a window each reader is called as every caller calls it now.
  const Reader readers[] = {
      {"hydrodynamic set",
       [](const RunSpec& spec, RowWindow rows, size_t n) {
         Fields f(3, std::vector<float>(n));
         if (rows.Whole())
           ReadHydroSet(spec, 7, {f[0], f[1], f[2]});
         else
           ReadHydroSet(spec, 7, {f[0], f[1], f[2]}, rows);
         return f;
       }},
      {"bathymetry",
       [](const RunSpec& spec, RowWindow rows, size_t n) {
         Fields f(1, std::vector<float>(n));
         rows.Whole() ? ReadBathymetry(spec, f[0]) : ReadBathymetry(spec, f[0], rows);
         return f;
       }},
      {"sediment",
       [](const RunSpec& spec, RowWindow rows, size_t n) {
         Fields f(2, std::vector<float>(n));
         rows.Whole() ? ReadSedimentMaps(spec, f[0], f[1])
                      : ReadSedimentMaps(spec, f[0], f[1], rows);
         return f;
       }},
      {"resistance",
       [](const RunSpec& spec, RowWindow rows, size_t n) {
         Fields f(1, std::vector<float>(n));
         rows.Whole() ? ReadResistance(spec, 3, f[0]) : ReadResistance(spec, 3, f[0], rows);
         return f;
       }},
      {"B coefficient",
       [](const RunSpec& spec, RowWindow rows, size_t n) {
         Fields f(1, std::vector<float>(n));
         rows.Whole() ? ReadBCoefficient(spec, f[0]) : ReadBCoefficient(spec, f[0], rows);
         return f;
       }},
      {"fixed bed",
       [](const RunSpec& spec, RowWindow rows, size_t n) {
         Fields f(1, std::vector<float>(n));
         rows.Whole() ? ReadFixedBed(spec, f[0]) : ReadFixedBed(spec, f[0], rows);
         return f;
       }},
  };
  // Every reader is compared on both specs, so a band read must match the whole read whether the
  // values come from a map or a constant.
  for (const RunSpec* spec : {&maps, &constants})
    for (const Reader& reader : readers) {
      SCOPED_TRACE(std::string(reader.name) + (spec == &maps ? ", map" : ", constant"));
      ExpectRowsOfWholeRead([&](RowWindow rows, size_t n) { return reader.read(*spec, rows, n); },
                            kJ, kK, windows);
    }
  // The maps' values did arrive: grain sizes in metres, the B map rather than the constant.
  Fields f(2, std::vector<float>(kJ));
  // Row 5, j = 1: (1 + 5) mod 5 is not 0, so the map holds 0.1 + 0.01·21 = 0.31 mm, read back as
  // 0.00031 m.
  ReadSedimentMaps(maps, f[0], f[1], {5, 1});
  EXPECT_FLOAT_EQ(f[0][1], 0.001f * (0.1f + 0.01f * float(1 + 4 * 5)));
  // Row 3, j = 2: the map gives 0.5 + 0.25·6 = 2.0, which differs from the constant 2.5.
  ReadBCoefficient(maps, f[0], {3, 1});
  EXPECT_EQ(f[0][2], 0.5f + 0.25f * 6.0f);
  // A constant fills the band, and only the band's values.
  std::vector<float> band(kJ * 2 + 1, -7.0f);
  // The span covers two rows of values. The extra element after it is a sentinel that must keep
  // −7.
  ReadBCoefficient(constants, std::span(band).first(kJ * 2), {4, 2});
  EXPECT_EQ(band[0], 2.5f);
  EXPECT_EQ(band[kJ * 2 - 1], 2.5f);
  EXPECT_EQ(band[kJ * 2], -7.0f);
}

TEST_F(BandReaders, BadValueIsNamedByItsGridPointInTheFile) {
  // A depth of 1e6 m at (2, 4) and (1, 5) of set 7, a sorting below 1 at (3, 4) and (0, 5).
  ts::HydroFixture hydro = BandHydro();
  hydro.h = [](int step, int j, int k) {
    return step == 7 && ((j == 2 && k == 4) || (j == 1 && k == 5)) ? 1e6f : 2.0f;
  };
  ts::WriteHydroFile(dir / "hd.nc", hydro);
  ts::FixtureFile sediment;
  sediment.grid = hydro.grid;
  sediment.time.stepCount = 1;
  sediment.dynamicItems = {{100127, "d50", 1002, [](int, int, int) { return 0.2f; }},
                           {999, "Sg", 0, [](int, int j, int k) {
                              return (j == 3 && k == 4) || (j == 0 && k == 5) ? 0.5f : 1.2f;
                            }}};
  ts::WriteFixtureFile(dir / "s.nc", sediment);

  struct Case {
    const char* name;
    RowWindow rows;
    std::function<void(RowWindow, size_t)> read;
    std::string point;  // the message names it; empty: no stop
  };
  auto hydroSet = [&](RowWindow rows, size_t n) {
    std::vector<float> h(n), p(n), q(n);
    ReadHydroSet(maps, 7, {h, p, q}, rows);
  };
  auto sedimentMaps = [&](RowWindow rows, size_t n) {
    std::vector<float> d50(n), sg(n);
    ReadSedimentMaps(maps, d50, sg, rows);
  };
  // A window that ends before row 4 sees neither bad value and must not stop. A window that holds
  // both bad values stops at the first in file order. The last-row cases show that the message
  // gives the point's row in the file, k = 5, and not its row within the band.
  const Case cases[] = {
      {"H before the window", {0, 4}, hydroSet, ""},
      {"H, first of two", {3, 3}, hydroSet, "item 1 (H), set 7, grid point j=2, k=4: value "},
      {"H, last row", {5, 1}, hydroSet, "item 1 (H), set 7, grid point j=1, k=5: value "},
      {"Sg before the window", {1, 3}, sedimentMaps, ""},
      {"Sg, first of two", {4, 2}, sedimentMaps, "item 2 (Sg), set 0, grid point j=3, k=4: value "},
      {"Sg, last row", {5, 1}, sedimentMaps, "item 2 (Sg), set 0, grid point j=0, k=5: value "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stop = CaughtStop([&] { c.read(c.rows, static_cast<size_t>(kJ * c.rows.rowCount)); });
    if (c.point.empty()) {
      EXPECT_FALSE(stop) << stop->message;
    } else {
      ASSERT_TRUE(stop);
      EXPECT_NE(stop->message.find(c.point), std::string::npos) << stop->message;
    }
  }
}

TEST_F(BandReaders, WindowOutsideTheGridStopsTheRun) {
  std::vector<float> values(kJ * 2);
  // {5, 2} runs past the last row, 5, and {−1, 2} starts before row 0. Both stop with the window's
  // rows and the file named.
  for (const RowWindow& rows : {RowWindow{5, 2}, RowWindow{-1, 2}}) {
    auto stop = CaughtStop([&] { ReadFixedBed(maps, values, rows); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->message, "KRVLYR Error: Invalid row window: rows " +
                                 std::to_string(rows.firstRow) + " to " +
                                 std::to_string(rows.firstRow + 1) +
                                 ", the grid has rows 0 to 5, file: " + dir / "f.nc");
  }
}

}  // namespace
}  // namespace vavaz::forcing
