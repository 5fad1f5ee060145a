/*
 * Fills per-point fields for sediment, resistance, the B coefficient and the fixed bed level,
 * either from a map file read through the row window or from a constant in the run spec. Each file
 * read opens, reads, checks against bounds and closes within one call. The sediment map holds d50
 * in millimetres and Sg as its first two items. A resistance map with several steps supplies the
 * step current at the sediment model's time.
 */
#include "forcing/static_maps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/error_stop.h"
#include "forcing/value_checks.h"
#include "gridfile/input_file.h"
#include "setup/checks.h"

namespace vavaz::forcing {

using gridfile::GridFile;

namespace {

constexpr float kNoSediment = -99.0f;  // d50 at or below this marks a point without sediment

// Reads the first dynamic item of a one-step map and closes it.
void ReadFirstItem(const std::string& name, const char* openError, const char* readError,
                   std::span<float> values, const ValueBounds& bounds, gridfile::RowWindow rows) {
  GridFile record;
  gridfile::OpenInputFile(name, record, openError, {}, rows);
  int32_t status = 0;
  // Only the first time step is read, and it is checked as step 0.
  if (!gridfile::ReadItemTimeStep(record, values, &status)) core::ErrorStop(readError);
  CheckValues(record, values, "1", 0, bounds);
  gridfile::CloseGridFile(record);
}

}  // namespace

void ReadSedimentMaps(const setup::RunSpec& spec, std::span<float> d50, std::span<float> sg,
                      gridfile::RowWindow rows) {
  if (spec.sedimentFromMap) {
    GridFile record;
    gridfile::OpenInputFile(
        spec.sediment.Sediment_Map, record,
        "Error opening SEDIMENT input file :", gridfile::kGrainDiametersInMillimetres, rows);
    int32_t status = 0;
    if (!gridfile::ReadItemTimeStep(record, d50, &status))
      core::ErrorStop("ERR: Reading Sediment data (1)");
    if (!gridfile::ReadItemTimeStep(record, sg, &status))
      core::ErrorStop("ERR: Reading Sediment data (2)");
    // A grain size at or below kNoSediment marks a point without sediment.
    const ValueBounds grainSize{setup::kMinGrainSize, setup::kMaxGrainSize, setup::kGrainSizeRange,
                                std::numeric_limits<double>::infinity(), kNoSediment};
    // Points at or below kNoSediment count as markers rather than out-of-range values.
    CheckValues(record, d50, "1 (d50)", 0, grainSize);
    // Sg is checked one point at a time, only where d50 holds sediment and is not the file's
    // delete value. Passing i lets a bad value be named by its point.
    for (size_t i = 0; i < sg.size() && i < d50.size(); ++i)
      if (d50[i] > kNoSediment && d50[i] != record.deleteValue)
        CheckValues(record, sg.subspan(i, 1), "2 (Sg)", 0,
                    {1.0, setup::kMaxSortingSg, setup::kSortingRange}, i);
    gridfile::CloseGridFile(record);
    // The conversion runs after the checks, so the grain-size bounds apply in millimetres. Marker
    // points keep their marker.
    for (float& d : d50)
      if (d > kNoSediment) d *= 0.001f;  // mm to m
    return;
  }
  float d = spec.sediment.Sediment_Size_d50;
  // A constant at or below the marker (or NaN) leaves both fields as the caller gave them.
  if (!(d > kNoSediment)) return;
  std::fill(d50.begin(), d50.end(), 0.001f * d);
  // Sg is taken as given, with no conversion.
  std::fill(sg.begin(), sg.end(), spec.sediment.Geometric_Deviation_Sg);
}

void ReadResistance(const setup::RunSpec& spec, int32_t step, std::span<float> values,
                    gridfile::RowWindow rows) {
  if (!spec.resistanceFromMap) {
    std::fill(values.begin(), values.end(), spec.resistance.constant);
    return;
  }
  const char* openError = "Error opening RESISTANCE MAP file :";
  GridFile record;
  gridfile::OpenInputFile(spec.resistance.Resistance_Map, record, openError, {}, rows);
  int32_t status = 0;
  const setup::FileClock& clock = spec.resistanceClock;
  // A single-step map serves every step, so no items are skipped.
  if (clock.stepCount > 1) {
    // t is seconds from the map's start. For step 130 with the sediment start at step 100, dt 30
    // and the sediment start 600 s after the map's start, t = 30 × 30 + 600 = 1500.
    double t = (step - spec.Start_Time_of_Sediment_Calc) * static_cast<double>(spec.hydro.dt) +
               core::SecondsBetween(spec.sedimentStartTime, clock.startTime);
    // Truncation picks the map step at or before t: 1500 s with a 600 s map step gives index 2, so
    // 2 steps of items are skipped.
    auto index = static_cast<int64_t>(std::trunc(t / clock.timeStep));
    for (int64_t i = 0; i < index * gridfile::GetDynamicItemCount(record); ++i)
      if (!gridfile::SkipItem(record, &status))
        core::ErrorStop("ERR: Skipping records in Resistance data");
  }
  if (!gridfile::ReadItemTimeStep(record, values, &status))
    core::ErrorStop("ERR: Reading Resistance Data ");
  // Resistance must be positive; the value check names the hydrodynamic step.
  CheckValues(record, values, "1 (resistance)", step, kPositiveBounds);
  gridfile::CloseGridFile(record);
}

void ReadBCoefficient(const setup::RunSpec& spec, std::span<float> values,
                      gridfile::RowWindow rows) {
  if (!spec.bCoefficientFromMap) {
    // Without a map, every point gets the spec's constant B coefficient.
    std::fill(values.begin(), values.end(), spec.wavesCurrent.Bed_Transp_Coeff_B);
    return;
  }
  ReadFirstItem(spec.wavesCurrent.Bed_Transp_Coeff_Map,
                "Error opening BED TRANSP. COEFF. MAP  :", "ERR: Reading B-coefficient data",
                values, kPositiveBounds, rows);
}

void ReadFixedBed(const setup::RunSpec& spec, std::span<float> values, gridfile::RowWindow rows) {
  if (!spec.fixedBed.Map_Used_for_Fixed_Bed) {
    // Without a map, every point gets the constant fixed level; a map is checked with the level
    // bounds.
    std::fill(values.begin(), values.end(), spec.fixedBed.Constant_Fixed_Level);
    return;
  }
  ReadFirstItem(spec.fixedBed.Name_of_Fixed_Bed_Map,
                "Error opening FIXED BED LEVEL MAP file :", "ERR: Reading Fixed Bed Level data (1)",
                values, kLevelBounds, rows);
}

}  // namespace vavaz::forcing
