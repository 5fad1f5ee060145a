/*
 * Drives the reading of a whole run specification through the ReadSpec harness. Each test writes
 * small hydrodynamic, wave, map and table files into a scratch folder and edits a base parameter
 * text (PureCurrentSpec or WaveSpec) with Set or Remove. It then inspects the resulting RunSpec
 * and log, or the stop message. The two stop tables list, check by check, the input that trips
 * each check and its exact message. RunStopCases requires each message both as the stop and in the
 * log directly before "Abnormal completion". The other tests pin derived values: sediment steps
 * from the time window, internal boundary orientation, the area a finer wave grid allows, values
 * taken from a transport table, and the opening of the input summary.
 */
#include <gtest/gtest.h>

#include <functional>

#include "setup/input_summary.h"
#include "setup/transport_table.h"
#include "spec_harness.h"
#include "support/grid_fixtures.h"

namespace vavaz::setup {
namespace {

using testing::Hydro;
using testing::PureCurrentSpec;
using testing::ReadSpec;
using testing::ScratchDir;
using testing::SmallTable;
using testing::SpecText;
using testing::Waves;
using testing::WaveSpec;
namespace ts = vavaz::testsupport;

// The defaults (4 columns, 10 m spacing, 30 s step) match the hydrodynamic grid the stop cases
// compare against, so each case changes just one parameter to trip one check. For example, Map(4,
// 10.01f) fails only on spacing and Map(5) only on size.
ts::MapFixture Map(int32_t jCount = 4, float dx = 10.0f, int32_t steps = 1) {
  ts::MapFixture map;
  map.grid.jCount = jCount;
  map.grid.dx = dx;
  map.time.stepCount = steps;
  map.time.timeStep = 30.0;
  return map;
}

// One item gives a lone d50 variable. More than one adds a constant Sg item, so the same writer
// can fail both the sediment check (which wants two variables) and the fixed bed and B-coefficient
// checks (which want one).
void WriteSedimentMap(const std::string& path, int items) {
  ts::FixtureFile file;
  file.grid = Hydro().grid;
  file.time.stepCount = 1;
  file.dynamicItems.push_back({100127, "d50", 1002, [](int, int j, int) {
                                 return j == 0 ? -99.0f : (j == 1 ? -98.0f : 0.2f);
                               }});
  if (items > 1) file.dynamicItems.push_back({999, "Sg", 0, [](int, int, int) { return 1.3f; }});
  ts::WriteFixtureFile(path, file);
}

// Every check message an input can provoke, each from a small parameter file and small files.
struct StopCase {
  const char* name;
  // Receives the spec text and the scratch folder, so a case can edit parameters, overwrite a
  // default input file, or do both.
  std::function<void(SpecText&, const ScratchDir&)> setUp;
  std::string message;  // "@" stands for the scratch folder
};

// Each case gets a fresh folder with the default hydro and wave files already written, so setUp
// only overwrites what it needs. Only the first "@" in a message is replaced by the folder path.
// ASSERT_TRUE ends the whole test at the first case that does not stop, naming that case.
void RunStopCases(const std::vector<StopCase>& cases, SpecText (*base)()) {
  for (const auto& c : cases) {
    ScratchDir dir;
    ts::WriteHydroFile(dir / "hd.nc", Hydro());
    ts::WriteWaveFile(dir / "waves.nc", Waves());
    SpecText text = base();
    c.setUp(text, dir);
    auto result = ReadSpec(dir, text);
    std::string expected = c.message;
    if (size_t at = expected.find('@'); at != std::string::npos)
      expected.replace(at, 1, dir.path().string());
    ASSERT_TRUE(result.stop) << c.name;
    EXPECT_EQ(*result.stop, expected) << c.name;
    // The message must be the last line before "Abnormal completion", not just appear somewhere in
    // the log.
    EXPECT_NE(result.log.find(expected + "\nAbnormal completion\n"), std::string::npos) << c.name;
  }
}

TEST(SpecificationStops, PureCurrentChecks) {
  // Builds a setUp that changes a single keyword line of one section.
  auto set = [](const char* section, const char* line) {
    return [=](SpecText& t, const ScratchDir&) { t.Set(section, line); };
  };
  // Values on either side of each limit are chosen against the base spec: the grid has columns
  // 0..3 and rows 0..2, and the hydro file has sets 0..10. So J_last = 4, K_first = -1, an end
  // time of 11 and a start time of -1 each fall just outside. Minimum_morph_step = 100 is not a
  // multiple of the 30 s step, whereas 90 passes in AcceptedEdgeValues. Cr_max is rejected above
  // 1.0 and below 0.01. The MPM_factor, wave-box and lite_* checks only run once their switch
  // (Incl_slope = 1, Correct_wave_heights, Use_lite_DUNA) is on.
  const std::vector<StopCase> cases = {
      {"simulation type", set("Type_of_Simulation", "Incl_Waves = 2"),
       "ERR: Invalid simulation type"},
      {"hd missing", set("HD_Input_Data", "File_Name = |none.nc|"),
       "Error opening CURRENT input file :@/none.nc"},
      {"hd four items",
       [](SpecText&, const ScratchDir& d) {
         auto h = Hydro();
         // An extra dynamic item in the hydro file trips the item-count check.
         h.extraDynamicItems.push_back({999, "extra", 0, [](int, int, int) { return 0.0f; }});
         ts::WriteHydroFile(d / "hd.nc", h);
       },
       "ERR: requires also P and Q"},
      {"hd data type",
       [](SpecText&, const ScratchDir& d) {
         auto h = Hydro();
         h.dataType = 4;
         ts::WriteHydroFile(d / "hd.nc", h);
       },
       "ERR: not darid results"},
      {"hd relative axis",
       [](SpecText&, const ScratchDir& d) {
         auto h = Hydro();
         // A hydro file whose time axis is not a calendar axis stops with the (1) variant of this
         // message; the wave file gives (2).
         h.time.calendar = false;
         ts::WriteHydroFile(d / "hd.nc", h);
       },
       "Eq. Time Axis not implemented yet (1)"},
      {"theory", set("Case_Pure_Current", "Transport_Theory = 5"),
       "ERR: invalid transport theory selected"},
      {"slope flag", set("Case_Pure_Current", "Include_Bed_Slope_Effect = 2"),
       "ERR: Invalid Value for Inclusion of Bed-Slope Effects"},
      {"resistance type", set("Bed_Resistance", "Bed_Resistance_Format = 2"),
       "ERR: Invalid Bed Resistance type"},
      {"resistance missing",
       [](SpecText& t, const ScratchDir&) {
         // Format 1 switches resistance to a map file, and r.nc is not written, so the open fails.
         t.Set("Bed_Resistance", "Bed_Resistance_Format = 1")
             .Set("Bed_Resistance", "Resistance_Map = |r.nc|");
       },
       "Error opening RESISTANCE MAP file :@/r.nc"},
      {"resistance spacing",
       [](SpecText& t, const ScratchDir& d) {
         ts::WriteMapFile(d / "r.nc", Map(4, 10.01f));
         t.Set("Bed_Resistance", "Bed_Resistance_Format = 1")
             .Set("Bed_Resistance", "Resistance_Map = |r.nc|");
       },
       "ERR: Incompatible RESISTANCE and HYDRODYNAMIC grids(2)"},
      {"resistance size",
       [](SpecText& t, const ScratchDir& d) {
         ts::WriteMapFile(d / "r.nc", Map(5));
         t.Set("Bed_Resistance", "Bed_Resistance_Format = 1")
             .Set("Bed_Resistance", "Resistance_Map = |r.nc|");
       },
       "ERR: RESISTANCE map @/r.nc has 5 x 3 points, the hydrodynamic grid 4 x 3"},
      {"resistance period",
       [](SpecText& t, const ScratchDir& d) {
         auto map = Map(4, 10.0f, 3);
         map.time.start = "2020-01-01 00:01:00";  // starts after the sediment computation
         ts::WriteMapFile(d / "r.nc", map);
         t.Set("Bed_Resistance", "Bed_Resistance_Format = 1")
             .Set("Bed_Resistance", "Resistance_Map = |r.nc|");
       },
       "ERR: t.s. in resi file does not cover sim. period"},
      {"resistance end",
       [](SpecText& t, const ScratchDir& d) {
         ts::WriteMapFile(d / "r.nc", Map(4, 10.0f, 3));  // 60 s of the 300 s run
         t.Set("Bed_Resistance", "Bed_Resistance_Format = 1")
             .Set("Bed_Resistance", "Resistance_Map = |r.nc|");
       },
       "ERR: t.s. in resi file does not cover sim period(1)"},
      {"fixed bed items",
       [](SpecText& t, const ScratchDir& d) {
         WriteSedimentMap(d / "f.nc", 2);
         t.Set("Fixed_Bed", "Fixed_Bed_Exists = true")
             .Set("Fixed_Bed", "Map_Used_for_Fixed_Bed = true")
             .Set("Fixed_Bed", "Name_of_Fixed_Bed_Map = |f.nc|");
       },
       "ERR: Expects one variable in FIXED BED LEVEL map"},
      {"fixed bed steps",
       [](SpecText& t, const ScratchDir& d) {
         ts::WriteMapFile(d / "f.nc", Map(4, 10.0f, 2));
         t.Set("Fixed_Bed", "Fixed_Bed_Exists = true")
             .Set("Fixed_Bed", "Map_Used_for_Fixed_Bed = true")
             .Set("Fixed_Bed", "Name_of_Fixed_Bed_Map = |f.nc|");
       },
       "ERR: expects one time step in FIXED BED LEVEL MAP"},
      {"fixed bed spacing",
       [](SpecText& t, const ScratchDir& d) {
         ts::WriteMapFile(d / "f.nc", Map(4, 11.0f));
         t.Set("Fixed_Bed", "Fixed_Bed_Exists = true")
             .Set("Fixed_Bed", "Map_Used_for_Fixed_Bed = true")
             .Set("Fixed_Bed", "Name_of_Fixed_Bed_Map = |f.nc|");
       },
       "ERR: Incompatible FIXED BED and HYDRODYNAMIC grids(2)"},
      {"sediment type", set("Sediment_Description", "Sediment_Size_Format = 2"),
       "ERR: Invalid sediment type"},
      {"sediment items",
       [](SpecText& t, const ScratchDir& d) {
         WriteSedimentMap(d / "s.nc", 1);
         t.Set("Sediment_Description", "Sediment_Size_Format = 1")
             .Set("Sediment_Description", "Sediment_Map = |s.nc|");
       },
       "ERR: Expects two variables in sediment file"},
      {"sediment size",
       [](SpecText& t, const ScratchDir& d) {
         ts::FixtureFile file;
         file.grid = Hydro().grid;
         file.grid.kCount = 2;
         file.time.stepCount = 1;
         file.dynamicItems = {{100127, "d50", 1002, [](int, int, int) { return 0.2f; }},
                              {999, "Sg", 0, [](int, int, int) { return 1.2f; }}};
         ts::WriteFixtureFile(d / "s.nc", file);
         t.Set("Sediment_Description", "Sediment_Size_Format = 1")
             .Set("Sediment_Description", "Sediment_Map = |s.nc|");
       },
       "ERR: SEDIMENT map @/s.nc has 4 x 2 points, the hydrodynamic grid 4 x 3"},
      {"density", set("Case_Pure_Current", "Sediment_Density = 3.5"),
       "ERR: Relative density out of range <1.10..3>"},
      {"temperature", set("Case_Pure_Current", "Water_Temperature = 2.0"),
       "ERR: Water temperature out of range <5..50>"},
      {"theta crit", set("Case_Pure_Current", "Critical_Shields_Parameter = 0.07"),
       "ERR: Theta crit. out of range <0.045..0.060>"},
      {"area", set("Subarea", "J_last = 4"), "ERR: invalid area"},
      {"area below", set("Subarea", "K_first = -1"), "ERR: invalid area"},
      {"end before start",
       [](SpecText& t, const ScratchDir&) {
         // Start after end is rejected before the stride is looked at.
         t.Set("Miscellaneous_Options", "Start_Time_of_Sediment_Calc = 5")
             .Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = 4");
       },
       "ERR: Start time of sediment calcs. > End time"},
      {"single with stride",
       [](SpecText& t, const ScratchDir&) {
         // A single sediment time (start equal to end) allows a stride of only 0 or 1, whereas
         // "zero stride" shows that 0 is rejected for a real window.
         t.Set("Miscellaneous_Options", "Start_Time_of_Sediment_Calc = 5")
             .Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = 5")
             .Set("Miscellaneous_Options", "HD_Time_Steps_per_Sediment_Calc = 2");
       },
       "ERR: set hd timesteps per sed. calc. to ZERO or ONE"},
      {"zero stride", set("Miscellaneous_Options", "HD_Time_Steps_per_Sediment_Calc = 0"),
       "ERR: set hd timesteps per sed. calc. to NON ZERO VALUE"},
      {"end after file", set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = 11"),
       "ERR: sed. end time > hd end time"},
      {"start before file", set("Miscellaneous_Options", "Start_Time_of_Sediment_Calc = -1"),
       "ERR: sed. start time < hd start time"},
      {"user dt", set("Morphological_Parameters", "User_Dt_Morph = 0.0"),
       "ERR: Max. Morphological time step {USER} = 0"},
      {"dzh", set("Morphological_Parameters", "dzh_max = 1.5"), "ERR: Max_dz/h outside 0<Value<=1"},
      {"filter", set("Morphological_Parameters", "Incl_Filter = 4"), "ERR: Invalid incl_Filter"},
      {"slope", set("Morphological_Parameters", "Incl_slope = 2"), "ERR: Invalid incl_slope"},
      {"mpm",
       [](SpecText& t, const ScratchDir&) {
         t.Set("Morphological_Parameters", "Incl_slope = 1")
             .Set("Morphological_Parameters", "MPM_factor = 3.0");
       },
       "ERR: Invalid MPM_factor"},
      {"lateral", set("Morphological_Parameters", "LateralBC = 3"), "ERR: Invalid LateralBC"},
      {"cr max", set("Option_Parameters", "Cr_max = 1.5"), "ERR: Invalid Cr_max (max=1.0)"},
      {"cr min", set("Option_Parameters", "Cr_max = 0.005"), "ERR: Invalid Cr_max (min=0.01)"},
      {"repose", set("Option_Parameters", "Angle_of_repose = 10.0"),
       "ERR: Invalid Angle_of_repose"},
      {"lateral slope", set("Option_Parameters", "factor_lateral_slope = -1.0"),
       "ERR: Invalid factor_lateral_slope"},
      {"elong", set("Option_Parameters", "elong_max = -1.0"), "ERR: Invalid elong_max"},
      {"min morph step", set("Option_Parameters", "Minimum_morph_step = 100.0"),
       "ERR: Min. Morphological time step must be n*dt_HD"},
      {"boundary count", set("Option_Parameters", "No_of_intern_bnd = 4"),
       "ERR: Invalid No_of_intern_bnd (0 to 3)"},
      {"oblique boundary",
       [](SpecText& t, const ScratchDir&) {
         // jf to jl and kf to kl both span more than one point here, so the boundary runs along
         // neither axis.
         for (const char* line : {"No_of_intern_bnd = 1", "jf_bnd = 0", "jl_bnd = 2", "kf_bnd = 0",
                                  "kl_bnd = 1", "land_position = 0"})
           t.Set("Option_Parameters", line);
       },
       "ERR: Oblique internal boundary not yet implemented"},
      {"land position",
       [](SpecText& t, const ScratchDir&) {
         // kf and kl are equal, so this boundary runs along j; land_position 2 is rejected, while
         // InternalBoundaryOrientation accepts -1 and 1.
         for (const char* line : {"No_of_intern_bnd = 1", "jf_bnd = 0", "jl_bnd = 2", "kf_bnd = 1",
                                  "kl_bnd = 1", "land_position = 2"})
           t.Set("Option_Parameters", line);
       },
       "ERR: wrong indication of position of internal boundary"},
      {"boundary list short",
       [](SpecText& t, const ScratchDir&) {
         // Two boundaries are declared but jf_bnd gives one value, so the list read itself stops
         // with the keyword error.
         for (const char* line : {"No_of_intern_bnd = 2", "jf_bnd = 0"})
           t.Set("Option_Parameters", line);
       },
       "ERR: Keyword jf_bnd in section Option_Parameters: found 1 parameter, expected at least 2"},
      {"transmission",
       [](SpecText& t, const ScratchDir&) {
         t.Set("Option_Parameters", "Correct_wave_heights = true")
             .Set("Option_Parameters", "Wave_transmission_coeff = 1.5");
       },
       "ERR: wave transm. factor must be > 0 and < 1"},
      {"box j order",
       [](SpecText& t, const ScratchDir&) {
         for (const char* line : {"Correct_wave_heights = true", "j_start_w = 2", "j_end_w = 1"})
           t.Set("Option_Parameters", line);
       },
       "ERR: wrong selection of j-coordinates (1)"},
      {"box k order",
       [](SpecText& t, const ScratchDir&) {
         for (const char* line : {"Correct_wave_heights = true", "k_start_w = 2", "k_end_w = 1"})
           t.Set("Option_Parameters", line);
       },
       "ERR: wrong selection of k-coordinates (1)"},
      {"box j out",
       [](SpecText& t, const ScratchDir&) {
         for (const char* line : {"Correct_wave_heights = true", "j_end_w = 4"})
           t.Set("Option_Parameters", line);
       },
       "ERR: selected j-coordinate out of grid (2)"},
      {"box k out",
       [](SpecText& t, const ScratchDir&) {
         // Rows run 0..2, so k_end_w = 3 is one past the grid.
         for (const char* line : {"Correct_wave_heights = true", "k_end_w = 3"})
           t.Set("Option_Parameters", line);
       },
       "ERR: selected k-coordinate out of grid (3)"},
      {"reference column misplaced",
       [](SpecText& t, const ScratchDir&) {
         for (const char* line :
              {"Correct_wave_heights = true", "j_reference_column = 2", "j_start_w = 1"})
           t.Set("Option_Parameters", line);
       },
       "ERR: selected reference column misplaced"},
      {"lite steps",
       [](SpecText& t, const ScratchDir&) {
         t.Set("Option_Parameters", "Use_lite_DUNA = true")
             .Set("Option_Parameters", "lite_steps = 0");
       },
       "ERR: Invalid lite_steps"},
      {"lite savefreq",
       [](SpecText& t, const ScratchDir&) {
         t.Set("Option_Parameters", "Use_lite_DUNA = true")
             .Set("Option_Parameters", "lite_savefreq = 0");
       },
       "ERR: Invalid lite_savefreq"},
      {"missing section", [](SpecText& t, const ScratchDir&) { t.Remove("Subarea"); },
       "SPC section: Subarea not found"},
      {"first failure wins",
       [](SpecText& t, const ScratchDir&) {
         // Both values are invalid, but the theory is checked before the area, so only its message
         // appears.
         t.Set("Case_Pure_Current", "Transport_Theory = 7").Set("Subarea", "J_last = 40");
       },
       "ERR: invalid transport theory selected"},
  };
  RunStopCases(cases, PureCurrentSpec);
}

TEST(SpecificationStops, WaveChecks) {
  // Same single-line helper as in the pure-current table.
  auto set = [](const char* section, const char* line) {
    return [=](SpecText& t, const ScratchDir&) { t.Set(section, line); };
  };
  // Writes the default wave fixture after one change to it.
  auto waves = [](std::function<void(ts::WaveFixture&)> change) {
    return [=](SpecText&, const ScratchDir& d) {
      auto w = Waves();
      change(w);
      ts::WriteWaveFile(d / "waves.nc", w);
    };
  };
  // Writes a transport table after one change, plus the bed-slope companion file when asked, and
  // selects Transport_Theory = 0, the table-driven choice. Its gamma1 and gamma2 must match the
  // spec's breaking parameters.
  auto table = [](std::function<void(setup::TableFileContent&)> change, bool slope = false) {
    return [=](SpecText& t, const ScratchDir& d) {
      auto content = SmallTable();
      change(content);
      setup::WriteTableFile(d / "table.dat", content);
      if (slope) setup::WriteTableFile(d / "table.bsl", content);
      t.Set("Case_Waves_Plus_Current", "Transport_Theory = 0");
    };
  };
  // Item numbers run only over the items the default wave file holds, so 4 or 5 is past the end. A
  // map file used as the wave file has a single item. The Bijker and formula density limits
  // differ, so 4.0 fails the first range and 3.2 the second. A table slope switch of 1 needs
  // table.bsl, which this table helper does not write; 2 is invalid. A zero count on the period
  // axis is a table error.
  const std::vector<StopCase> cases = {
      {"wave missing", set("Wave_Input_Data", "File_Name = |none.nc|"),
       "Error opening WAVE input file :@/none.nc"},
      {"wave one item",
       [](SpecText&, const ScratchDir& d) { ts::WriteMapFile(d / "waves.nc", Map()); },
       "ERR: expects at least 2 items (H and MWD) in file"},
      {"same items", set("Wave_Input_Data", "Item_No_for_Height = 2"),
       "ERR: Select different item numbers"},
      {"height item", set("Wave_Input_Data", "Item_No_for_Height = 4"),
       "ERR: Incorrect item number, Wave Height"},
      {"period item", set("Wave_Input_Data", "Item_No_for_Period = 4"),
       "ERR: Incorrect item number, Wave Period"},
      {"direction item", set("Wave_Input_Data", "Item_No_for_Direction = 5"),
       "ERR: Incorrect item number, Wave Direction"},
      {"height type", set("Wave_Input_Data", "Type_of_Wave_Height = 2"),
       "ERR: Invalid Wave Height type"},
      {"period type", set("Wave_Input_Data", "Type_of_Wave_Period = 2"),
       "ERR: Invalid Wave Period type"},
      {"orientation",
       [](SpecText&, const ScratchDir& d) {
         auto h = Hydro();
         // Both grids get a projection and origin so their orientations are compared; the wave
         // grid is then turned 90 degrees.
         h.grid.projection = "UTM-32";
         h.grid.originLongitude = 9.0;
         h.grid.originLatitude = 55.0;
         ts::WriteHydroFile(d / "hd.nc", h);
         auto w = Waves();
         w.grid = h.grid;
         w.grid.orientation = 90.0;
         ts::WriteWaveFile(d / "waves.nc", w);
       },
       "ERR: HD and wave grids have different orientations"},
      {"wave relative axis", waves([](auto& w) { w.time.calendar = false; }),
       "Eq. Time Axis not implemented yet (2)"},
      {"gamma1", set("Wave_Breaking_Parameters", "Gamma1 = 0.4"),
       "ERR: invalid gamma1, limits=(0.5 -> 2.0)"},
      {"gamma2", set("Wave_Breaking_Parameters", "Gamma2 = 2.5"),
       "ERR: invalid gamma2, limits=(0.3 -> 2.0)"},
      {"method", set("Case_Waves_Plus_Current", "Transport_Theory = 2"),
       "ERR: invalid transport method selected"},
      {"bijker temperature", set("Case_Waves_Plus_Current", "Water_Temperature = 60.0"),
       "ERR: Water Temperature out of range <0..50>"},
      {"bijker density", set("Case_Waves_Plus_Current", "Sediment_Density = 4.0"),
       "ERR: Density of Sediment out of range <1.650..3.650>"},
      {"b type", set("Case_Waves_Plus_Current", "Type_of_Bed_Transp_Coeff_B = 2"),
       "ERR: Invalid Bed Transp. Coeff. type"},
      {"b range", set("Case_Waves_Plus_Current", "Bed_Transp_Coeff_B = 6.0"),
       "ERR: Bed-Load Transport Coeff. B out of range <1.0..5.0>"},
      {"b map items",
       [](SpecText& t, const ScratchDir& d) {
         WriteSedimentMap(d / "b.nc", 2);
         t.Set("Case_Waves_Plus_Current", "Type_of_Bed_Transp_Coeff_B = 1")
             .Set("Case_Waves_Plus_Current", "Bed_Transp_Coeff_Map = |b.nc|");
       },
       "ERR: Expects one variable in BED TRANSP. COEFF, map"},
      {"bijker density for formulas", set("Case_Waves_Plus_Current", "Sediment_Density = 3.2"),
       "ERR: Relative density out of range <1.10..3>"},
      {"table missing", set("Case_Waves_Plus_Current", "Transport_Theory = 0"),
       "ERR: File not found :@/table.dat"},
      {"table gamma1", table([](auto& c) { c.gamma1 = 1.2f; }),
       "ERR: gamma1 .ne. gamma1 in ST-table"},
      {"table gamma2", table([](auto& c) { c.gamma2 = 0.7f; }),
       "ERR: gamma2 .ne. gamma2 in ST-table"},
      {"table slope file", table([](auto& c) { c.bedSlopeSwitch = 1; }),
       "ERR: File not found :@/table.bsl"},
      {"table slope switch", table([](auto& c) { c.bedSlopeSwitch = 2; }),
       "ERR: Invalid Value for Inclusion of Bed-Slope Effects"},
      {"table count", table([](auto& c) { c.count[setup::kAxisTp] = 0; }),
       "Error in sediment transport table"},
      {"wave period start", waves([](auto& w) { w.time.start = "2020-01-01 00:00:30"; }),
       "ERR: t.s. in wave file does not cover sim. period"},
      {"wave period end", waves([](auto& w) { w.time.stepCount = 5; }),
       "ERR: t.s. in wave file does not cover sim period (1)"},
      {"wave area",
       [](SpecText& t, const ScratchDir& d) {
         auto w = Waves();
         // The subarea must lie inside the wave grid too, so J_last = 2 falls outside the two wave
         // columns.
         w.grid.jCount = 2;  // covers j 0..1 of the hydrodynamic grid
         ts::WriteWaveFile(d / "waves.nc", w);
         t.Set("Subarea", "J_last = 2");
       },
       "ERR: invalid area"},
  };
  RunStopCases(cases, WaveSpec);
}

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  // The search restarts one character after each match, so overlapping matches are counted too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Uses only the required sections, so every optional value comes from its default.
TEST(Specification, RequiredSectionsOnlyTakeEveryDefault) {
  ScratchDir dir;
  ts::WriteHydroFile(dir / "hd.nc", Hydro());
  auto result = ReadSpec(dir, PureCurrentSpec());
  ASSERT_FALSE(result.stop) << *result.stop;
  const RunSpec& spec = result.spec;
  EXPECT_TRUE(spec.pureCurrent);
  EXPECT_EQ(spec.hydro.grid.jCount, 4);
  EXPECT_EQ(spec.hydro.grid.kCount, 3);
  // J_last and K_last default to the last column and row (jCount 4 and kCount 3 give 3 and 2).
  // Eleven sediment steps cover the hydro sets 0..10 with stride 1.
  EXPECT_FLOAT_EQ(spec.hydro.depthThreshold, 0.015f);  // 1.5 × custom value 2 (0.01)
  EXPECT_EQ(spec.hydro.grid.projection, "UTM");        // blank becomes UTM
  EXPECT_EQ(spec.J_last, 3);
  EXPECT_EQ(spec.K_last, 2);
  EXPECT_EQ(spec.End_Time_of_Sediment_Calc, 10);
  EXPECT_EQ(spec.sedimentStepCount, 11);
  EXPECT_FLOAT_EQ(spec.morph.User_Dt_Morph, 330.0f);
  EXPECT_FLOAT_EQ(spec.morph.dzh_hmin, 0.03f);
  EXPECT_TRUE(spec.bedSlopeEffect);
  EXPECT_FALSE(spec.output.Save_Timeseries);

  EXPECT_NE(result.log.find("    Transport_Theory : 0 (default)\n"), std::string::npos);
  EXPECT_NE(result.log.find("    Porosity : 0.4 (default)\n"), std::string::npos);
  EXPECT_EQ(result.log.find("Use_lite_DUNA"), std::string::npos);  // absent section: nothing logged
  EXPECT_NE(result.log.find("    J_last : 3 (default)\n"), std::string::npos);
  EXPECT_NE(result.log.find("    Save_Timeseries : 0 (default)\n"), std::string::npos);
  EXPECT_NE(result.log.find(" Data File Summary "), std::string::npos);
  // The absent option section is looked up once per option keyword.
  EXPECT_EQ(CountOf(result.log, "Section: Option_Parameters "), 13);
  EXPECT_EQ(CountOf(result.log, "Section: Fixed_Bed "), 1);
}

TEST(Specification, SedimentStepsFromTheTimeWindow) {
  struct Case {
    int start, end, stride;
    int steps;
    float stepSeconds;
    int strideAfter;
    const char* startText;
  };
  // The step count covers start, start + stride, and so on up to end: 0..10 by 3 gives 0, 3, 6, 9,
  // so 4 steps of 3 × 30 = 90 s. Sets 2..9 by 2 give 2, 4, 6, 8 and 60 s, starting 2 × 30 s =
  // 00:01:00 after the file start. A single set 5 with stride 0 becomes stride 1 and starts at 150
  // s, 00:02:30.
  const Case cases[] = {
      {0, 10, 3, 4, 90.0f, 3, "2020-01-01 00:00:00"},
      {5, 5, 1, 1, 30.0f, 1, "2020-01-01 00:02:30"},
      {5, 5, 0, 1, 30.0f, 1, "2020-01-01 00:02:30"},
      {2, 9, 2, 4, 60.0f, 2, "2020-01-01 00:01:00"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    ts::WriteHydroFile(dir / "hd.nc", Hydro());
    auto text = PureCurrentSpec();
    text.Set("Miscellaneous_Options", "Start_Time_of_Sediment_Calc = " + std::to_string(c.start))
        .Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = " + std::to_string(c.end))
        .Set("Miscellaneous_Options",
             "HD_Time_Steps_per_Sediment_Calc = " + std::to_string(c.stride));
    auto result = ReadSpec(dir, text);
    ASSERT_FALSE(result.stop) << *result.stop;
    EXPECT_EQ(result.spec.sedimentStepCount, c.steps) << c.start << ".." << c.end;
    EXPECT_EQ(result.spec.sedimentTimeStep, c.stepSeconds);
    EXPECT_EQ(result.spec.HD_Time_Steps_per_Sediment_Calc, c.strideAfter);
    EXPECT_EQ(core::DateText(result.spec.sedimentStartTime), c.startText);
  }
}

TEST(Specification, AcceptedEdgeValues) {
  // Each value sits exactly on, or only just inside, a limit that the stop table shows failing one
  // step beyond.
  const std::vector<std::pair<const char*, const char*>> accepted = {
      {"Option_Parameters", "Minimum_morph_step = 90.0"},
      {"Option_Parameters", "Cr_max = 1.0"},
      {"Option_Parameters", "lite_steps = 0"},           // checked only with the mode on
      {"Morphological_Parameters", "MPM_factor = 5.0"},  // checked only with Incl_slope = 1
  };
  for (const auto& [section, line] : accepted) {
    ScratchDir dir;
    ts::WriteHydroFile(dir / "hd.nc", Hydro());
    auto text = PureCurrentSpec();
    text.Set(section, line);
    auto result = ReadSpec(dir, text);
    EXPECT_FALSE(result.stop) << line << ": " << result.stop.value_or("");
  }
}

TEST(Specification, InternalBoundaryOrientation) {
  ScratchDir dir;
  ts::WriteHydroFile(dir / "hd.nc", Hydro());
  auto text = PureCurrentSpec();
  // Boundary 0 keeps k at 1 while j runs 0..3, so it runs along J. Boundary 1 keeps j at 2 while k
  // runs 0..2, so it runs along K. Only the first two array entries are read.
  for (const char* line : {"No_of_intern_bnd = 2", "jf_bnd = 0, 2", "jl_bnd = 3, 2",
                           "kf_bnd = 1, 0", "kl_bnd = 1, 2", "land_position = -1, 1"})
    text.Set("Option_Parameters", line);
  auto result = ReadSpec(dir, text);
  ASSERT_FALSE(result.stop) << *result.stop;
  EXPECT_TRUE(result.spec.boundaryAlongJ[0]);
  EXPECT_FALSE(result.spec.boundaryAlongK[0]);
  EXPECT_TRUE(result.spec.boundaryAlongK[1]);
  EXPECT_EQ(result.spec.options.jf_bnd[2], -1);  // unread entries keep the area defaults
  EXPECT_EQ(result.spec.options.kl_bnd[2], 3);
}

TEST(Specification, FinerWaveGridDecidesTheArea) {
  ScratchDir dir;
  auto hydro = Hydro();
  // Hydro is 31 columns at 10 m, and the waves are 41 columns at 5 m, which gives a j ratio of 2.
  // With J_Origo = 10 the wave area covers wave columns 20..60 (10 × 2, then 20 + 40). The hydro
  // area is limited to columns 10..30 (10 + 40 / 2), overriding the default J_last of 30 only
  // where the wave grid ends.
  hydro.grid.jCount = 31;
  ts::WriteHydroFile(dir / "hd.nc", hydro);
  auto waves = Waves();
  waves.grid.jCount = 41;
  waves.grid.dx = 5.0f;
  ts::WriteWaveFile(dir / "waves.nc", waves);
  auto text = WaveSpec();
  text.Set("Wave_Input_Data", "J_Origo = 10");
  auto result = ReadSpec(dir, text);
  ASSERT_FALSE(result.stop) << *result.stop;
  const RunSpec& spec = result.spec;
  EXPECT_EQ(spec.waveRatioJ, 2);
  EXPECT_EQ(spec.waveRatioK, 1);
  EXPECT_EQ(spec.waveAreaJFirst, 20);
  EXPECT_EQ(spec.waveAreaJLast, 60);
  EXPECT_EQ(spec.J_first, 10);
  EXPECT_EQ(spec.J_last, 30);
  EXPECT_TRUE(spec.waveHeightSignificant);
  EXPECT_TRUE(spec.wavePeriodMean);
  EXPECT_EQ(spec.waveItemsNeeded, 2);
}

TEST(Specification, TableDecidesTheoryAndSedimentValues) {
  // With Transport_Theory = 0 the table's cb description picks the current theory (0 gives 1, 1
  // gives 2). The table's Shields parameter, density and temperature replace the spec's values,
  // and the slope effect follows the table, so it is off here.
  for (int cb : {0, 1}) {
    ScratchDir dir;
    ts::WriteHydroFile(dir / "hd.nc", Hydro());
    ts::WriteWaveFile(dir / "waves.nc", Waves());
    auto content = SmallTable();
    content.cbDescription = cb;
    content.thetaCritical = 0.05f;
    content.relativeDensity = 1.65f;
    content.waterTemperature = 12.5f;
    setup::WriteTableFile(dir / "table.dat", content);
    auto text = WaveSpec();
    text.Set("Case_Waves_Plus_Current", "Transport_Theory = 0");
    auto result = ReadSpec(dir, text);
    ASSERT_FALSE(result.stop) << *result.stop;
    EXPECT_EQ(result.spec.pureCurrentCase.Transport_Theory, cb == 0 ? 1 : 2);
    EXPECT_FLOAT_EQ(result.spec.pureCurrentCase.Critical_Shields_Parameter, 0.05f);
    EXPECT_FLOAT_EQ(result.spec.Sediment_Density, 1.65f);
    EXPECT_FLOAT_EQ(result.spec.Water_Temperature, 12.5f);
    EXPECT_FALSE(result.spec.bedSlopeEffect);
    EXPECT_EQ(result.spec.tableHeader.count[setup::kAxisV], 3);  // with the added node
    // The eighteen table limits are option keywords of table runs only.
    EXPECT_EQ(CountOf(result.log, "Section: Option_Parameters "), 13 + 18);
  }
}

TEST(InputSummary, PureCurrentRun) {
  ScratchDir dir;
  ts::WriteHydroFile(dir / "hd.nc", Hydro());
  auto text = PureCurrentSpec();
  // A single sediment time with stride 0 becomes stride 1; theory 2 is the one the summary names
  // Zyserman & Fredsoe.
  text.Set("Miscellaneous_Options", "Start_Time_of_Sediment_Calc = 4")
      .Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = 4")
      .Set("Miscellaneous_Options", "HD_Time_Steps_per_Sediment_Calc = 0")
      .Set("Case_Pure_Current", "Transport_Theory = 2");
  auto result = ReadSpec(dir, text);
  ASSERT_FALSE(result.stop) << *result.stop;
  // The summary goes to its own log, so its first lines can be compared without the reading log in
  // front of them.
  ASSERT_TRUE(core::OpenRunLog(dir / "summary.log"));
  WriteInputSummary(result.spec);
  core::CloseRunLog();
  auto lines = testing::Lines(testing::ReadText(dir / "summary.log"));
  const std::vector<std::string> head = {
      "",
      "  Input data: ",
      "  =========== ",
      "",
      "",
      "  Current data first set no.        0",
      "  Current data last set no.        10",
      "  Start sediment calcs.             4 Set No.",
      "  End sediment calcs.               4 Set No.",
      "  HD time steps per sed. calc.   1.00",  // the stride after the time checks
      "  No. of sediment time steps        1",
      "  HD time step                    30. Sec.",
      "  Sediment time step              30. Sec.",
      "  Porosity of bed material       0.40",
      "--------------     ",
      "HD input data:     ",
      "--------------     ",
  };
  // Only the opening block is compared line by line; the rest is checked by the substrings that
  // follow.
  ASSERT_GT(lines.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(head.size())),
            head);
  std::string all = testing::ReadText(dir / "summary.log");
  for (const char* expected :
       {"Constant Sediment size (mm) = 0.2\n", "Constant Sediment gradation = 1.1\n",
        "Sediment Transport in Pure Current \n",
        "S.T. formulation: Zyserman & Fredsoe\nEffect of bed slope on transport included\n"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected;
  // A pure-current run writes no wave, table or Bijker parts into the summary.
  for (const char* absent : {"Wave input data", "Sed. Transport Tables", "Bijker"})
    EXPECT_EQ(all.find(absent), std::string::npos) << absent;
}

}  // namespace
}  // namespace vavaz::setup
