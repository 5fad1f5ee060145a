// The keyword reference of the manual (docs/manual/keywords.md) against the keywords the engine
// reads: the parameter-file reader logs every keyword it reads under its section, so parameter
// files of every kind (pure current with constants and with maps, Bijker with a constant and a
// map of B, wave tables) together show every keyword the engine knows.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <utility>

#include "setup/known_keywords.h"
#include "setup/transport_table.h"
#include "spec_harness.h"
#include "support/grid_fixtures.h"

namespace vavaz::setup {
namespace {

using testing::Hydro;
using testing::PureCurrentSpec;
using testing::ReadSpec;
using testing::ScratchDir;
using testing::SpecText;
using testing::Waves;
using testing::WaveSpec;
namespace ts = vavaz::testsupport;

using Entry = std::pair<std::string, std::string>;  // section, keyword

// Every (section, keyword) of a run log: "Section: NAME" headers and keyword lines indented by
// four blanks, "    NAME : value".
std::set<Entry> LoggedKeywords(const std::string& log) {
  static const std::regex section("^Section: ([A-Za-z_0-9]+)");
  static const std::regex keyword("^    ([A-Za-z_][A-Za-z_0-9]*) : ");
  std::set<Entry> found;
  std::string current;
  std::smatch match;
  for (const std::string& line : testing::Lines(log)) {
    if (std::regex_search(line, match, section))
      current = match[1];
    else if (!current.empty() && std::regex_search(line, match, keyword))
      found.insert({current, match[1]});
  }
  return found;
}

// Every (section, keyword) of the reference: "## Section `NAME`" headings and table rows whose
// first cell names one or more keywords in backticks.
std::set<Entry> DocumentedKeywords(const std::string& page) {
  static const std::regex heading("^## Section `([A-Za-z_0-9]+)`");
  static const std::regex name("`([A-Za-z_][A-Za-z_0-9]*)`");
  std::set<Entry> found;
  std::string current;
  std::smatch match;
  for (const std::string& line : testing::Lines(page)) {
    if (std::regex_search(line, match, heading)) {
      current = match[1];
      continue;
    }
    if (current.empty() || line.rfind("| `", 0) != 0) continue;
    const std::string firstCell = line.substr(1, line.find('|', 1) - 1);
    for (std::sregex_iterator it(firstCell.begin(), firstCell.end(), name), end; it != end; ++it)
      found.insert({current, (*it)[1]});
  }
  return found;
}

// A map on the 4 × 3 hydrodynamic grid with items of value 0.2 (d50 in mm, Sg, B or a level).
void WriteMap(const std::string& path, int items) {
  ts::FixtureFile file;
  file.grid = Hydro().grid;
  file.time.stepCount = 1;
  for (int i = 0; i < items; ++i)
    file.dynamicItems.push_back({999, i == 0 ? "a" : "b", 0, [](int, int, int) { return 1.2f; }});
  ts::WriteFixtureFile(path, file);
}

// Parameter files that together reach every keyword.
std::vector<std::pair<const char*, std::function<SpecText(const ScratchDir&)>>> Runs() {
  auto withOptions = [](SpecText text) {
    text.Set("Fixed_Bed", "Fixed_Bed_Exists = true")
        .Set("Output_Specification", "Save_Timeseries = 1")
        .Set("Morphological_Parameters", "Write_Z_new = 1");
    for (const char* line : {"No_of_intern_bnd = 1", "jf_bnd = 0", "jl_bnd = 3", "kf_bnd = 1",
                             "kl_bnd = 1", "land_position = -1", "Correct_wave_heights = true"})
      text.Set("Option_Parameters", line);
    return text;
  };
  return {
      {"pure current, constants",
       [=](const ScratchDir&) { return withOptions(PureCurrentSpec()); }},
      {"pure current, maps",
       [=](const ScratchDir& dir) {
         WriteMap(dir / "sediment.nc", 2);
         WriteMap(dir / "resistance.nc", 1);
         WriteMap(dir / "fixed.nc", 1);
         SpecText text = withOptions(PureCurrentSpec());
         text.Set("Sediment_Description", "Sediment_Size_Format = 1")
             .Set("Sediment_Description", "Sediment_Map = |sediment.nc|")
             .Set("Bed_Resistance", "Bed_Resistance_Format = 1")
             .Set("Bed_Resistance", "Resistance_Map = |resistance.nc|")
             .Set("Fixed_Bed", "Map_Used_for_Fixed_Bed = true")
             .Set("Fixed_Bed", "Name_of_Fixed_Bed_Map = |fixed.nc|");
         return text;
       }},
      {"Bijker, constant B, Chezy",
       [](const ScratchDir&) {
         SpecText text = WaveSpec();
         text.Set("Bed_Resistance", "Bed_Resistance_Descr = 1");
         return text;
       }},
      {"Bijker, map of B",
       [](const ScratchDir& dir) {
         WriteMap(dir / "b.nc", 1);
         SpecText text = WaveSpec();
         text.Set("Case_Waves_Plus_Current", "Type_of_Bed_Transp_Coeff_B = 1")
             .Set("Case_Waves_Plus_Current", "Bed_Transp_Coeff_Map = |b.nc|");
         return text;
       }},
      {"table",
       [](const ScratchDir& dir) {
         WriteTableFile(dir / "table.dat", testing::SmallTable());
         SpecText text = WaveSpec();
         text.Set("Case_Waves_Plus_Current", "Transport_Theory = 0")
             .Set("Option_Parameters", "Cr_max = 1.0");  // an absent section logs no keyword
         return text;
       }},
  };
}

TEST(Keywords, ReferenceMatchesWhatTheEngineReads) {
  std::set<Entry> read;
  for (const auto& [name, make] : Runs()) {
    ScratchDir dir;
    ts::WriteHydroFile(dir / "hd.nc", Hydro());
    ts::WriteWaveFile(dir / "waves.nc", Waves());
    auto result = ReadSpec(dir, make(dir));
    ASSERT_FALSE(result.stop) << name << ": " << *result.stop;
    auto logged = LoggedKeywords(result.log);
    EXPECT_GT(logged.size(), 20u) << name;
    read.insert(logged.begin(), logged.end());
  }
  const std::set<Entry> documented = DocumentedKeywords(
      testing::ReadText(std::string(VAVAZ_SOURCE_DIR) + "/docs/manual/keywords.md"));
  ASSERT_GT(documented.size(), 100u);
  for (const auto& [section, keyword] : read)
    EXPECT_TRUE(documented.count({section, keyword}))
        << section << " / " << keyword << " is read but not in docs/manual/keywords.md";
  for (const auto& [section, keyword] : documented)
    EXPECT_TRUE(read.count({section, keyword}))
        << section << " / " << keyword << " is documented but the engine does not read it";
  // The table behind the parameter file's warnings knows the same keywords.
  std::set<Entry> known;
  for (const SectionKeywords& entry : KnownKeywords())
    for (std::string_view keyword : entry.keywords)
      known.insert({std::string(entry.section), std::string(keyword)});
  EXPECT_EQ(known, read);
}

// The parameter-file fuzz harness's dictionary holds every section and keyword the engine knows,
// so that its inputs reach every reader.
TEST(Keywords, FuzzDictionaryHoldsEverySectionAndKeyword) {
  const std::string dictionary =
      testing::ReadText(std::string(VAVAZ_SOURCE_DIR) + "/tests/fuzz/parameter_file.dict");
  std::set<std::string> entries;
  for (const std::string& line : testing::Lines(dictionary))
    if (line.size() > 2 && line.front() == '"' && line.back() == '"')
      entries.insert(line.substr(1, line.size() - 2));
  for (const SectionKeywords& entry : KnownKeywords()) {
    EXPECT_TRUE(entries.count(std::string(entry.section))) << entry.section;
    for (std::string_view keyword : entry.keywords)
      EXPECT_TRUE(entries.count(std::string(keyword))) << entry.section << " / " << keyword;
  }
}

// The two parsers on their own: a log and a page of three keywords each.
TEST(Keywords, LogAndPageParsers) {
  const std::string log =
      "Target: KORVA_SEDIMENT_TRANSPORT\nSection: Subarea  (found)\n    J_first : 0 (default)\n"
      "    K_last : 2\n  Data File Summary\n Title : x\nSection: Fixed_Bed\n"
      "    Fixed_Bed_Exists : True\n";
  EXPECT_EQ(LoggedKeywords(log),
            (std::set<Entry>{
                {"Subarea", "J_first"}, {"Subarea", "K_last"}, {"Fixed_Bed", "Fixed_Bed_Exists"}}));
  const std::string page =
      "## Section `Subarea` (required)\n| Keyword | Type |\n|---|---|\n| `J_first` | integer | "
      "`J_last` |\n## Section `Option_Parameters`\n| `jf_bnd`, `jl_bnd` | list |\n";
  EXPECT_EQ(DocumentedKeywords(page), (std::set<Entry>{{"Subarea", "J_first"},
                                                       {"Option_Parameters", "jf_bnd"},
                                                       {"Option_Parameters", "jl_bnd"}}));
}

}  // namespace
}  // namespace vavaz::setup
