// Small beds for the morphology tests: run settings filled by hand and the fields of one
// bed update, over a grid of a few by a few points whose subarea is the whole grid unless a test
// narrows it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "core/error_stop.h"
#include "core/run_log.h"
#include "morphology/bed_grid.h"
#include "support/test_helpers.h"

namespace vavaz::morphology::testing {

constexpr float kHdry = 0.01f;   // m
constexpr float kLand = 100.0f;  // m, bed level from which a point is land

using Values = std::function<float(int32_t j, int32_t k)>;

// A grid index as a float, for the formulas of test fields.
inline float F(int32_t i) { return static_cast<float>(i); }

inline setup::RunSpec SmallSpec(int32_t jCount, int32_t kCount, float dx = 10.0f,
                                float dy = 10.0f) {
  setup::RunSpec spec;
  spec.hydro.grid.jCount = jCount;
  spec.hydro.grid.kCount = kCount;
  spec.hydro.grid.dx = dx;
  spec.hydro.grid.dy = dy;
  spec.hydro.depthThreshold = kHdry;
  spec.hydro.customValue4 = kLand;
  spec.J_first = 0;
  spec.J_last = jCount - 1;
  spec.K_first = 0;
  spec.K_last = kCount - 1;
  spec.sediment.Porosity = 0.4f;
  spec.morph.Morph_Scheme = 0;
  spec.morph.Incl_Filter = 0;
  spec.morph.Incl_slope = 0;
  spec.morph.LateralBC = 2;
  spec.morph.Write_Z_new = 0;
  spec.morph.dzh_max = 1.0f;
  spec.morph.dzh_hmin = 2.0f * kHdry;
  spec.morph.User_Dt_Morph = 1e6f;
  return spec;
}

inline core::IndexRange WholeGrid(const setup::RunSpec& spec) {
  return {0, spec.hydro.grid.jCount - 1, 0, spec.hydro.grid.kCount - 1};
}

inline GridField<float> Field(const core::IndexRange& range, const Values& values) {
  GridField<float> field(range);
  ForEachPoint(range, [&](int32_t j, int32_t k) { field(j, k) = values(j, k); });
  return field;
}

// The inputs and outputs of one bed update: D, H, d50 over the whole grid, the rest over the
// subarea. Defaults: a flat wet bed at −5 m under 5 m of water, fine sand, no transport.
struct Bed {
  explicit Bed(const setup::RunSpec& runSpec)
      : spec(runSpec),
        D(WholeGrid(spec), -5.0f),
        H(WholeGrid(spec), 5.0f),
        d50(WholeGrid(spec), 2e-4f),
        qx(Subarea(spec)),
        qy(Subarea(spec)),
        Ax(Subarea(spec)),
        Ay(Subarea(spec)),
        dzdt(Subarea(spec)),
        Znew(Subarea(spec)) {}

  setup::RunSpec spec;
  GridField<float> D, H, d50, qx, qy, Ax, Ay, dzdt, Znew;
};

using vavaz::testing::CaughtStop;

// Collects what is written to the run log while it lives.
class LogCapture {
 public:
  LogCapture() {
    static int count = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("vavaz-morph-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".log");
    core::OpenRunLog(path_.string());
  }
  ~LogCapture() {
    core::CloseRunLog();
    std::filesystem::remove(path_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const {
    std::ifstream in(path_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vavaz::morphology::testing
