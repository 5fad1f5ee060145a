/*
 * Reads every section under the target into RunSpec, one reader per section, in an order that
 * later readers rely on. Each reader presets its defaults, reads the keywords into the spec, and
 * then checks them. Any check that fails stops the run through core::ErrorStop with the keyword
 * and the value found. The hydrodynamic file is inspected first, because the times, the morphology
 * defaults and the step check of the options use its step count, time step and depth threshold.
 * The subarea is read before the options, because the default internal boundaries and wave box are
 * built from it. Incl_Waves decides whether the wave and waves-plus-current sections or the
 * pure-current section are read.
 */
#include "setup/simulation_spec.h"

#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "core/error_stop.h"
#include "core/text.h"
#include "platform/os.h"
#include "setup/checks.h"
#include "setup/hydro_inspection.h"
#include "setup/known_keywords.h"
#include "setup/parameter_access.h"

namespace vavaz::setup {

namespace {

using platform::Section;

// Only trailing spaces are removed, so "tab  " becomes "tab". A name of only spaces, or an empty
// one, gives an empty string.
std::string TrimmedRight(const std::string& text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Checks of single keyword values, written so that NaN fails them. Each stops the run naming the
// keyword, the value found and the values allowed.
std::string Shown(double value) { return core::FormatNumber(value, 10); }

// Both bounds are inclusive. The allowed text is printed as given, so it should describe low and
// high.
void RequireRange(std::string_view keyword, double value, double low, double high,
                  const char* allowed) {
  if (!(value >= low && value <= high))
    core::ErrorStop("ERR: " + std::string(keyword) + " = " + Shown(value) + ", expected " +
                    allowed);
}
void RequirePositive(std::string_view keyword, float value) {
  // The lower bound is the smallest positive normal float, so zero, subnormal values such as
  // 1e-40f, infinities and NaN all fail.
  RequireRange(keyword, value, std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
               "a finite value > 0");
}
void RequireFinite(std::string_view keyword, float value) {
  // The bounds exclude only the two infinities and NaN; every finite float passes.
  RequireRange(keyword, value, std::numeric_limits<float>::lowest(),
               std::numeric_limits<float>::max(), "a finite value");
}
void RequireNonNegative(std::string_view keyword, float value) {
  RequireRange(keyword, value, 0.0, std::numeric_limits<float>::max(), "a finite value >= 0");
}
// Accepts 0 to last inclusive, so a last of 1 makes the keyword a 0/1 switch.
void RequireSwitch(std::string_view keyword, int32_t value, int32_t last) {
  if (value < 0 || value > last)
    core::ErrorStop("ERR: " + std::string(keyword) + " = " + std::to_string(value) +
                    ", expected 0 to " + std::to_string(last));
}

// A keyword whose flag is set only by a non-zero value.
bool ReadFlag(const Section* section, std::string_view keyword) {
  // Starting from 0 means an absent keyword gives false, and any non-zero value, even -1 or 2,
  // gives true.
  int32_t value = 0;
  ReadInt(section, keyword, value);
  return value != 0;
}

void ReadWaveInput(const Section* target, RunSpec& spec) {
  const Section* s = FindSection(target, "Wave_Input_Data");
  auto& in = spec.waveInput;
  ReadString(s, "File_Name", in.File_Name);
  ReadInt(s, "Type_of_Wave_Height", in.Type_of_Wave_Height);
  ReadInt(s, "Type_of_Wave_Period", in.Type_of_Wave_Period);
  ReadInt(s, "Item_No_for_Height", in.Item_No_for_Height);
  ReadInt(s, "Item_No_for_Period", in.Item_No_for_Period);
  ReadInt(s, "Item_No_for_Direction", in.Item_No_for_Direction);
  // A period item of 0 means the wave file has no period item, so a constant period is read and
  // must be positive.
  if (in.Item_No_for_Period == 0) {
    ReadFloat(s, "Wave_period", in.Wave_period);
    RequirePositive("Wave_period", in.Wave_period);
  }
  ReadInt(s, "Interpolate", in.Interpolate);
  RequireSwitch("Interpolate", in.Interpolate, 1);
  ReadInt(s, "J_Origo", in.J_Origo);
  ReadInt(s, "K_Origo", in.K_Origo);
  if (in.J_Origo < 0 || in.K_Origo < 0)
    core::ErrorStop("ERR: J_Origo = " + std::to_string(in.J_Origo) +
                    ", K_Origo = " + std::to_string(in.K_Origo) + ", expected grid indices >= 0");
  // Runs only after every Wave_Input_Data keyword is read, because its checks use them together.
  CheckWaveFile(spec);

  s = FindSection(target, "Wave_Breaking_Parameters");
  ReadFloat(s, "Gamma1", spec.waveBreaking.Gamma1);
  ReadFloat(s, "Gamma2", spec.waveBreaking.Gamma2);
  // Checks the two breaking parameters as a pair, after both are read.
  CheckGammas(spec);
}

// The table replaces the sediment values of the parameter file and decides the pure-current
// theory and the bed-slope effects.
void ReadTable(RunSpec& spec) {
  // The table files are named from one base name. For example "tab  " becomes "tab.dat" and
  // "tab.bsl".
  spec.tableUsed = true;
  std::string base = TrimmedRight(spec.table.File_Name);
  spec.tableDataFile = base + ".dat";
  spec.tableSlopeFile = base + ".bsl";
  if (!platform::FileExists(spec.tableDataFile))
    core::ErrorStop("ERR: File not found :" + spec.tableDataFile);
  spec.tableHeader = setup::ReadTableHeader(spec.tableDataFile);
  const auto& header = spec.tableHeader;
  // These three header values overwrite whatever the parameter file or the defaults held.
  spec.pureCurrentCase.Critical_Shields_Parameter = header.thetaCritical;
  spec.Sediment_Density = header.relativeDensity;
  spec.Water_Temperature = header.waterTemperature;
  // The slope file has to exist only when the header switches bed-slope effects on. Any switch
  // other than 0 or 1 stops the run.
  if (header.bedSlopeSwitch == 0) {
    spec.bedSlopeEffect = false;
  } else if (header.bedSlopeSwitch == 1) {
    spec.bedSlopeEffect = true;
    if (!platform::FileExists(spec.tableSlopeFile))
      core::ErrorStop("ERR: File not found :" + spec.tableSlopeFile);
  } else {
    core::ErrorStop("ERR: Invalid Value for Inclusion of Bed-Slope Effects");
  }
  spec.pureCurrentCase.Include_Bed_Slope_Effect = header.bedSlopeSwitch;
  // A Cb description of 0 selects theory 1 and 1 selects theory 2. Any other value leaves the
  // pure-current theory at what it was.
  if (header.cbDescription == 0) spec.pureCurrentCase.Transport_Theory = 1;
  if (header.cbDescription == 1) spec.pureCurrentCase.Transport_Theory = 2;
  CheckTableGammas(spec);
}

void ReadWavesPlusCurrent(const Section* target, RunSpec& spec) {
  const Section* s = FindSection(target, "Case_Waves_Plus_Current");
  auto& wc = spec.wavesCurrent;
  ReadInt(s, "Transport_Theory", wc.Transport_Theory);
  // Theory 0 takes density and temperature from the table header in ReadTable, so they are read
  // here only for the other theories.
  if (wc.Transport_Theory != 0) {
    ReadFloat(s, "Sediment_Density", spec.Sediment_Density);
    ReadFloat(s, "Water_Temperature", spec.Water_Temperature);
    ReadInt(s, "Type_of_Bed_Transp_Coeff_B", wc.Type_of_Bed_Transp_Coeff_B);
    // Any non-zero type means a map of B; only 0 reads the constant.
    if (wc.Type_of_Bed_Transp_Coeff_B != 0)
      ReadString(s, "Bed_Transp_Coeff_Map", wc.Bed_Transp_Coeff_Map);
    else
      ReadFloat(s, "Bed_Transp_Coeff_B", wc.Bed_Transp_Coeff_B);
  }
  CheckWavesAndCurrentCase(spec);
  // The table's file name is read whatever the theory, but the table is opened only for theory 0,
  // after the case check.
  s = FindSection(target, "Sediment_Transport_Table");
  ReadString(s, "File_Name", spec.table.File_Name);
  if (wc.Transport_Theory == 0) ReadTable(spec);
}

void ReadPureCurrent(const Section* target, RunSpec& spec) {
  const Section* s = FindSection(target, "Case_Pure_Current");
  auto& pc = spec.pureCurrentCase;
  ReadInt(s, "Transport_Theory", pc.Transport_Theory);
  ReadFloat(s, "Critical_Shields_Parameter", pc.Critical_Shields_Parameter);
  ReadFloat(s, "Sediment_Density", spec.Sediment_Density);
  ReadFloat(s, "Water_Temperature", spec.Water_Temperature);
  ReadInt(s, "Include_Bed_Slope_Effect", pc.Include_Bed_Slope_Effect);
  CheckPureCurrentCase(spec);
}

void ReadResistance(const Section* target, RunSpec& spec) {
  const Section* s = FindSection(target, "Bed_Resistance");
  auto& r = spec.resistance;
  ReadInt(s, "Bed_Resistance_Descr", r.Bed_Resistance_Descr);
  RequireSwitch("Bed_Resistance_Descr", r.Bed_Resistance_Descr, 1);
  ReadInt(s, "Bed_Resistance_Format", r.Bed_Resistance_Format);
  // Any non-zero format reads a map. For a constant, the keyword depends on the description:
  // Manning for 0, Chezy for 1.
  if (r.Bed_Resistance_Format != 0)
    ReadString(s, "Resistance_Map", r.Resistance_Map);
  else if (r.Bed_Resistance_Descr == 0)
    ReadFloat(s, "Constant_Manning", r.constant);
  else
    ReadFloat(s, "Constant_Chezy", r.constant);
  // Only a constant is checked here; a map is left to CheckResistance.
  if (r.Bed_Resistance_Format == 0)
    RequirePositive(r.Bed_Resistance_Descr == 0 ? "Constant_Manning" : "Constant_Chezy",
                    r.constant);
  CheckResistance(spec);
}

void ReadFixedBed(const Section* target, RunSpec& spec) {
  bool missing = false;
  // An absent section returns at once and leaves the defaults, so no fixed bed is used.
  const Section* s = FindSection(target, "Fixed_Bed", std::nullopt, &missing);
  if (missing) return;
  auto& f = spec.fixedBed;
  ReadLogical(s, "Fixed_Bed_Exists", f.Fixed_Bed_Exists);
  if (!f.Fixed_Bed_Exists) return;
  ReadLogical(s, "Map_Used_for_Fixed_Bed", f.Map_Used_for_Fixed_Bed);
  if (f.Map_Used_for_Fixed_Bed) {
    ReadString(s, "Name_of_Fixed_Bed_Map", f.Name_of_Fixed_Bed_Map);
    CheckFixedBed(spec);
  } else {
    ReadFloat(s, "Constant_Fixed_Level", f.Constant_Fixed_Level);
    RequireFinite("Constant_Fixed_Level", f.Constant_Fixed_Level);
  }
}

void ReadSediment(const Section* target, RunSpec& spec) {
  const Section* s = FindSection(target, "Sediment_Description");
  auto& sd = spec.sediment;
  ReadFloat(s, "Porosity", sd.Porosity);
  // The bed's solid fraction 1 − n divides the transport: a porosity of 1 leaves no bed.
  if (!(sd.Porosity >= 0.0f && sd.Porosity < 1.0f))
    core::ErrorStop("ERR: Porosity = " + Shown(sd.Porosity) + ", expected 0 <= value < 1");
  ReadInt(s, "Sediment_Size_Format", sd.Sediment_Size_Format);
  // Only format 1 reads a map. Every other value reads the constant d50 and sorting, which must
  // lie in their ranges.
  if (sd.Sediment_Size_Format == 1) {
    ReadString(s, "Sediment_Map", sd.Sediment_Map);
  } else {
    ReadFloat(s, "Sediment_Size_d50", sd.Sediment_Size_d50);
    RequireRange("Sediment_Size_d50", sd.Sediment_Size_d50, kMinGrainSize, kMaxGrainSize,
                 kGrainSizeRange);
    ReadFloat(s, "Geometric_Deviation_Sg", sd.Geometric_Deviation_Sg);
    RequireRange("Geometric_Deviation_Sg", sd.Geometric_Deviation_Sg, 1.0, kMaxSortingSg,
                 kSortingRange);
  }
  CheckSediment(spec);
}

void ReadSubarea(const Section* target, RunSpec& spec) {
  // The defaults are the whole allowed area, so an absent keyword keeps that edge.
  Area area = AllowedArea(spec);
  spec.J_first = area.jFirst;
  spec.J_last = area.jLast;
  spec.K_first = area.kFirst;
  spec.K_last = area.kLast;
  const Section* s = FindSection(target, "Subarea");
  ReadInt(s, "J_first", spec.J_first);
  ReadInt(s, "J_last", spec.J_last);
  ReadInt(s, "K_first", spec.K_first);
  ReadInt(s, "K_last", spec.K_last);
  CheckArea(spec);
}

void ReadTimes(const Section* target, RunSpec& spec) {
  // The defaults cover the whole hydrodynamic file, one sediment step per file step. For example,
  // 100 steps give 0 to 99.
  spec.Start_Time_of_Sediment_Calc = 0;
  spec.End_Time_of_Sediment_Calc = spec.hydro.stepCount - 1;
  spec.HD_Time_Steps_per_Sediment_Calc = 1;
  const Section* s = FindSection(target, "Miscellaneous_Options");
  ReadInt(s, "Start_Time_of_Sediment_Calc", spec.Start_Time_of_Sediment_Calc);
  ReadInt(s, "End_Time_of_Sediment_Calc", spec.End_Time_of_Sediment_Calc);
  ReadInt(s, "HD_Time_Steps_per_Sediment_Calc", spec.HD_Time_Steps_per_Sediment_Calc);
  CheckTimes(spec);
}

void ReadOutput(const Section* target, RunSpec& spec) {
  const Section* s = FindSection(target, "Output_Specification");
  auto& out = spec.output;
  // Result names are read by ReadResultFileName. The time-series name and title are read only when
  // Save_Timeseries is non-zero.
  ReadResultFileName(s, "File_Name", out.File_Name);
  ReadString(s, "Title", out.Title);
  out.Save_Timeseries = ReadFlag(s, "Save_Timeseries");
  if (out.Save_Timeseries) {
    ReadResultFileName(s, "File_Name_TS", out.File_Name_TS);
    ReadString(s, "Title_TS", out.Title_TS);
  }
}

void ReadMorphology(const Section* target, RunSpec& spec) {
  auto& m = spec.morph;
  // The default is the duration of the hydrodynamic file. For example, 100 steps of 30 s give 3000
  // s. dzh_hmin defaults to twice the depth threshold, so 0.1 m gives 0.2 m.
  m.User_Dt_Morph = static_cast<float>(spec.hydro.stepCount) * spec.hydro.dt;
  m.dzh_hmin = 2.0f * spec.hydro.depthThreshold;
  bool missing = false;
  const Section* s = FindSection(target, "Morphological_Parameters", std::nullopt, &missing);
  // An absent section keeps every default, but the checks below still run on them.
  if (!missing) {
    ReadInt(s, "Create_Dtsed_X", m.Create_Dtsed_X);
    ReadInt(s, "Write_Z_new", m.Write_Z_new);
    ReadFloat(s, "User_Dt_Morph", m.User_Dt_Morph);
    ReadInt(s, "Morph_Scheme", m.Morph_Scheme);
    ReadInt(s, "Incl_Filter", m.Incl_Filter);
    ReadInt(s, "Incl_slope", m.Incl_slope);
    ReadFloat(s, "MPM_factor", m.MPM_factor);
    ReadInt(s, "LateralBC", m.LateralBC);
    ReadFloat(s, "dzh_max", m.dzh_max);
    ReadFloat(s, "dzh_hmin", m.dzh_hmin);
  }
  // Zero, negative and NaN values get this message. Infinity passes it and is caught by
  // RequirePositive.
  if (!(m.User_Dt_Morph > 0.0f)) core::ErrorStop("ERR: Max. Morphological time step {USER} = 0");
  RequirePositive("User_Dt_Morph", m.User_Dt_Morph);
  RequireFinite("dzh_hmin", m.dzh_hmin);
  RequireSwitch("Write_Z_new", m.Write_Z_new, 1);
  RequireSwitch("Create_Dtsed_X", m.Create_Dtsed_X, 1);
  RequireSwitch("Morph_Scheme", m.Morph_Scheme, 4);
  // dzh_max lies in (0, 1]. The comparisons are written so that NaN fails.
  if (!(m.dzh_max > 0.0f && m.dzh_max <= 1.0f)) core::ErrorStop("ERR: Max_dz/h outside 0<Value<=1");
  if (m.Incl_Filter < 0 || m.Incl_Filter > 3) core::ErrorStop("ERR: Invalid incl_Filter");
  if (m.Incl_slope < 0 || m.Incl_slope > 1) core::ErrorStop("ERR: Invalid incl_slope");
  // MPM_factor is checked only when the slope term is included.
  if (m.Incl_slope == 1 && !(m.MPM_factor > 0.0f && m.MPM_factor <= 2.0f))
    core::ErrorStop("ERR: Invalid MPM_factor");
  if (m.LateralBC < 0 || m.LateralBC > 2) core::ErrorStop("ERR: Invalid LateralBC");
}

// Each option keyword is read by itself, with the section looked up (and its header logged) for
// every one of them; an absent section leaves every option at its default.
class OptionReader {
 public:
  explicit OptionReader(const Section* target) : target_(target) {}
  // Returns nullptr for an absent section, so Read skips the keyword and the default stays.
  const Section* Find() {
    bool missing = false;
    const Section* s = FindSection(target_, "Option_Parameters", std::nullopt, &missing);
    return missing ? nullptr : s;
  }
  // Looks the section up as the required sections are looked up. It is used where a set option
  // calls for further keywords.
  const Section* Required() { return FindSection(target_, "Option_Parameters"); }
  template <typename T, typename Reader>
  void Read(std::string_view keyword, T& value, Reader reader) {
    if (const Section* s = Find()) reader(s, keyword, value, ReadOptions{});
  }
  void Int(std::string_view keyword, int32_t& value) { Read(keyword, value, ReadInt); }
  void Float(std::string_view keyword, float& value) { Read(keyword, value, ReadFloat); }
  void Logical(std::string_view keyword, bool& value) { Read(keyword, value, ReadLogical); }
  void String(std::string_view keyword, std::string& value) { Read(keyword, value, ReadString); }

 private:
  const Section* target_;
};

void ReadOptionParameters(const Section* target, RunSpec& spec) {
  auto& o = spec.options;
  OptionReader options(target);
  options.Float("Cr_max", o.Cr_max);
  // Cr_max must lie in [0.01, 1]. NaN passes the first test but fails the second.
  if (o.Cr_max > 1.0f) core::ErrorStop("ERR: Invalid Cr_max (max=1.0)");
  if (!(o.Cr_max >= 0.01f)) core::ErrorStop("ERR: Invalid Cr_max (min=0.01)");
  options.Float("Angle_of_repose", o.Angle_of_repose);
  if (!(o.Angle_of_repose >= 15.0f && o.Angle_of_repose <= 45.0f))
    core::ErrorStop("ERR: Invalid Angle_of_repose");
  options.Float("factor_lateral_slope", o.factor_lateral_slope);
  if (!(o.factor_lateral_slope >= 0.0f)) core::ErrorStop("ERR: Invalid factor_lateral_slope");
  RequireNonNegative("factor_lateral_slope", o.factor_lateral_slope);
  options.Float("elong_max", o.elong_max);
  if (!(o.elong_max >= 0.0f)) core::ErrorStop("ERR: Invalid elong_max");
  RequireNonNegative("elong_max", o.elong_max);
  options.Int("Bed_Load_Only", o.Bed_Load_Only);
  RequireSwitch("Bed_Load_Only", o.Bed_Load_Only, 1);
  options.Float("Minimum_morph_step", o.Minimum_morph_step);
  RequireNonNegative("Minimum_morph_step", o.Minimum_morph_step);
  // The minimum step must be a whole number of hydrodynamic steps within 0.001 of a step. With dt
  // = 30 s, 90 s gives q = 3 and passes, while 45 s gives 1.5 and fails. 0 passes. A dt of 0 makes
  // q infinite or NaN, which fails.
  double q = static_cast<double>(o.Minimum_morph_step) / spec.hydro.dt;
  // A quotient beyond any integer is no multiple (and would overflow the rounding).
  if (!(std::fabs(q) < 1e9) || !(std::fabs(q - Nearest(q)) <= 0.001))
    core::ErrorStop("ERR: Min. Morphological time step must be n*dt_HD");

  // The limit flags belong to the table axes, so they are read only when waves use theory 0. The
  // suffixes follow the table axis order, giving keywords such as "Limit_min_V".
  if (spec.withWaves && spec.wavesCurrent.Transport_Theory == 0) {
    static const char* const kSuffix[setup::kTableAxes] = {"V",   "HoD",  "H",    "T",  "Sg",
                                                           "d50", "dddx", "dddy", "gam"};
    for (int i = 0; i < setup::kTableAxes; ++i)
      options.Logical(std::string("Limit_min_") + kSuffix[i], o.Limit_min[static_cast<size_t>(i)]);
    for (int i = 0; i < setup::kTableAxes; ++i)
      options.Logical(std::string("Limit_max_") + kSuffix[i], o.Limit_max[static_cast<size_t>(i)]);
  }

  options.Int("No_of_intern_bnd", o.No_of_intern_bnd);
  // Only three boundaries have room; more, or a negative count, cannot be honoured.
  if (o.No_of_intern_bnd < 0 || o.No_of_intern_bnd > 3)
    core::ErrorStop("ERR: Invalid No_of_intern_bnd (0 to 3)");
  // The defaults lie one point outside the subarea on each side. For example, J_first 0 gives -1.
  // Entries beyond the count keep them.
  o.jf_bnd.fill(spec.J_first - 1);
  o.jl_bnd.fill(spec.J_last + 1);
  o.kf_bnd.fill(spec.K_first - 1);
  o.kl_bnd.fill(spec.K_last + 1);
  o.land_position.fill(0);
  if (o.No_of_intern_bnd >= 1) {
    const Section* s = options.Required();
    // Exactly count entries of each list are read into the front of its array.
    auto count = static_cast<size_t>(o.No_of_intern_bnd);
    ReadIntList(s, "jf_bnd", std::span(o.jf_bnd).first(count));
    ReadIntList(s, "jl_bnd", std::span(o.jl_bnd).first(count));
    ReadIntList(s, "kf_bnd", std::span(o.kf_bnd).first(count));
    ReadIntList(s, "kl_bnd", std::span(o.kl_bnd).first(count));
    ReadIntList(s, "land_position", std::span(o.land_position).first(count));
    CheckInternalBoundaries(spec);
  }

  options.Logical("Correct_wave_heights", o.Correct_wave_heights);
  if (o.Correct_wave_heights) {
    // The wave box defaults to the subarea, with the reference column at its first J.
    o.j_reference_column = spec.J_first;
    o.j_start_w = spec.J_first;
    o.k_start_w = spec.K_first;
    o.j_end_w = spec.J_last;
    o.k_end_w = spec.K_last;
    const Section* s = options.Required();
    ReadFloat(s, "Wave_transmission_coeff", o.Wave_transmission_coeff);
    ReadInt(s, "j_reference_column", o.j_reference_column);
    ReadInt(s, "j_start_w", o.j_start_w);
    ReadInt(s, "k_start_w", o.k_start_w);
    ReadInt(s, "j_end_w", o.j_end_w);
    ReadInt(s, "k_end_w", o.k_end_w);
    CheckWaveBox(spec);
  }

  options.String("liteDUNA_FileName", o.liteDUNA_FileName);
  options.Logical("Use_lite_DUNA", o.Use_lite_DUNA);
  options.Int("lite_steps", o.lite_steps);
  // lite_steps and lite_savefreq are checked only when lite DUNA is used, so other values are
  // allowed otherwise.
  if (o.Use_lite_DUNA && o.lite_steps < 1) core::ErrorStop("ERR: Invalid lite_steps");
  options.Int("lite_savefreq", o.lite_savefreq);
  if (o.Use_lite_DUNA && o.lite_savefreq < 1) core::ErrorStop("ERR: Invalid lite_savefreq");
  options.Float("ST_factor", o.ST_factor);
  RequireNonNegative("ST_factor", o.ST_factor);
}

}  // namespace

void ReadSimulationSpecification(const Section* target, RunSpec& spec) {
  LogKeywordWarnings(target);
  // Incl_Waves must be exactly 0 or 1, and the two flags are derived from it, so exactly one is
  // true.
  const Section* s = FindSection(target, "Type_of_Simulation");
  ReadInt(s, "Incl_Waves", spec.Incl_Waves);
  if (spec.Incl_Waves != 0 && spec.Incl_Waves != 1) core::ErrorStop("ERR: Invalid simulation type");
  spec.pureCurrent = spec.Incl_Waves == 0;
  spec.withWaves = spec.Incl_Waves == 1;

  s = FindSection(target, "HD_Input_Data");
  ReadString(s, "File_Name", spec.hdInput.File_Name);
  // Needs the file name read above. It fills spec.hydro, which the later readers use for defaults
  // and checks.
  InspectHydroFile(spec);

  if (spec.withWaves) {
    ReadWaveInput(target, spec);
    ReadWavesPlusCurrent(target, spec);
  } else {
    ReadPureCurrent(target, spec);
  }
  // Runs for both simulation types, after the case sections that decide whether waves are present.
  ReadResistance(target, spec);
  ReadFixedBed(target, spec);
  ReadSediment(target, spec);
  // The subarea must come before the times and options, whose defaults and boundary checks depend
  // on it.
  ReadSubarea(target, spec);
  ReadTimes(target, spec);
  ReadOutput(target, spec);
  ReadMorphology(target, spec);
  ReadOptionParameters(target, spec);
}

}  // namespace vavaz::setup
