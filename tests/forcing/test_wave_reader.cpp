#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/error_stop.h"
#include "core/run_log.h"
#include "forcing/wave_reader.h"
#include "setup/spec_harness.h"
#include "support/grid_fixtures.h"

namespace vavaz::forcing {
namespace {

using testing::ReadSpec;
using testing::ReadText;
using testing::ScopedEnvironment;
using testing::ScratchDir;
using testing::SpecText;
using testing::WaveSpec;
namespace ts = vavaz::testsupport;

// The clocks of these tests. Hydrodynamic file: 11 steps of 20 s from 00:00:00; the sediment
// computation runs over steps 2..10. Wave file: 4 steps of 60 s from 00:00:20. Set step s is at
// (s - 2)·20 s + 20 s of wave time: step 4 falls on wave step 1, step 10 on the last wave step 3,
// step 2 a third of the way from wave step 0 to 1.
constexpr double kWaveStep = 60.0;  // s
constexpr int kWaveJ = 5, kWaveK = 3;
constexpr float kSqrt2 = 1.4142135f;
constexpr float kPeakOverMean = 1.2106538f;
constexpr double kPi = 3.14159265358979;

// File values at wave step `step`, point (j, k): height (m), period (s), direction (degrees).
// The directions are 350, 10, 30, 50 degrees at j = 0: they cross north between steps 0 and 1.
float FileHeight(int step, int j, int k) {
  return 1.0f + 0.5f * float(step) + 0.1f * float(j) + 0.01f * float(k);
}
float FilePeriod(int step, int j, int k) {
  return 5.0f + float(step) + 0.05f * float(j) + 0.2f * float(k);
}
float FileDirection(int step, int j, int) {
  return std::fmod(350.0f + 20.0f * float(step) + 2.0f * float(j), 360.0f);
}

ts::HydroFixture Hydro() {
  ts::HydroFixture hydro;
  hydro.time.stepCount = 11;
  hydro.time.timeStep = 20.0;
  return hydro;
}

// Twice as fine as the hydrodynamic grid along j.
ts::WaveFixture Waves() {
  ts::WaveFixture waves;
  waves.grid.jCount = kWaveJ;
  waves.grid.kCount = kWaveK;
  waves.grid.dx = 5.0f;
  waves.time.stepCount = 4;
  waves.time.timeStep = kWaveStep;
  waves.time.start = "2020-01-01 00:00:20";
  waves.height = FileHeight;
  waves.period = FilePeriod;
  waves.direction = FileDirection;
  return waves;
}

// The RunSpec of a wave run over the files `write` puts into dir, as setup fills it. The fixture's
// items are height, period, direction.
setup::RunSpec WaveRun(const ScratchDir& dir, const std::vector<std::string>& waveLines = {},
                       const std::function<void(const ScratchDir&)>& write = {}) {
  ts::WriteHydroFile(dir / "hd.nc", Hydro());
  if (write)
    write(dir);
  else
    ts::WriteWaveFile(dir / "waves.nc", Waves());
  SpecText text = WaveSpec();
  text.Set("Miscellaneous_Options", "Start_Time_of_Sediment_Calc = 2")
      .Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = 10")
      .Set("Wave_Input_Data", "Item_No_for_Period = 2")
      .Set("Wave_Input_Data", "Item_No_for_Direction = 3");
  for (const auto& line : waveLines) text.Set("Wave_Input_Data", line);
  auto result = ReadSpec(dir, text);
  EXPECT_FALSE(result.stop) << result.stop.value_or("") << "\n" << result.log;
  return result.spec;
}

struct Fields {
  explicit Fields(size_t n = kWaveJ * kWaveK) : H(n), T(n), D(n) {}
  WaveState State() { return {H, T, D}; }
  std::vector<float> H, T, D;
};

// Angle between two directions in radians, whatever the turns.
double AngleApart(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 2.0 * kPi);
  return std::min(d, 2.0 * kPi - d);
}

TEST(ReadWaves, StepOfTheSetAndInterpolationInTime) {
  ScratchDir dir;
  const setup::RunSpec spec = WaveRun(dir);
  ASSERT_EQ(spec.waveAreaJLast - spec.waveAreaJFirst + 1, kWaveJ);
  ASSERT_EQ(spec.waveAreaKLast - spec.waveAreaKFirst + 1, kWaveK);
  ASSERT_TRUE(spec.waveHeightSignificant && spec.wavePeriodMean);  // the defaults

  struct Case {
    int setStep;
    bool interpolate;
    int earlier;          // wave step at or before the set's time
    double w;             // weight of the step after it
    float directionAtJ0;  // degrees, by hand: the shorter arc between the two steps
  };
  const Case cases[] = {
      {4, true, 1, 0.0, 10.0f},             // on a wave step: one step, even when interpolating
      {10, true, 3, 0.0, 50.0f},            // on the last step: nothing after it is read
      {2, true, 0, 1.0 / 3.0, 356.66667f},  // 350° to 10° through north
      {3, true, 0, 2.0 / 3.0, 3.33333f},
      {5, true, 1, 1.0 / 3.0, 16.66667f},
      {9, true, 2, 2.0 / 3.0, 43.33333f},
      {3, false, 0, 0.0, 350.0f},  // the nearest earlier step
      {9, false, 2, 0.0, 30.0f},
  };
  for (const Case& c : cases) {
    setup::RunSpec run = spec;
    run.waveInput.Interpolate = c.interpolate ? 1 : 0;
    Fields f;
    ReadWaves(run, c.setStep, f.State());
    for (int k = 0; k < kWaveK; ++k)
      for (int j = 0; j < kWaveJ; ++j) {
        size_t i = static_cast<size_t>(k * kWaveJ + j);
        auto between = [&](float (*value)(int, int, int)) {
          return static_cast<float>((1.0 - c.w) * value(c.earlier, j, k) +
                                    c.w * value(c.earlier + 1, j, k));
        };
        SCOPED_TRACE("set step " + std::to_string(c.setStep) + " j " + std::to_string(j) + " k " +
                     std::to_string(k));
        EXPECT_NEAR(f.H[i], between(FileHeight) / kSqrt2, 1e-5);
        EXPECT_NEAR(f.T[i], between(FilePeriod) * kPeakOverMean, 1e-4);
        double direction = std::fmod(c.directionAtJ0 + 2.0 * j, 360.0) * kPi / 180.0;
        EXPECT_LT(AngleApart(f.D[i], direction), 1e-5);
        EXPECT_GE(f.D[i], 0.0f);
        EXPECT_LT(f.D[i], 2.0 * kPi);
      }
  }
}

TEST(ReadWaves, HeightPeriodAndDirectionConversions) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool radiansInFile;
    float heightFactor;    // result over the file's height
    float constantPeriod;  // s, 0: the file's period times periodFactor
    float periodFactor;
  };
  const Case cases[] = {
      {"RMS heights, peak periods",
       {"Type_of_Wave_Height = 1", "Type_of_Wave_Period = 1"},
       false,
       1.0f,
       0.0f,
       1.0f},
      {"significant heights, mean periods, directions in radians",
       {},
       true,
       1.0f / kSqrt2,
       0.0f,
       kPeakOverMean},
      {"constant mean period",
       {"Item_No_for_Period = 0", "Wave_period = 7.5"},
       false,
       1.0f / kSqrt2,
       7.5f * kPeakOverMean,
       1.0f},
      {"constant peak period by default",
       {"Item_No_for_Period = 0", "Type_of_Wave_Height = 1", "Type_of_Wave_Period = 1"},
       false,
       1.0f,
       8.0f,
       1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const setup::RunSpec spec = WaveRun(dir, c.lines, [&](const ScratchDir& d) {
      ts::WaveFixture waves = Waves();
      if (c.radiansInFile) {
        waves.directionUnit = 2400;
        waves.direction = [](int step, int j, int k) {
          return static_cast<float>(FileDirection(step, j, k) * kPi / 180.0);
        };
      }
      ts::WriteWaveFile(d / "waves.nc", waves);
    });
    Fields f;
    ReadWaves(spec, 4, f.State());  // wave step 1
    for (int k = 0; k < kWaveK; ++k)
      for (int j = 0; j < kWaveJ; ++j) {
        size_t i = static_cast<size_t>(k * kWaveJ + j);
        EXPECT_NEAR(f.H[i], FileHeight(1, j, k) * c.heightFactor, 1e-5);
        float period =
            c.constantPeriod > 0.0f ? c.constantPeriod : FilePeriod(1, j, k) * c.periodFactor;
        EXPECT_NEAR(f.T[i], period, 1e-4);
        EXPECT_LT(AngleApart(f.D[i], FileDirection(1, j, k) * kPi / 180.0), 1e-5);
      }
  }
}

// Items in another order than height, period, direction, with others before, between and after:
// each is found at its number in every step, and the rest of a step is passed over.
TEST(ReadWaves, ItemsByNumberOthersSkipped) {
  ScratchDir dir;
  const setup::RunSpec spec =
      WaveRun(dir,
              {"Item_No_for_Height = 3", "Item_No_for_Period = 4", "Item_No_for_Direction = 2",
               "Interpolate = 1"},
              [](const ScratchDir& d) {
                const ts::WaveFixture waves = Waves();
                ts::FixtureFile file;
                file.grid = waves.grid;
                file.time = waves.time;
                auto other = [](float value) { return [=](int, int, int) { return value; }; };
                file.dynamicItems = {{999, "other", 0, other(-111.0f)},
                                     {100095, "Wave direction", 2401, FileDirection},
                                     {100090, "Wave height", 1000, FileHeight},
                                     {100091, "Wave period", 1400, FilePeriod},
                                     {999, "other", 0, other(-222.0f)}};
                ts::WriteFixtureFile(d / "waves.nc", file);
              });
  ASSERT_EQ(spec.waveItemCount, 5);
  Fields f;
  ReadWaves(spec, 6, f.State());  // two thirds of the way from wave step 1 to 2
  for (int k = 0; k < kWaveK; ++k)
    for (int j = 0; j < kWaveJ; ++j) {
      size_t i = static_cast<size_t>(k * kWaveJ + j);
      float H = (FileHeight(1, j, k) + 2.0f * FileHeight(2, j, k)) / 3.0f;
      float T = (FilePeriod(1, j, k) + 2.0f * FilePeriod(2, j, k)) / 3.0f;
      EXPECT_NEAR(f.H[i], H / kSqrt2, 1e-5);
      EXPECT_NEAR(f.T[i], T * kPeakOverMean, 1e-4);
      EXPECT_LT(AngleApart(f.D[i], (23.333333 + 2.0 * j) * kPi / 180.0), 1e-5);
    }
}

TEST(ReadWaves, OneStepServesEverySet) {
  ScratchDir dir;
  const setup::RunSpec spec = WaveRun(dir, {"Interpolate = 1"}, [](const ScratchDir& d) {
    ts::WaveFixture waves = Waves();
    waves.time.stepCount = 1;
    waves.time.start = "2019-06-01 00:00:00";  // long before the run: one step is never out of time
    ts::WriteWaveFile(d / "waves.nc", waves);
  });
  for (int setStep : {2, 7, 10}) {
    Fields f;
    ReadWaves(spec, setStep, f.State());
    for (int k = 0; k < kWaveK; ++k)
      for (int j = 0; j < kWaveJ; ++j) {
        size_t i = static_cast<size_t>(k * kWaveJ + j);
        EXPECT_NEAR(f.H[i], FileHeight(0, j, k) / kSqrt2, 1e-5) << setStep;
        EXPECT_NEAR(f.T[i], FilePeriod(0, j, k) * kPeakOverMean, 1e-4) << setStep;
        EXPECT_LT(AngleApart(f.D[i], FileDirection(0, j, k) * kPi / 180.0), 1e-5) << setStep;
      }
  }
}

// Every way a read ends the run: the message, and the item's line in the log where an item failed.
TEST(ReadWaves, Stops) {
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  ScratchDir dir;
  const setup::RunSpec spec = WaveRun(dir);
  struct Case {
    const char* name;
    int setStep;
    bool interpolate;
    std::function<void(setup::RunSpec&, Fields&)> change;
    std::string message;  // "@" stands for the scratch folder
    std::string logLine;  // the failing item's line, when one failed
  };
  const std::vector<Case> cases = {
      {"missing file", 4, false,
       [&](setup::RunSpec& s, Fields&) { s.waveInput.File_Name = dir / "none.nc"; },
       "Error opening WAVE input file :@/none.nc", ""},
      {"before the first step",
       0,
       true,
       {},
       "ERR: t.s. in wave file does not cover sim. period",
       ""},
      {"zero wave step", 4, false, [](setup::RunSpec& s, Fields&) { s.waveClock.timeStep = 0.0; },
       "ERR: Time step in wave file = 0.0", ""},
      // Step 13 is one step after the last wave step, step 20 several.
      {"after the last step",
       13,
       false,
       {},
       "ERR: Reading Wave Data - No Interpolation",
       "ERR: Reading Wave data "},
      {"far after the last step", 20, false, {}, "ERR: Skipping data in Wave data", ""},
      {"first of two steps",
       13,
       true,
       {},
       "ERR: Reading First Wave Data Set",
       "ERR: Reading Wave data "},
      {"second of two steps",
       11,
       true,
       {},
       "ERR: Reading Second Wave Data Set",
       "ERR: Reading Wave data "},
      {"period", 4, false, [](setup::RunSpec&, Fields& f) { f.T.resize(1); },
       "ERR: Reading Wave Data - No Interpolation", "ERR: Reading Period in Wave data "},
      {"direction of the only step", 4, true,
       [](setup::RunSpec& s, Fields& f) {
         s.waveClock.stepCount = 1;
         f.D.resize(1);
       },
       "ERR: Reading Wave Data - Only Time Step", "ERR: Reading Direction in Wave data "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setup::RunSpec run = spec;
    run.waveInput.Interpolate = c.interpolate ? 1 : 0;
    Fields f;
    if (c.change) c.change(run, f);
    ASSERT_TRUE(core::OpenRunLog(dir / "waves.log"));
    std::optional<std::string> stop;
    try {
      ReadWaves(run, c.setStep, f.State());
    } catch (const core::StopRequest& request) {
      stop = request.message;
    }
    core::CloseRunLog();
    std::string expected = c.message;
    if (size_t at = expected.find('@'); at != std::string::npos)
      expected.replace(at, 1, dir.path().string());
    // The stop object carries the message without its trailing blanks.
    EXPECT_EQ(stop.value_or("no stop"), expected);
    EXPECT_EQ(ReadText(dir / "waves.log"), c.logLine.empty() ? "" : c.logLine + "\n");
  }
}

// One step at the record's position, leaving it at the next; a missing item is reported.
TEST(ReadWaveStep, ReadsOneStepAndStandsAtTheNext) {
  ScratchDir dir;
  setup::RunSpec spec = WaveRun(dir);
  gridfile::GridFile record;
  const int32_t type = 100095, unit = 2401;
  ASSERT_TRUE(gridfile::OpenGridFileConverted(spec.waveInput.File_Name, std::span(&type, 1),
                                              std::span(&unit, 1), record));
  for (int step : {0, 1, 2}) {
    Fields f;
    ASSERT_TRUE(ReadWaveStep(spec, record, f.State()));
    EXPECT_EQ(f.H[7], FileHeight(step, 2, 1));  // as in the file: no conversion
    EXPECT_EQ(f.T[7], FilePeriod(step, 2, 1));
    EXPECT_NEAR(f.D[7], FileDirection(step, 2, 1), 1e-4);
  }
  // Items per step counted one too many: the pass over the rest of the last step runs out.
  spec.waveItemCount = 4;
  ASSERT_TRUE(core::OpenRunLog(dir / "step.log"));
  Fields f;
  EXPECT_FALSE(ReadWaveStep(spec, record, f.State()));
  core::CloseRunLog();
  gridfile::CloseGridFile(record);
  EXPECT_EQ(ReadText(dir / "step.log"), "ERR: Skipping data in Wave data\n");
}

// A band of wave grid rows, on a wave grid that starts at row 1 of the grid: the rows of the whole
// read, interpolated in time and converted alike, bit for bit.
TEST(ReadWaves, BandOfWaveGridRows) {
  ScratchDir dir;
  const setup::RunSpec spec = WaveRun(dir, {"K_Origo = 1"});
  ASSERT_EQ(spec.waveAreaKFirst, 1);
  ASSERT_EQ(spec.waveAreaKLast, kWaveK);
  Fields whole;
  ReadWaves(spec, 3, whole.State());
  struct Band {
    int32_t firstRow, rowCount;  // wave grid rows
  };
  for (const Band band : {Band{1, 1}, Band{2, 2}, Band{3, 1}, Band{1, 3}}) {
    SCOPED_TRACE(band.firstRow);
    Fields part(static_cast<size_t>(kWaveJ * band.rowCount));
    ReadWaves(spec, 3, part.State(), {band.firstRow, band.rowCount});
    const auto offset = static_cast<ptrdiff_t>((band.firstRow - 1) * kWaveJ);
    for (auto [field, full] : {std::pair{&part.H, &whole.H}, std::pair{&part.T, &whole.T},
                               std::pair{&part.D, &whole.D}}) {
      const std::vector<float> rows(full->begin() + offset,
                                    full->begin() + offset + static_cast<ptrdiff_t>(field->size()));
      EXPECT_EQ(0, std::memcmp(field->data(), rows.data(), rows.size() * sizeof(float)));
    }
  }
  // Row 0 of the grid is not on the wave grid: it would be row -1 of the wave file.
  Fields row;
  auto stop = testing::CaughtStop([&] { ReadWaves(spec, 3, row.State(), {0, 1}); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->message.rfind("KRVLYR Error: Invalid row window: rows -1 to -1, the grid has "
                                "rows 0 to 2, file: ",
                                0),
            0u)
      << stop->message;
}

}  // namespace
}  // namespace vavaz::forcing
