// What the tests of runs split over threads and over processes share: the example case with waves
// in variants that reach every branch of the sweeps, and comparisons of the files and logs of two
// runs, bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../setup/spec_harness.h"
#include "gridfile/grid_file.h"
#include "support/process.h"
#include "support/test_helpers.h"

namespace vavaz::run {

using vavaz::testing::Lines;
using vavaz::testing::ReadText;
using vavaz::testing::ScratchDir;
using vavaz::testing::SpecText;
using vavaz::testing::WaveSpec;
using vavaz::testing::WriteText;

inline const std::string kEngine = VAVAZ_BINARY;
inline const std::string kExampleGenerator = VAVAZ_EXAMPLE_GENERATOR;
inline const std::string kTableTool = VAVAZ_TABLE_TOOL;

// The inlet with its swell, two sets of a tide on 80 × 60 points (94 m × 83 m), with every output
// file. The area is just large enough for every sweep to go to the threads.
inline SpecText ExampleWithWaves() {
  SpecText text = WaveSpec();
  text.Set("HD_Input_Data", "File_Name = |../generated/estuary_hd.nc|")
      .Set("Wave_Input_Data", "File_Name = |../generated/estuary_waves.nc|")
      .Set("Wave_Input_Data", "Type_of_Wave_Height = 0")
      .Set("Wave_Input_Data", "Type_of_Wave_Period = 1")
      .Set("Wave_Input_Data", "Interpolate = 1")
      .Set("Wave_Input_Data", "Item_No_for_Height = 1")
      .Set("Wave_Input_Data", "Item_No_for_Period = 2")
      .Set("Wave_Input_Data", "Item_No_for_Direction = 3")
      .Set("Wave_Input_Data", "J_Origo = 0")
      .Set("Wave_Input_Data", "K_Origo = 0")
      .Set("Wave_Breaking_Parameters", "Gamma2 = 0.8")
      .Set("Case_Waves_Plus_Current", "Sediment_Density = 2.65")
      .Set("Case_Waves_Plus_Current", "Water_Temperature = 10.0")
      .Set("Case_Waves_Plus_Current", "Type_of_Bed_Transp_Coeff_B = 0")
      .Set("Case_Waves_Plus_Current", "Bed_Transp_Coeff_B = 5.0")
      .Set("Sediment_Transport_Table", "File_Name = |../generated/estuary_table|")
      .Set("Bed_Resistance", "Bed_Resistance_Descr = 0")
      .Set("Bed_Resistance", "Bed_Resistance_Format = 0")
      .Set("Bed_Resistance", "Constant_Manning = 40.0")
      .Set("Sediment_Description", "Porosity = 0.4")
      .Set("Sediment_Description", "Sediment_Size_Format = 0")
      .Set("Sediment_Description", "Sediment_Size_d50 = 0.2")
      .Set("Sediment_Description", "Geometric_Deviation_Sg = 1.3")
      .Set("Subarea", "J_first = 2")
      .Set("Subarea", "J_last = 77")
      .Set("Subarea", "K_first = 2")
      .Set("Subarea", "K_last = 57")
      .Set("Miscellaneous_Options", "Start_Time_of_Sediment_Calc = 0")
      .Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = 1")
      .Set("Output_Specification", "File_Name = |result.nc|")
      .Set("Output_Specification", "Save_Timeseries = 1")
      .Set("Output_Specification", "File_Name_TS = |series.nc|")
      .Set("Morphological_Parameters", "Write_Z_new = 1")
      .Set("Morphological_Parameters", "User_Dt_Morph = 604800.0")
      .Set("Morphological_Parameters", "Morph_Scheme = 4")
      .Set("Morphological_Parameters", "Incl_Filter = 3")
      .Set("Morphological_Parameters", "Incl_slope = 1")
      .Set("Morphological_Parameters", "LateralBC = 2")
      .Set("Morphological_Parameters", "dzh_max = 0.2")
      .Set("Option_Parameters", "Cr_max = 0.5")
      .Set("Option_Parameters", "Use_lite_DUNA = 1")
      .Set("Option_Parameters", "liteDUNA_FileName = |lite.nc|")
      .Set("Option_Parameters", "lite_steps = 4")
      .Set("Option_Parameters", "lite_savefreq = 2");
  return text;
}

// The other branches of the bed update, the wave height correction (whose reference height the
// rows hand on to each other) and the fixed bed, on one set.
inline SpecText ExampleWithCorrectedWaves() {
  SpecText text = ExampleWithWaves();
  text.Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = 0")
      .Set("Morphological_Parameters", "Morph_Scheme = 1")
      .Set("Morphological_Parameters", "Incl_Filter = 2")
      .Set("Morphological_Parameters", "Incl_slope = 0")
      .Set("Morphological_Parameters", "LateralBC = 1")
      .Set("Option_Parameters", "Correct_wave_heights = 1")
      .Set("Option_Parameters", "Wave_transmission_coeff = 0.5")
      .Set("Option_Parameters", "j_reference_column = 4")
      .Set("Option_Parameters", "j_start_w = 4")
      .Set("Option_Parameters", "k_start_w = 3")
      .Set("Option_Parameters", "j_end_w = 60")
      .Set("Option_Parameters", "k_end_w = 50")
      .Set("Fixed_Bed", "Fixed_Bed_Exists = 1")
      .Set("Fixed_Bed", "Map_Used_for_Fixed_Bed = 0")
      .Set("Fixed_Bed", "Constant_Fixed_Level = -4.0");
  return text;
}

// The same with the transport from a sediment transport table (made by vavaz-table from the
// Bijker formula) instead, every coordinate limited to the table.
inline SpecText ExampleWithTable() {
  SpecText text = ExampleWithWaves();
  text.Set("Case_Waves_Plus_Current", "Transport_Theory = 0")
      .Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = 0");
  for (const char* axis : {"V", "HoD", "H", "T", "Sg", "d50", "dddx", "dddy", "gam"}) {
    text.Set("Option_Parameters", std::string("Limit_min_") + axis + " = 1");
    text.Set("Option_Parameters", std::string("Limit_max_") + axis + " = 1");
  }
  return text;
}

// Every value a grid data file stores: the static items, then the items of every time step.
inline std::vector<float> StoredValues(const std::string& path) {
  gridfile::GridFile record;
  EXPECT_TRUE(gridfile::OpenGridFile(path, record)) << path;
  if (record.mode == 0) return {};
  const size_t size =
      static_cast<size_t>(record.axes[0].count) * static_cast<size_t>(record.axes[1].count);
  std::vector<float> all, values(size);
  for (int32_t i = 0; i < record.staticItemCount; ++i) {
    EXPECT_TRUE(gridfile::ReadStaticItem(record, values)) << path;
    all.insert(all.end(), values.begin(), values.end());
  }
  for (int32_t t = 0; t < record.timeStepCount; ++t)
    for (int32_t i = 0; i < record.dynamicItemCount; ++i) {
      EXPECT_TRUE(gridfile::ReadItemTimeStep(record, values)) << path;
      all.insert(all.end(), values.begin(), values.end());
    }
  gridfile::CloseGridFile(record);
  return all;
}

// The run log's lines without the date and time it was made (its first two lines) and the
// run-time figures, which differ from run to run (the points per CPU second are there only when
// the run took a second or more).
inline std::vector<std::string> LogWithoutRunTimes(const std::string& path) {
  std::vector<std::string> lines = Lines(ReadText(path)), kept;
  for (size_t i = 2; i < lines.size(); ++i) {
    bool runTime = false;
    for (const char* label :
         {" System time", " Points/sec", " Wall-clock time", " Threads used", " Processes used"})
      runTime = runTime || lines[i].rfind(label, 0) == 0;
    if (!runTime) kept.push_back(lines[i]);
  }
  return kept;
}

// Names the first line that differs.
inline ::testing::AssertionResult SameLines(const std::vector<std::string>& a,
                                            const std::vector<std::string>& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i])
      return ::testing::AssertionFailure()
             << "line " << i + 1 << ": \"" << a[i] << "\" against \"" << b[i] << "\"";
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << a.size() << " lines against " << b.size();
  return ::testing::AssertionSuccess();
}

// Counts values that differ in any bit and names the first.
inline ::testing::AssertionResult SameBits(const std::vector<float>& a,
                                           const std::vector<float>& b) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << a.size() << " values against " << b.size();
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i]) && differ++ == 0) first = i;
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " of " << a.size() << " values differ, first #"
                                       << first << ": " << a[first] << " against " << b[first];
}

// The longitudes and latitudes of a file's points and cell corners as ncdump writes them with
// every digit (17 significant: the same text is the same bits).
inline std::string StoredPositions(const std::string& path) {
  auto dump = vavaz::testing::RunProcess(
      "/usr/bin/ncdump", {"-p", "9,17", "-v", "lon,lat,lon_bnds,lat_bnds", path}, ".");
  EXPECT_EQ(dump.status, 0) << dump.output;
  const size_t data = dump.output.find("\ndata:");
  return data == std::string::npos ? std::string() : dump.output.substr(data);
}

// Expects the result, time-series and lightweight files and the run logs of two runs of the same
// case (folders ending in "/") to be the same; `what` names the second run in a failure.
inline void ExpectSameRuns(const std::string& a, const std::string& b, const std::string& what) {
  for (const char* file : {"result.nc", "series.nc", "lite.nc"}) {
    std::vector<float> values = StoredValues(a + file);
    EXPECT_FALSE(values.empty()) << file;
    EXPECT_TRUE(SameBits(values, StoredValues(b + file))) << file << ", " << what;
    const std::string positions = StoredPositions(a + file);
    EXPECT_NE(positions.find("lat_bnds ="), std::string::npos) << file;
    EXPECT_TRUE(positions == StoredPositions(b + file)) << file << " positions, " << what;
  }
  EXPECT_TRUE(SameLines(LogWithoutRunTimes(a + "run.log"), LogWithoutRunTimes(b + "run.log")))
      << what;
}

// Writes the inputs of the variants into folder/generated: the example on 80 × 60 points with six
// sets, and a sediment transport table over its conditions.
inline void MakeExampleInputs(const std::string& folder) {
  auto made = vavaz::testing::RunProcess(kExampleGenerator,
                                         {"--size", "80x60", "--sets", "6", "generated"}, folder);
  ASSERT_EQ(made.status, 0) << made.output;
  // A table over the example's conditions: V 0.2..1.8 m/s, Hrms/h 0.1..0.85, Hrms 0.25..1.75 m,
  // Tp 4..12 s, Γ 0..90°, the example's sediment.
  auto table =
      vavaz::testing::RunProcess(kTableTool,
                                 {"--V", "0.2,0.4,5", "--HoD", "0.1,0.15,6", "--H", "0.25,0.5,4",
                                  "--T", "4,2,5", "--gamma", "0,45,3", "generated/estuary_table"},
                                 folder);
  ASSERT_EQ(table.status, 0) << table.output;
}

}  // namespace vavaz::run
