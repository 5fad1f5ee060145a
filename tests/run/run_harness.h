// What the tests of a whole run share: a uniform flow over a flat bed, a parameter file for it
// with Engelund & Hansen under a constant Chezy number, the reading of the result file, and the
// time loop run in this process on a parameter file written from text.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "../setup/spec_harness.h"
#include "core/progress.h"
#include "core/run_log.h"
#include "gridfile/grid_file.h"
#include "run/run_fields.h"
#include "run/time_loop.h"
#include "support/grid_fixtures.h"

namespace vavaz::run::harness {

using vavaz::testing::PureCurrentSpec;
using vavaz::testing::ReadSpec;
using vavaz::testing::ScopedEnvironment;
using vavaz::testing::ScratchDir;
using vavaz::testing::SpecText;
namespace ts = vavaz::testsupport;

constexpr double kYear = 31557600.0;  // s
constexpr double kG = 9.80665;        // m/s²

// Engelund & Hansen by hand, m²/s: 0.05·(C²/g)·θ^2.5·sqrt((s-1) g d³), θ = V²/(C²(s-1)d).
inline double EngelundHansen(double V, double chezy, double d50 = 0.0002, double s = 2.65) {
  double theta = V * V / (chezy * chezy * (s - 1.0) * d50);
  return 0.05 * chezy * chezy / kG * std::pow(theta, 2.5) *
         std::sqrt((s - 1.0) * kG * d50 * d50 * d50);
}

// Uniform flow along j over a flat bed: depth 2 m, speed speeds[step] m/s.
inline ts::HydroFixture UniformFlow(std::vector<float> speeds, int jCount = 6, int kCount = 5) {
  ts::HydroFixture hydro;
  hydro.grid.jCount = jCount;
  hydro.grid.kCount = kCount;
  hydro.grid.dx = 10.0f;
  hydro.grid.dy = 10.0f;
  hydro.time.stepCount = static_cast<int32_t>(speeds.size());
  hydro.time.timeStep = 3600.0;
  hydro.h = [](int, int, int) { return 2.0f; };
  hydro.p = [speeds](int step, int, int) { return 2.0f * speeds[static_cast<size_t>(step)]; };
  hydro.q = [](int, int, int) { return 0.0f; };
  hydro.bathymetry = [](int, int, int) { return -2.0f; };
  return hydro;
}

inline SpecText ChezySpec() {
  SpecText text = PureCurrentSpec();
  text.Set("Bed_Resistance", "Bed_Resistance_Descr = 1")
      .Set("Bed_Resistance", "Constant_Chezy = 50.0")
      .Set("Output_Specification", "File_Name = |result.nc|")
      .Set("Morphological_Parameters", "Write_Z_new = 1")
      .Set("Morphological_Parameters", "Morph_Scheme = 0")
      .Set("Morphological_Parameters", "Incl_Filter = 0");
  return text;
}

struct ResultFile {
  std::vector<float> bed, ps, qs, dzdt, znew;
  int32_t items = 0;
  double timeStep = 0.0;
};

inline ResultFile ReadResult(const std::string& path) {
  gridfile::GridFile record;
  EXPECT_TRUE(gridfile::OpenGridFile(path, record));
  ResultFile r;
  r.items = record.dynamicItemCount;
  r.timeStep = record.timeStep;
  size_t size =
      static_cast<size_t>(record.axes[0].count) * static_cast<size_t>(record.axes[1].count);
  for (auto* v : {&r.bed, &r.ps, &r.qs, &r.dzdt, &r.znew}) v->resize(size);
  gridfile::ReadStaticItem(record, r.bed);
  for (int32_t i = 0; i < r.items; ++i)
    gridfile::ReadItemTimeStep(record, *std::vector<std::vector<float>*>{
                                           &r.ps, &r.qs, &r.dzdt, &r.znew}[static_cast<size_t>(i)]);
  gridfile::CloseGridFile(record);
  return r;
}

// Runs the loop in this process on a parameter file written from text; the fields stay for
// inspection.
class TimeLoop : public ::testing::Test {
 protected:
  const setup::RunSpec& Run(const SpecText& text) {
    ScopedEnvironment env({{"KORVA_PROGRESS", "NONE"}, {"BUILDMODE", "NIGHT"}});
    result_ = ReadSpec(dir, text);
    EXPECT_FALSE(result_.stop) << result_.stop.value_or("");
    core::ProgressStart(dir / "run.spc");
    core::OpenRunLog(dir / "loop.log");
    AllocateRunFields(result_.spec, fields);
    SimulationTimeLoop(result_.spec, fields);
    core::CloseRunLog();
    return result_.spec;
  }
  ScratchDir dir;
  RunFields fields;
  vavaz::testing::SpecResult result_;
};

// Lines of `lines` that begin with prefix.
inline int CountLinesStartingWith(const std::vector<std::string>& lines,
                                  const std::string& prefix) {
  int count = 0;
  for (const auto& line : lines) count += line.rfind(prefix, 0) == 0;
  return count;
}

// Waits for the file at `path` (a run log) to hold `count` lines that begin with prefix; false
// after ten minutes (sanitizer builds run slowly).
inline bool WaitForLogLines(const std::string& path, const std::string& prefix, int count) {
  for (int i = 0; i < 120000; ++i) {
    if (CountLinesStartingWith(vavaz::testing::Lines(vavaz::testing::ReadText(path)), prefix) >=
        count)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace vavaz::run::harness
