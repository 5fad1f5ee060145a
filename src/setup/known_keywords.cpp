/*
 * Checks a parsed target against a fixed table of the sections and keywords the engine reads, and
 * turns what does not match into warnings for the run log. The table is built once, on first use,
 * and kept in a function-local static. KeywordWarnings walks the target's sections in file order
 * and flags repeated sections, unknown keywords in known sections, and repeated known keywords.
 * For an unknown keyword it suggests the nearest known name, found by case-insensitive edit
 * distance. Findings are sorted by line before LogKeywordWarnings prefixes each with "WARNING: "
 * and writes it.
 */
#include "setup/known_keywords.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/run_log.h"

namespace vavaz::setup {

namespace {

// The names are built only on the first call and kept in a static vector, so the returned views
// stay valid for the whole run. All nine "Limit_min_" names come before the nine "Limit_max_"
// names.
std::vector<std::string_view> LimitKeywords() {
  static const char* const kSuffix[] = {"V", "HoD", "H", "T", "Sg", "d50", "dddx", "dddy", "gam"};
  static std::vector<std::string> names;
  if (names.empty())
    for (const char* bound : {"Limit_min_", "Limit_max_"})
      for (const char* suffix : kSuffix) names.push_back(std::string(bound) + suffix);
  return {names.begin(), names.end()};
}

// Option_Parameters gets the six leading options, then the eighteen limit names, then the
// remaining options, in that order.
std::vector<SectionKeywords> MakeTable() {
  std::vector<std::string_view> options = {"Cr_max",    "Angle_of_repose", "factor_lateral_slope",
                                           "elong_max", "Bed_Load_Only",   "Minimum_morph_step"};
  for (std::string_view limit : LimitKeywords()) options.push_back(limit);
  options.insert(options.end(),
                 {"No_of_intern_bnd", "jf_bnd", "jl_bnd", "kf_bnd", "kl_bnd", "land_position",
                  "Correct_wave_heights", "Wave_transmission_coeff", "j_reference_column",
                  "j_start_w", "k_start_w", "j_end_w", "k_end_w", "liteDUNA_FileName",
                  "Use_lite_DUNA", "lite_steps", "lite_savefreq", "ST_factor"});
  return {
      {"Type_of_Simulation", {"Incl_Waves"}},
      {"HD_Input_Data", {"File_Name"}},
      {"Wave_Input_Data",
       {"File_Name", "Type_of_Wave_Height", "Type_of_Wave_Period", "Item_No_for_Height",
        "Item_No_for_Period", "Item_No_for_Direction", "Wave_period", "Interpolate", "J_Origo",
        "K_Origo"}},
      {"Wave_Breaking_Parameters", {"Gamma1", "Gamma2"}},
      {"Case_Waves_Plus_Current",
       {"Transport_Theory", "Sediment_Density", "Water_Temperature", "Type_of_Bed_Transp_Coeff_B",
        "Bed_Transp_Coeff_Map", "Bed_Transp_Coeff_B"}},
      {"Sediment_Transport_Table", {"File_Name"}},
      {"Case_Pure_Current",
       {"Transport_Theory", "Critical_Shields_Parameter", "Sediment_Density", "Water_Temperature",
        "Include_Bed_Slope_Effect"}},
      {"Bed_Resistance",
       {"Bed_Resistance_Descr", "Bed_Resistance_Format", "Resistance_Map", "Constant_Manning",
        "Constant_Chezy"}},
      {"Fixed_Bed",
       {"Fixed_Bed_Exists", "Map_Used_for_Fixed_Bed", "Name_of_Fixed_Bed_Map",
        "Constant_Fixed_Level"}},
      {"Sediment_Description",
       {"Porosity", "Sediment_Size_Format", "Sediment_Map", "Sediment_Size_d50",
        "Geometric_Deviation_Sg"}},
      {"Subarea", {"J_first", "J_last", "K_first", "K_last"}},
      {"Miscellaneous_Options",
       {"Start_Time_of_Sediment_Calc", "End_Time_of_Sediment_Calc",
        "HD_Time_Steps_per_Sediment_Calc"}},
      {"Output_Specification",
       {"File_Name", "Title", "Save_Timeseries", "File_Name_TS", "Title_TS"}},
      {"Morphological_Parameters",
       {"Create_Dtsed_X", "Write_Z_new", "User_Dt_Morph", "Morph_Scheme", "Incl_Filter",
        "Incl_slope", "MPM_factor", "LateralBC", "dzh_max", "dzh_hmin"}},
      {"Option_Parameters", options},
  };
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Single-character insertions, deletions and substitutions that turn a into b.
size_t EditDistance(const std::string& a, const std::string& b) {
  // Keeps one row of the dynamic-programming table. row[j] starts as the distance from an empty
  // prefix of a to the first j characters of b.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal carries the previous row's value at j-1, which the in-place overwrite would
    // otherwise lose.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      // Deletion, insertion and substitution (free on a match) respectively. For example, "gama"
      // against "gamma" ends at 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The lookup is exact and case-sensitive, so a section whose name differs only in case is treated
// as unknown and its keywords are not checked.
const SectionKeywords* KnownSection(std::string_view name) {
  for (const SectionKeywords& entry : KnownKeywords())
    if (entry.section == name) return &entry;
  return nullptr;
}

std::string LinePrefix(int line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

std::span<const SectionKeywords> KnownKeywords() {
  static const std::vector<SectionKeywords> table = MakeTable();
  return table;
}

std::string NearestKeyword(std::string_view written, const std::vector<std::string_view>& known) {
  // Both sides are lowered, so a case-only difference costs nothing.
  std::string lower = Lower(written);
  std::string best;
  size_t bestDistance = 0;
  for (std::string_view candidate : known) {
    size_t distance = EditDistance(lower, Lower(candidate));
    // The first candidate is always taken. On a tie the earlier candidate in the table wins,
    // because only a strictly smaller distance replaces it.
    if (best.empty() || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // Meant, not merely short: a third of the name may differ, at least two characters.
  size_t allowed = std::max<size_t>(2, lower.size() / 3);
  return bestDistance <= allowed ? best : std::string();
}

std::vector<std::string> KeywordWarnings(const platform::Section& target) {
  std::vector<std::pair<int, std::string>> found;
  std::set<std::string> sectionsSeen;
  for (const auto& section : target.sections) {
    const SectionKeywords* known = KnownSection(section->name);
    // The name is recorded before the known-section check, so a repeated unknown section is
    // reported too.
    if (!sectionsSeen.insert(section->name).second) {
      found.emplace_back(section->line, LinePrefix(section->line) + "section [" + section->name +
                                            "] given again; the first one counts");
      continue;
    }
    // Keywords of sections not in the table get no warnings at all.
    if (!known) continue;
    std::set<std::string> keywordsSeen;
    for (const auto& keyword : section->keywords) {
      std::string where = " in [" + section->name + "]";
      // An unknown keyword is never added to keywordsSeen, so each repetition of it is reported as
      // unknown rather than as given again.
      if (std::find(known->keywords.begin(), known->keywords.end(), keyword.name) ==
          known->keywords.end()) {
        std::string nearest = NearestKeyword(keyword.name, known->keywords);
        found.emplace_back(keyword.line,
                           LinePrefix(keyword.line) + "unknown keyword " + keyword.name + where +
                               (nearest.empty() ? std::string(" is not read")
                                                : ", not read (did you mean " + nearest + "?)"));
      } else if (!keywordsSeen.insert(keyword.name).second) {
        found.emplace_back(keyword.line, LinePrefix(keyword.line) + "keyword " + keyword.name +
                                             where + " given again; the first one counts");
      }
    }
  }
  // A stable sort keeps findings that share a line in the order they were found.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> warnings;
  for (auto& [line, text] : found) warnings.push_back(std::move(text));
  return warnings;
}

void LogKeywordWarnings(const platform::Section* target) {
  // A null target, such as one not found in the file, gives no warnings.
  if (!target) return;
  for (const std::string& warning : KeywordWarnings(*target)) core::LogLine("WARNING: " + warning);
}

}  // namespace vavaz::setup
