/*
 * Validates the run inputs against the hydrodynamic grid and period, and derives the settings the
 * run reads later. The map checks share one path: OpenChecked opens and logs a file, then CheckMap
 * tests its dimension, item count, spacing and point count in that order. ClockOf reads the time
 * axis of the wave and resistance files, and CheckWaveFile and CheckResistance store the result in
 * the spec. CheckTimes must run after those two and after the hydrodynamic inspection, because it
 * tests the stored clocks against the sediment period it derives. With waves, AllowedArea uses the
 * ratios and area that CheckWaveFile sets, and each failed test ends the run through
 * core::ErrorStop with its own message.
 */
#include "setup/checks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/error_stop.h"
#include "core/text.h"
#include "gridfile/data_file_summary.h"
#include "gridfile/input_file.h"

namespace vavaz::setup {

using gridfile::GridFile;

namespace {

// Largest difference, in metres, between a map spacing and the hydrodynamic spacing that still
// counts as equal in SpacingsFit.
constexpr double kSpacingTolerance = 0.0001;  // m

// What a map file must be and the messages that say it is not.
struct MapRules {
  const char* openError;  // followed by the file name
  const char* dimensionError;
  int32_t items;  // required item count, 0: not tested
  const char* itemsError;
  const char* spacingError;
  const char* kind;  // for the size message
};

// Each file checked here is written to the log as soon as it opens, before any test can stop the
// run. The open error message is passed on to OpenInputFile.
void OpenChecked(const std::string& name, GridFile& record, const char* openError,
                 gridfile::Delivery delivery = gridfile::kAsStored) {
  gridfile::OpenInputFile(name, record, openError, delivery);
  gridfile::WriteDataFileSummary(record);
}

bool SpacingsFit(const GridFile& record, const RunSpec& spec) {
  return std::fabs(record.axes[0].spacing - spec.hydro.grid.dx) <= kSpacingTolerance &&
         std::fabs(record.axes[1].spacing - spec.hydro.grid.dy) <= kSpacingTolerance;
}

// A map is read point by point onto the hydrodynamic grid: another size would leave points unset
// or run past the map's end.
void CheckMapSize(const GridFile& record, const RunSpec& spec, const std::string& name,
                  const char* kind) {
  int32_t nj = record.axes[0].count, nk = record.axes[1].count;
  // Both counts must match exactly. For example, a 120 x 80 map on a 120 x 81 grid stops the run,
  // and the message gives both sizes.
  if (nj != spec.hydro.grid.jCount || nk != spec.hydro.grid.kCount)
    core::ErrorStop("ERR: " + std::string(kind) + " map " + name + " has " + std::to_string(nj) +
                    " x " + std::to_string(nk) + " points, the hydrodynamic grid " +
                    std::to_string(spec.hydro.grid.jCount) + " x " +
                    std::to_string(spec.hydro.grid.kCount));
}

// Runs the shared map tests in a fixed order: open and log, two dimensions, item count, spacing,
// then point count. The record stays open, so the caller can read its clock and must close it.
void CheckMap(const std::string& name, const RunSpec& spec, const MapRules& rules, GridFile& record,
              gridfile::Delivery delivery = gridfile::kAsStored) {
  OpenChecked(name, record, rules.openError, delivery);
  if (gridfile::GetDimension(record) != 2) core::ErrorStop(rules.dimensionError);
  // A zero item count in the rules skips this test. The resistance map uses this, and its
  // itemsError is empty.
  if (rules.items > 0 && gridfile::GetDynamicItemCount(record) != rules.items)
    core::ErrorStop(rules.itemsError);
  if (!SpacingsFit(record, spec)) core::ErrorStop(rules.spacingError);
  CheckMapSize(record, spec, name, rules.kind);
}

// Only an equidistant calendar axis is accepted, so the clock is a start date, a fixed step and a
// step count.
FileClock ClockOf(const GridFile& record, const char* notImplemented) {
  if (gridfile::GetTimeAxisType(record) != gridfile::kEquidistantCalendar)
    core::ErrorStop(notImplemented);
  gridfile::TimeAxisInfo axis = gridfile::GetTimeAxis(record);
  FileClock clock;
  clock.timeStep = axis.timeStep;
  clock.stepCount = axis.stepCount;
  int status = 0;
  clock.startTime = core::ParseDate(axis.startDateTime, status);
  return clock;
}

// A file of several steps must cover the sediment computation period.
void CheckCoverage(const RunSpec& spec, const FileClock& clock, const char* startError,
                   const char* stepError, const char* endError) {
  // A file with zero or one step is not tested for coverage.
  if (clock.stepCount < 2) return;
  if (SecondsBetween(spec.sedimentStartTime, clock.startTime) < 0.0) core::ErrorStop(startError);
  // The zero-step test comes before the last time is derived from the step.
  if (clock.timeStep == 0.0) core::ErrorStop(stepError);
  // The last time of the file is start + (stepCount - 1) * timeStep. For example, 25 steps of 3600
  // s end 86400 s after the start.
  core::Date last = core::AddSeconds(clock.startTime, (clock.stepCount - 1) * clock.timeStep);
  if (SecondsBetween(spec.sedimentEndTime, last) > 0.0) core::ErrorStop(endError);
}

// Inclusive at both ends.
bool Within(float value, float low, float high) { return value >= low && value <= high; }

}  // namespace

// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t Nearest(double x) { return static_cast<int32_t>(std::lround(x)); }

// Fills in the wave settings of the spec: item use, height and period types, grid ratios, covered
// area and clock. Directions are delivered in degrees.
void CheckWaveFile(RunSpec& spec) {
  const auto& in = spec.waveInput;
  GridFile record;
  OpenChecked(in.File_Name, record,
              "Error opening WAVE input file :", gridfile::kWaveDirectionsInDegrees);
  if (gridfile::GetDimension(record) != 2) core::ErrorStop("ERR: invalid dimension for WAVE file");
  int32_t items = gridfile::GetDynamicItemCount(record);
  if (items < 2) core::ErrorStop("ERR: expects at least 2 items (H and MWD) in file");
  if (in.Item_No_for_Height == in.Item_No_for_Period ||
      in.Item_No_for_Height == in.Item_No_for_Direction ||
      in.Item_No_for_Period == in.Item_No_for_Direction)
    core::ErrorStop("ERR: Select different item numbers");
  if (in.Item_No_for_Height < 1 || in.Item_No_for_Height > items)
    core::ErrorStop("ERR: Incorrect item number, Wave Height");
  // Unlike the height and direction items, a period item of 0 is accepted. It means no period item
  // is read, as wavePeriodFromFile shows below.
  if (in.Item_No_for_Period < 0 || in.Item_No_for_Period > items)
    core::ErrorStop("ERR: Incorrect item number, Wave Period");
  if (in.Item_No_for_Direction < 1 || in.Item_No_for_Direction > items)
    core::ErrorStop("ERR: Incorrect item number, Wave Direction");
  // Type 0 selects significant heights and type 1 RMS heights. Only the flag of the chosen type is
  // written here.
  if (in.Type_of_Wave_Height == 0)
    spec.waveHeightSignificant = true;
  else if (in.Type_of_Wave_Height == 1)
    spec.waveHeightRms = true;
  else
    core::ErrorStop("ERR: Invalid Wave Height type");
  if (in.Type_of_Wave_Period == 0)
    spec.wavePeriodMean = true;
  else if (in.Type_of_Wave_Period == 1)
    spec.wavePeriodMean = false;
  else
    core::ErrorStop("ERR: Invalid Wave Period type");
  // With Item_No_for_Period = 0, no period item is read and 2 items suffice. Any period item needs
  // at least 3 items in the file.
  spec.wavePeriodFromFile = in.Item_No_for_Period >= 1;
  spec.waveItemsNeeded = spec.wavePeriodFromFile ? 3 : 2;
  if (spec.waveItemsNeeded > items) core::ErrorStop("ERR: Insufficient no. of items");

  double originX = 0.0, originY = 0.0, orientation = 0.0;
  std::string projection = gridfile::GetProjection(record, originX, originY, orientation);
  // Orientations are compared only when the wave file names a projection, that is, a non-blank
  // string. An undefined hydrodynamic orientation counts as 0.
  if (projection.find_first_not_of(' ') != std::string::npos) {
    double hydroOrientation = spec.hydro.grid.orientation;
    if (hydroOrientation == gridfile::kUndefinedDouble) hydroOrientation = 0.0;
    double difference = std::fabs(orientation - hydroOrientation);
    // The tolerance is 0.001 degrees, and a full turn counts as equal. For example, 359.9995
    // against 0 differs by 359.9995, which lies within 0.001 of 360 and passes.
    if (difference > 0.001 && std::fabs(difference - 360.0) > 0.001)
      core::ErrorStop("ERR: HD and wave grids have different orientations");
  }

  const auto& jAxis = record.axes[0];
  const auto& kAxis = record.axes[1];
  // The ratios of hydrodynamic to wave spacing are rounded. For example, dx = 100 m over a 25 m
  // wave spacing gives 4, and a 40 m spacing gives 2.5, rounded to 3.
  spec.waveRatioJ = Nearest(spec.hydro.grid.dx / jAxis.spacing);
  spec.waveRatioK = Nearest(spec.hydro.grid.dy / kAxis.spacing);
  // The wave grid refines the hydrodynamic grid by whole ratios; a coarser one has no point for
  // most hydrodynamic points.
  if (spec.waveRatioJ < 1 || spec.waveRatioK < 1)
    core::ErrorStop("ERR: The wave grid (dx = " + core::FormatNumber(jAxis.spacing, 10) +
                    " m, dy = " + core::FormatNumber(kAxis.spacing, 10) +
                    " m) is coarser than the hydrodynamic grid (dx = " +
                    core::FormatNumber(spec.hydro.grid.dx, 10) +
                    " m, dy = " + core::FormatNumber(spec.hydro.grid.dy, 10) +
                    " m); it must be as fine or finer");
  // The wave area, in wave-grid indices, starts at the ratio times the origin index and spans the
  // wave axis count. For example, ratio 4, J_Origo 10 and 200 points give 40 to 239.
  spec.waveAreaJFirst = spec.waveRatioJ * in.J_Origo;
  spec.waveAreaJLast = spec.waveAreaJFirst + jAxis.count - 1;
  spec.waveAreaKFirst = spec.waveRatioK * in.K_Origo;
  spec.waveAreaKLast = spec.waveAreaKFirst + kAxis.count - 1;
  spec.waveItemCount = items;
  spec.waveClock = ClockOf(record, "Eq. Time Axis not implemented yet (2)");
  gridfile::CloseGridFile(record);
}

void CheckGammas(const RunSpec& spec) {
  if (!Within(spec.waveBreaking.Gamma1, 0.5f, 2.0f))
    core::ErrorStop("ERR: invalid gamma1, limits=(0.5 -> 2.0)");
  if (!Within(spec.waveBreaking.Gamma2, 0.3f, 2.0f))
    core::ErrorStop("ERR: invalid gamma2, limits=(0.3 -> 2.0)");
}

void CheckTableGammas(const RunSpec& spec) {
  if (std::fabs(spec.tableHeader.gamma1 - spec.waveBreaking.Gamma1) > 0.0005f)
    core::ErrorStop("ERR: gamma1 .ne. gamma1 in ST-table ");
  if (std::fabs(spec.tableHeader.gamma2 - spec.waveBreaking.Gamma2) > 0.0005f)
    core::ErrorStop("ERR: gamma2 .ne. gamma2 in ST-table ");
}

// Only theory 1 has further inputs; theory 0 returns once the theory number has passed.
void CheckWavesAndCurrentCase(RunSpec& spec) {
  const auto& wc = spec.wavesCurrent;
  if (wc.Transport_Theory != 0 && wc.Transport_Theory != 1)
    core::ErrorStop("ERR: invalid transport method selected ");
  if (wc.Transport_Theory != 1) return;
  if (!Within(spec.Water_Temperature, 0.0f, 50.0f))
    core::ErrorStop("ERR: Water Temperature out of range <0..50> ");
  if (!Within(spec.Sediment_Density, 1.65f, 3.65f))
    core::ErrorStop("ERR: Density of Sediment out of range <1.650..3.650> ");
  // Type 1 takes B from a map with exactly one item. Type 0 uses the constant B, which must lie
  // between 1 and 5.
  if (wc.Type_of_Bed_Transp_Coeff_B == 1) {
    spec.bCoefficientFromMap = true;
    GridFile record;
    CheckMap(wc.Bed_Transp_Coeff_Map, spec,
             {"Error opening BED TRANSP. COEFF. MAP  :",
              "ERR: invalid dimension for BED TRANSP. COEFF. map", 1,
              "ERR: Expects one variable in BED TRANSP. COEFF, map",
              "ERR: Incompatible TRANSP. COEFF. and HYDROD. grids(2)", "BED TRANSP. COEFF."},
             record);
    gridfile::CloseGridFile(record);
  } else if (wc.Type_of_Bed_Transp_Coeff_B == 0) {
    if (!Within(wc.Bed_Transp_Coeff_B, 1.0f, 5.0f))
      core::ErrorStop("ERR: Bed-Load Transport Coeff. B out of range <1.0..5.0>");
  } else {
    core::ErrorStop("ERR: Invalid Bed Transp. Coeff. type");
  }
}

void CheckPureCurrentCase(RunSpec& spec) {
  const auto& pc = spec.pureCurrentCase;
  // Theories 0 to 4 are accepted, one for each name listed in the input summary.
  if (pc.Transport_Theory < 0 || pc.Transport_Theory > 4)
    core::ErrorStop("ERR: invalid transport theory selected ");
  if (pc.Include_Bed_Slope_Effect == 0)
    spec.bedSlopeEffect = false;
  else if (pc.Include_Bed_Slope_Effect == 1)
    spec.bedSlopeEffect = true;
  else
    core::ErrorStop("ERR: Invalid Value for Inclusion of Bed-Slope Effects");
}

// Format 1 reads the resistance from a map with any item count and keeps its clock, so CheckTimes
// can test its coverage.
void CheckResistance(RunSpec& spec) {
  int32_t format = spec.resistance.Bed_Resistance_Format;
  if (format != 0 && format != 1) core::ErrorStop("ERR: Invalid Bed Resistance type");
  spec.resistanceFromMap = format == 1;
  if (!spec.resistanceFromMap) return;
  GridFile record;
  CheckMap(spec.resistance.Resistance_Map, spec,
           {"Error opening RESISTANCE MAP file :", "ERR: invalid dimension for RESISTANCE map", 0,
            "", "ERR: Incompatible RESISTANCE and HYDRODYNAMIC grids(2)", "RESISTANCE"},
           record);
  spec.resistanceClock = ClockOf(record, "Eq. Time Axis not implemented yet (3)");
  gridfile::CloseGridFile(record);
}

void CheckFixedBed(const RunSpec& spec) {
  const std::string& name = spec.fixedBed.Name_of_Fixed_Bed_Map;
  GridFile record;
  OpenChecked(name, record, "Error opening FIXED BED LEVEL MAP file :");
  if (gridfile::GetDimension(record) != 2) core::ErrorStop("ERR: FIXED BED LEVEL map must be 2D");
  if (gridfile::GetDynamicItemCount(record) != 1)
    core::ErrorStop("ERR: Expects one variable in FIXED BED LEVEL map");
  const auto& jAxis = record.axes[0];
  const auto& kAxis = record.axes[1];
  // Gives each axis origin in grid cells, rounded. For example, an origin of 500 m at 50 m spacing
  // gives 10.
  int32_t oj = Nearest(jAxis.origin / jAxis.spacing);
  int32_t ok = Nearest(kAxis.origin / kAxis.spacing);
  // An offset axis passes here only when its count already equals the grid's. The final
  // CheckMapSize call then requires equal counts in every case.
  if (!((oj == 0 || jAxis.count == spec.hydro.grid.jCount) &&
        (ok == 0 || kAxis.count == spec.hydro.grid.kCount)))
    core::ErrorStop("ERR: Incompatible FIXED BED and HYDRODYNAMIC grids(1)");
  if (!SpacingsFit(record, spec))
    core::ErrorStop("ERR: Incompatible FIXED BED and HYDRODYNAMIC grids(2)");
  if (gridfile::GetTimeAxisType(record) == gridfile::kEquidistantTime)
    core::ErrorStop("Eq. Time Axis not implemented yet (3)");
  if (gridfile::GetTimeAxis(record).stepCount > 1)
    core::ErrorStop("ERR: expects one time step in FIXED BED LEVEL MAP");
  CheckMapSize(record, spec, name, "FIXED BED LEVEL");
  gridfile::CloseGridFile(record);
}

// Format 1 reads two items from a sediment map, with grain diameters delivered in millimetres.
void CheckSediment(RunSpec& spec) {
  int32_t format = spec.sediment.Sediment_Size_Format;
  if (format != 0 && format != 1) core::ErrorStop("ERR: Invalid sediment type");
  spec.sedimentFromMap = format == 1;
  if (spec.sedimentFromMap) {
    GridFile record;
    CheckMap(spec.sediment.Sediment_Map, spec,
             {"Error opening SEDIMENT input file :", "ERR: invalid dimension for SEDIMENT map", 2,
              "ERR: Expects two variables in sediment file",
              "ERR: Incompatible SEDIMENT and HYDRODYNAMIC grids(2)", "SEDIMENT"},
             record, gridfile::kGrainDiametersInMillimetres);
    gridfile::CloseGridFile(record);
  }
  // These ranges apply to pure current and to theory 1. For theory 1 they are narrower than those
  // in CheckWavesAndCurrentCase, so a temperature of 3 passes there but stops here.
  if (spec.pureCurrent || spec.wavesCurrent.Transport_Theory == 1) {
    if (!Within(spec.Sediment_Density, 1.1f, 3.0f))
      core::ErrorStop("ERR: Relative density out of range <1.10..3>");
    if (!Within(spec.Water_Temperature, 5.0f, 50.0f))
      core::ErrorStop("ERR: Water temperature out of range <5..50>");
  }
  if (spec.pureCurrent && !Within(spec.pureCurrentCase.Critical_Shields_Parameter, 0.045f, 0.06f))
    core::ErrorStop("ERR: Theta crit. out of range <0.045..0.060>");
}

// Without waves, the whole grid is allowed. With waves, the wave area is divided back by the
// ratios, rounded and clipped to the grid. For example, wave J 40 to 239 at ratio 4 gives 10 to 60
// (59.75 rounded), then clipped to jCount - 1.
Area AllowedArea(const RunSpec& spec) {
  const auto& grid = spec.hydro.grid;
  if (spec.pureCurrent) return {0, grid.jCount - 1, 0, grid.kCount - 1};
  return {
      std::max(Nearest(static_cast<double>(spec.waveAreaJFirst) / spec.waveRatioJ), 0),
      std::min(Nearest(static_cast<double>(spec.waveAreaJLast) / spec.waveRatioJ), grid.jCount - 1),
      std::max(Nearest(static_cast<double>(spec.waveAreaKFirst) / spec.waveRatioK), 0),
      std::min(Nearest(static_cast<double>(spec.waveAreaKLast) / spec.waveRatioK),
               grid.kCount - 1)};
}

// First rejects an empty or inverted area, then any bound outside AllowedArea. With waves,
// CheckWaveFile must have run before this check.
void CheckArea(const RunSpec& spec) {
  if (spec.J_first > spec.J_last || spec.K_first > spec.K_last)
    core::ErrorStop("ERR: Empty subarea: J_first = " + std::to_string(spec.J_first) +
                    ", J_last = " + std::to_string(spec.J_last) +
                    ", K_first = " + std::to_string(spec.K_first) +
                    ", K_last = " + std::to_string(spec.K_last) + "; expected first <= last");
  Area allowed = AllowedArea(spec);
  if (spec.J_first < allowed.jFirst || spec.K_first < allowed.kFirst ||
      spec.J_last > allowed.jLast || spec.K_last > allowed.kLast)
    core::ErrorStop("ERR: invalid area");
}

// Derives the sediment steps and period from sets s to e of the hydrodynamic file, taken every n
// sets. For example, s = 10, e = 70 and n = 6 give 60 / 6 + 1 = 11 steps of 6 dt.
void CheckTimes(RunSpec& spec) {
  int32_t s = spec.Start_Time_of_Sediment_Calc;
  int32_t e = spec.End_Time_of_Sediment_Calc;
  int32_t& n = spec.HD_Time_Steps_per_Sediment_Calc;
  const int32_t first = 0, last = spec.hydro.stepCount - 1;
  const float dt = spec.hydro.dt;
  if (e < s) core::ErrorStop("ERR: Start time of sediment calcs. > End time ");
  // Every set read must be in the file, also when a single set is computed.
  if (s < first) core::ErrorStop("ERR: sed. start time < hd start time");
  if (e > last) core::ErrorStop("ERR: sed. end time > hd end time");
  // A stride beyond the window would compute its first set only and stamp the time series with a
  // step of stride sets.
  if (n < 0 || (e > s && n > e - s))
    core::ErrorStop("ERR: HD_Time_Steps_per_Sediment_Calc = " + std::to_string(n) +
                    ", expected 1 to " + std::to_string(std::max(e - s, 1)) +
                    " (sets from Start to End of the sediment calculation)");
  if (e == s && n >= 2) core::ErrorStop("ERR: set hd timesteps per sed. calc. to ZERO or ONE");
  if (e > s && n == 0) core::ErrorStop("ERR: set hd timesteps per sed. calc. to NON ZERO VALUE ");
  // A single set, or n = 0, gives one step of one hydrodynamic dt, and n is rewritten to 1 in the
  // spec.
  if (e == s || n == 0) {
    spec.sedimentStepCount = 1;
    spec.sedimentTimeStep = dt;
    n = 1;
  } else {
    if (s < first) core::ErrorStop("ERR: sed. start time < hd start time");
    if (e > last) core::ErrorStop("ERR: sed. end time > hd end time");
    // Integer division drops any remainder. For example, s = 0, e = 10 and n = 3 give 4 steps, at
    // sets 0, 3, 6 and 9.
    spec.sedimentStepCount = (e - s) / n + 1;
    spec.sedimentTimeStep = static_cast<float>(n) * dt;
  }
  // The start is the hydrodynamic start plus s steps of dt. The end adds (e - s) steps of dt,
  // whatever n is.
  spec.sedimentStartTime =
      core::AddSeconds(spec.hydro.startTime, (s - first) * static_cast<double>(dt));
  spec.sedimentEndTime =
      core::AddSeconds(spec.sedimentStartTime, (e - s) * static_cast<double>(dt));
  // The coverage tests use the times just set, so they must come after them.
  if (spec.withWaves)
    CheckCoverage(spec, spec.waveClock, "ERR: t.s. in wave file does not cover sim. period",
                  "ERR: Time step in wave file = 0.0",
                  "ERR: t.s. in wave file does not cover sim period (1)");
  if (spec.resistanceFromMap)
    CheckCoverage(spec, spec.resistanceClock, "ERR: t.s. in resi file does not cover sim. period",
                  "ERR: Time step in resi file = 0",
                  "ERR: t.s. in resi file does not cover sim period(1)");
}

void CheckInternalBoundaries(RunSpec& spec) {
  auto& o = spec.options;
  for (int32_t i = 0; i < o.No_of_intern_bnd; ++i) {
    // Equal k ends mark a boundary along J; otherwise equal j ends mark one along K. The k test
    // comes first, so a single-point boundary counts as along J.
    if (o.kf_bnd[i] == o.kl_bnd[i])
      spec.boundaryAlongJ[i] = true;
    else if (o.jf_bnd[i] == o.jl_bnd[i])
      spec.boundaryAlongK[i] = true;
    else
      core::ErrorStop("ERR: Oblique internal boundary not yet implemented");
    // The land position must be -1, 0 or 1.
    if (o.land_position[i] < -1 || o.land_position[i] > 1)
      core::ErrorStop("ERR: wrong indication of position of internal boundary");
    const auto& grid = spec.hydro.grid;
    auto index = static_cast<size_t>(i);
    if (o.jf_bnd[index] < 0 || o.jl_bnd[index] >= grid.jCount ||
        o.jf_bnd[index] > o.jl_bnd[index] || o.kf_bnd[index] < 0 ||
        o.kl_bnd[index] >= grid.kCount || o.kf_bnd[index] > o.kl_bnd[index])
      core::ErrorStop("ERR: Internal boundary " + std::to_string(i + 1) + " (j " +
                      std::to_string(o.jf_bnd[index]) + " to " + std::to_string(o.jl_bnd[index]) +
                      ", k " + std::to_string(o.kf_bnd[index]) + " to " +
                      std::to_string(o.kl_bnd[index]) + ") is not inside the grid of " +
                      std::to_string(grid.jCount) + " x " + std::to_string(grid.kCount) +
                      " points");
  }
}

// Checks the wave transmission box. The coefficient must lie in 0 to 1 inclusive, and the j and k
// ends must be ordered and inside the grid. The reference column must lie inside the computation
// area, at or before j_start_w.
void CheckWaveBox(const RunSpec& spec) {
  const auto& o = spec.options;
  const auto& grid = spec.hydro.grid;
  if (!Within(o.Wave_transmission_coeff, 0.0f, 1.0f))
    core::ErrorStop("ERR: wave transm. factor must be > 0 and < 1");
  if (o.j_end_w < o.j_start_w) core::ErrorStop("ERR: wrong selection of j-coordinates (1)");
  if (o.k_end_w < o.k_start_w) core::ErrorStop("ERR: wrong selection of k-coordinates (1)");
  auto inJ = [&](int32_t j) { return j >= 0 && j < grid.jCount; };
  auto inK = [&](int32_t k) { return k >= 0 && k < grid.kCount; };
  if (!inJ(o.j_start_w)) core::ErrorStop("ERR: selected j-coordinate out of grid (1)");
  if (!inJ(o.j_end_w)) core::ErrorStop("ERR: selected j-coordinate out of grid (2)");
  if (!inK(o.k_start_w)) core::ErrorStop("ERR: selected k-coordinate out of grid (1)");
  if (!inK(o.k_end_w)) core::ErrorStop("ERR: selected k-coordinate out of grid (3)");
  if (o.j_reference_column < spec.J_first || o.j_reference_column > spec.J_last)
    core::ErrorStop("ERR: selected reference column out of grid");
  if (o.j_reference_column > o.j_start_w)
    core::ErrorStop("ERR: selected reference column misplaced");
}

}  // namespace vavaz::setup
