// RunSpec: every setting of the parameter file, grouped by section and named after its keyword,
// with the values derived from it and from the input files during setup. Filled once by
// ReadSimulationSpecification and read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/text.h"
#include "gridfile/grid_file.h"
#include "platform/cartography.h"
#include "setup/transport_table.h"

namespace vavaz::setup {

// A point in time: day number and seconds of the day (0 <= seconds < 86400).
using CalendarTime = core::Date;

// What the inspection of the hydrodynamic file fixes: the computation grid and the run's clock.
struct HydroFileInfo {
  gridfile::GridGeometry grid;                     // jCount × kCount points, dx, dy, georeference
  int32_t stepCount = 0;                           // steps 0..stepCount-1
  float dt = 0.0f;                                 // s, time step of the file
  CalendarTime startTime;                          // time of step 0
  float depthThreshold = 0.0f;                     // m, a point is wet when its depth exceeds it
  float customValue4 = gridfile::kUndefinedFloat;  // land level marker, passed to results
  int32_t staticItemCount = 0;
  int32_t dynamicItemCount = 0;
  std::shared_ptr<const platform::Cartography> cartography;
};

// Time axis of a map or wave file that may vary in time.
struct FileClock {
  double timeStep = 0.0;  // s
  int32_t stepCount = 0;
  CalendarTime startTime;
};

struct RunSpec {
  // Type_of_Simulation
  int32_t Incl_Waves = 1;
  bool pureCurrent = false, withWaves = false;

  // HD_Input_Data
  struct {
    std::string File_Name;
  } hdInput;
  HydroFileInfo hydro;

  // Wave_Input_Data
  struct {
    std::string File_Name;
    int32_t Type_of_Wave_Height = 0;
    int32_t Type_of_Wave_Period = 0;
    int32_t Item_No_for_Height = 1;
    int32_t Item_No_for_Period = 0;
    int32_t Item_No_for_Direction = 2;
    float Wave_period = 8.0f;  // s
    int32_t Interpolate = 0;
    int32_t J_Origo = 0;
    int32_t K_Origo = 0;
  } waveInput;
  bool waveHeightSignificant = false, waveHeightRms = false;
  bool wavePeriodMean = false;
  bool wavePeriodFromFile = false;
  int32_t waveItemsNeeded = 2;
  int32_t waveRatioJ = 1, waveRatioK = 1;
  int32_t waveAreaJFirst = 0, waveAreaJLast = 0, waveAreaKFirst = 0, waveAreaKLast = 0;
  int32_t waveItemCount = 0;  // dynamic items per step of the wave file
  FileClock waveClock;

  // Wave_Breaking_Parameters
  struct {
    float Gamma1 = 1.0f;
    float Gamma2 = 0.8f;
  } waveBreaking;

  // Case_Waves_Plus_Current
  struct {
    int32_t Transport_Theory = 0;  // 0: tables, 1: Bijker
    int32_t Type_of_Bed_Transp_Coeff_B = 0;
    std::string Bed_Transp_Coeff_Map;
    float Bed_Transp_Coeff_B = 5.0f;
  } wavesCurrent;
  // Shared by Case_Waves_Plus_Current and Case_Pure_Current (a table replaces them).
  float Sediment_Density = 2.65f;   // relative density s
  float Water_Temperature = 10.0f;  // degrees Celsius

  // Sediment_Transport_Table
  struct {
    std::string File_Name;  // base name, without ".dat" / ".bsl"
  } table;
  bool tableUsed = false;  // waves with theory 0
  std::string tableDataFile, tableSlopeFile;
  setup::TableHeader tableHeader;

  // Case_Pure_Current
  struct {
    int32_t Transport_Theory = 0;  // 0 E&H, 1 E&F, 2 Z&F, 3 MPM, 4 A&W
    float Critical_Shields_Parameter = 0.045f;
    int32_t Include_Bed_Slope_Effect = 1;
  } pureCurrentCase;
  bool bedSlopeEffect = false;

  // Bed_Resistance
  struct {
    int32_t Bed_Resistance_Descr = 0;   // 0: Manning number, otherwise Chezy number
    int32_t Bed_Resistance_Format = 0;  // 0: constant, 1: map
    std::string Resistance_Map;
    float constant = 32.0f;  // Constant_Manning or Constant_Chezy
  } resistance;
  bool resistanceFromMap = false;
  FileClock resistanceClock;

  // Fixed_Bed
  struct {
    bool Fixed_Bed_Exists = false;
    bool Map_Used_for_Fixed_Bed = false;
    float Constant_Fixed_Level = -1000.0f;  // m
    std::string Name_of_Fixed_Bed_Map;
  } fixedBed;

  // Sediment_Description
  struct {
    float Porosity = 0.4f;
    int32_t Sediment_Size_Format = 0;
    std::string Sediment_Map;
    float Sediment_Size_d50 = 0.2f;  // mm
    float Geometric_Deviation_Sg = 1.1f;
  } sediment;
  bool sedimentFromMap = false;
  bool bCoefficientFromMap = false;

  // Subarea: the computation area, grid indices from 0
  int32_t J_first = 0, J_last = 0, K_first = 0, K_last = 0;

  // Miscellaneous_Options: hydrodynamic step numbers
  int32_t Start_Time_of_Sediment_Calc = 0;
  int32_t End_Time_of_Sediment_Calc = 0;
  int32_t HD_Time_Steps_per_Sediment_Calc = 1;
  int32_t sedimentStepCount = 0;
  float sedimentTimeStep = 0.0f;  // s
  CalendarTime sedimentStartTime, sedimentEndTime;

  // Output_Specification
  struct {
    std::string File_Name;
    std::string Title;
    bool Save_Timeseries = false;
    std::string File_Name_TS;
    std::string Title_TS;
  } output;

  // Morphological_Parameters
  struct {
    int32_t Create_Dtsed_X = 0;
    int32_t Write_Z_new = 0;
    float User_Dt_Morph = 0.0f;  // s
    int32_t Morph_Scheme = 4;
    int32_t Incl_Filter = 3;
    int32_t Incl_slope = 0;
    float MPM_factor = 1.0f;
    int32_t LateralBC = 2;
    float dzh_max = 1.0f;
    float dzh_hmin = 0.0f;  // m
  } morph;

  // Option_Parameters
  struct {
    float Cr_max = 1.0f;
    float Angle_of_repose = 30.0f;  // degrees
    float factor_lateral_slope = 1.0f;
    float elong_max = 10.0f;
    int32_t Bed_Load_Only = 0;
    float Minimum_morph_step = 0.0f;                  // s
    std::array<bool, setup::kTableAxes> Limit_min{};  // table axis order
    std::array<bool, setup::kTableAxes> Limit_max{};
    int32_t No_of_intern_bnd = 0;
    std::array<int32_t, 3> jf_bnd{}, jl_bnd{}, kf_bnd{}, kl_bnd{}, land_position{};
    bool Correct_wave_heights = false;
    float Wave_transmission_coeff = 0.0f;
    int32_t j_reference_column = 0;
    int32_t j_start_w = 0, k_start_w = 0, j_end_w = 0, k_end_w = 0;
    std::string liteDUNA_FileName = "lduna_output.lyr2";
    bool Use_lite_DUNA = false;
    int32_t lite_steps = 24;
    int32_t lite_savefreq = 3;
    float ST_factor = 1.0f;
  } options;
  std::array<bool, 3> boundaryAlongJ{}, boundaryAlongK{};
};

// Nearest integer, halves away from zero.
int32_t Nearest(double x);

}  // namespace vavaz::setup
