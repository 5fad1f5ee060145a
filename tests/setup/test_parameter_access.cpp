/*
 * Checks the layer that reads typed keyword values from a parsed SPC parameter file and echoes
 * each value into the run log kept beside it. The fixture writes a small file into a scratch
 * folder and opens it. It routes error messages to the run log, then looks up the target and the
 * first section; by then run.log holds ten lines. Each test reads keywords and compares the
 * returned values and the log lines added after those ten. ResetParameterAccess runs in both SetUp
 * and TearDown, so section occurrences remembered by one test cannot reach the next. Free-standing
 * tests cover the log name derived from a parameter file name and the stop for a missing file.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/error_stop.h"
#include "core/run_log.h"
#include "setup/parameter_access.h"
#include "support/test_helpers.h"

namespace vavaz::setup {
namespace {

using vavaz::testing::Lines;
using vavaz::testing::ReadText;
using vavaz::testing::ScopedEnvironment;
using vavaz::testing::ScratchDir;
using vavaz::testing::WriteText;

// Sediment_Description appears twice so occurrence lookup can be tested: occurrence 1 has Porosity
// 0.4 and occurrence 2 has 0.3. Quoted text and bar-delimited names are different value kinds, and
// bar names come back joined to the parameter file's folder. Bounds has three values, enough for a
// two-element list but not for four.
const char* const kFile = R"([KORVA_SEDIMENT_TRANSPORT]
   [Sediment_Description]
      Porosity = 0.4
      Grain_Count = 12
      Use_Slope = 1
      Use_Filter = 0
      Bed_Load_Only = false
      Title = 'Channel run'
      Map = |maps/d50.nc|
      Result = |out/result.nc|
      Integer_As_Real = 3
      Bounds = 10, 30, 40
   EndSect
   [Sediment_Description]
      Porosity = 0.3
   EndSect
EndSect
)";

// Every test gets its own scratch folder and its own run log, with the first Sediment_Description
// section already found.
class ParameterAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetParameterAccess();
    WriteText(dir / "run.spc", kFile);
    // notFound starts true, so the assertion shows the call really wrote the flag.
    bool notFound = true;
    file = OpenParameterFile(dir / "run.spc", true, &notFound);
    ASSERT_FALSE(notFound);
    // Sends error messages into the run log, which lets the stop tests find the ERR line and
    // "Abnormal completion" there. TearDown detaches this channel with -1 before closing the log.
    core::SetErrorLog(core::RunLogChannel());
    // FindTarget and FindSection write the Target and Section lines that are part of the ten lines
    // KeywordLines skips.
    target = FindTarget(file, "KORVA_SEDIMENT_TRANSPORT");
    section = FindSection(target, "Sediment_Description", 1);
  }
  void TearDown() override {
    core::SetErrorLog(-1);
    core::CloseRunLog();
    ResetParameterAccess();
  }
  // Log lines after the header, target and section lines.
  std::vector<std::string> KeywordLines() {
    // The 10 matches the header size that LogFileHeaderTargetAndSection asserts, so both change
    // together if the header grows.
    auto lines = Lines(ReadText(dir / "run.log"));
    return {lines.begin() + 10, lines.end()};
  }
  // KRVUTIL_LOG_NOPATH is removed so result paths are logged with their folder unless a test sets
  // it, as ResultPathLoggedWithoutFolderOnRequest does.
  ScopedEnvironment env{{"BUILDMODE", "NIGHT"}, {"KRVUTIL_LOG_NOPATH", std::nullopt}};
  ScratchDir dir;
  const ParameterFile* file = nullptr;
  const Section* target = nullptr;
  const Section* section = nullptr;
};

TEST_F(ParameterAccess, LogFileHeaderTargetAndSection) {
  auto lines = Lines(ReadText(dir / "run.log"));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[5], "Target: KORVA_SEDIMENT_TRANSPORT");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "");
  // "Section: Sediment_Description " is 30 characters, and 40 dashes pad it to the 70 that the
  // next check requires.
  EXPECT_EQ(lines[9], "Section: Sediment_Description " + std::string(40, '-'));
  EXPECT_EQ(lines[9].size(), 70u);
}

TEST_F(ParameterAccess, EveryGetterLogsValueOrDefault) {
  // Each variable that receives a missing keyword starts with a distinctive value, which proves a
  // missing keyword leaves it untouched and logs it with "(default)".
  float porosity = 0.0f, missingFloat = 0.25f, fromInteger = 0.0f;
  int32_t grains = 0, missingInt = -7;
  bool slope = false, filter = true, bedLoad = true, missingLogical = true;
  std::string title, map, result, missingText = "keep";
  std::array<int32_t, 2> bounds{}, missingBounds{1, 2};
  bool missing = false;

  ReadFloat(section, "Porosity", porosity, {.missing = &missing});
  EXPECT_FALSE(missing);
  // The same flag is reused: the read above left it false, and this missing keyword turns it true.
  ReadFloat(section, "No_Such_Float", missingFloat, {.missing = &missing});
  EXPECT_TRUE(missing);
  // A plain integer is accepted where a real is asked for (3 becomes 3.0f), and Use_Filter = 0 is
  // accepted as a logical.
  ReadFloat(section, "Integer_As_Real", fromInteger);
  ReadInt(section, "Grain_Count", grains);
  ReadInt(section, "No_Such_Int", missingInt);
  ReadLogical(section, "Use_Slope", slope);
  ReadLogical(section, "Use_Filter", filter);
  ReadLogical(section, "Bed_Load_Only", bedLoad);
  ReadLogical(section, "No_Such_Logical", missingLogical);
  ReadString(section, "Title", title);
  ReadString(section, "Map", map);
  ReadString(section, "No_Such_Text", missingText);
  ReadResultFileName(section, "Result", result);
  // Only as many values as the array holds are read, so Bounds gives {10, 30} and its third value
  // 40 is ignored.
  ReadIntList(section, "Bounds", bounds);
  ReadIntList(section, "No_Such_List", missingBounds, &missing);
  EXPECT_TRUE(missing);

  EXPECT_EQ(porosity, 0.4f);
  EXPECT_EQ(missingFloat, 0.25f);
  EXPECT_EQ(fromInteger, 3.0f);
  EXPECT_EQ(grains, 12);
  EXPECT_EQ(missingInt, -7);
  EXPECT_TRUE(slope);
  EXPECT_FALSE(filter);
  EXPECT_FALSE(bedLoad);
  EXPECT_TRUE(missingLogical);
  EXPECT_EQ(title, "Channel run");
  EXPECT_EQ(map, (dir.path() / "maps/d50.nc").string());
  EXPECT_EQ(missingText, "keep");
  EXPECT_EQ(result, (dir.path() / "out/result.nc").string());
  EXPECT_EQ(bounds, (std::array<int32_t, 2>{10, 30}));
  EXPECT_EQ(missingBounds, (std::array<int32_t, 2>{1, 2}));

  // Logicals are logged as True or False. Each list value is followed by a blank, so a defaulted
  // list ends with two blanks before "(default)". Bar file names are logged with their full path.
  const std::vector<std::string> expected = {
      "    Porosity : 0.4",
      "    No_Such_Float : 0.25 (default)",
      "    Integer_As_Real : 3",
      "    Grain_Count : 12",
      "    No_Such_Int : -7 (default)",
      "    Use_Slope : True",
      "    Use_Filter : False",
      "    Bed_Load_Only : False",
      "    No_Such_Logical : True (default)",
      "    Title : Channel run",
      "    Map : " + (dir.path() / "maps/d50.nc").string(),
      "    No_Such_Text : keep (default)",
      "    Result : " + (dir.path() / "out/result.nc").string(),
      "    Bounds : 10 30 ",
      "    No_Such_List : 1 2  (default)",
  };
  EXPECT_EQ(KeywordLines(), expected);
}

TEST_F(ParameterAccess, OccurrencesAreRememberedForSections) {
  // Asking for occurrence 2 makes the module remember it for this section name.
  const Section* second = FindSection(target, "Sediment_Description", 2);
  float porosity = 0.0f;
  ReadFloat(second, "Porosity", porosity);
  EXPECT_EQ(porosity, 0.3f);
  // No occurrence given: the remembered 2 applies.
  EXPECT_EQ(FindSection(target, "Sediment_Description"), second);
  bool missing = false;
  // Occurrence 3 does not exist; because a flag is passed, the lookup returns nullptr and sets the
  // flag instead of stopping.
  EXPECT_EQ(FindSection(target, "Sediment_Description", 3, &missing), nullptr);
  EXPECT_TRUE(missing);
}

TEST_F(ParameterAccess, ResultPathLoggedWithoutFolderOnRequest) {
  // Only the logged text loses its folder; the returned name is unchanged.
  ScopedEnvironment noPath({{"KRVUTIL_LOG_NOPATH", "1"}});
  std::string result;
  ReadResultFileName(section, "Result", result);
  EXPECT_EQ(result, (dir.path() / "out/result.nc").string());  // the name used keeps its path
  EXPECT_EQ(KeywordLines().back(), "    Result : result.nc");
}

TEST_F(ParameterAccess, MissingSectionWithFlagLogsHeaderOnly) {
  bool missing = false;
  // The Section line is padded to 70 characters with dashes but always keeps one blank: here 9
  // characters of "Section: " plus a 60-character name make 69, and the blank makes 70.
  EXPECT_EQ(FindSection(target, "A_Section_With_A_Rather_Long_Name_That_Fills_The_Line_Up_Now", 1,
                        &missing),
            nullptr);
  EXPECT_TRUE(missing);
  auto line = KeywordLines().back();
  EXPECT_EQ(line, "Section: A_Section_With_A_Rather_Long_Name_That_Fills_The_Line_Up_Now ");
  EXPECT_EQ(line.size(), 70u);  // 69 characters of text: one blank, no dashes
}

// Without a missing flag, a failed lookup throws core::StopRequest carrying the "SPC
// section/target ... not found" text rather than returning nullptr.
TEST_F(ParameterAccess, MissingSectionOrTargetWithoutFlagStops) {
  try {
    FindSection(target, "Absent");
    FAIL();
  } catch (const core::StopRequest& stop) {
    EXPECT_EQ(stop.message, "SPC section: Absent not found");
  }
  try {
    FindTarget(file, "ABSENT");
    FAIL();
  } catch (const core::StopRequest& stop) {
    EXPECT_EQ(stop.message, "SPC target: ABSENT not found");
  }
}

// A parameter of the wrong type, or too few of them, stops the run instead of quietly keeping
// this and every later keyword at its default. The keyword's line comes first in the log.
TEST_F(ParameterAccess, WrongTypesStopWithKeywordSectionAndValue) {
  struct Case {
    std::function<void()> read;
    const char* keywordLine;
    const char* message;
  };
  int32_t i = 0;
  float f = 0.0f;
  bool b = false;
  std::string s;
  std::array<int32_t, 4> list{};
  // The message names the keyword, the section, the value found and its kind, and the kind
  // expected. The index 2 case asks for a second parameter of Grain_Count, which has only one.
  const Case cases[] = {
      {[&] { ReadInt(section, "Porosity", i); }, "    Porosity : ",
       "ERR: Keyword Porosity in section Sediment_Description: found 0.4 (a real number), expected "
       "an integer"},
      {[&] { ReadLogical(section, "Porosity", b); }, "    Porosity : ",
       "ERR: Keyword Porosity in section Sediment_Description: found 0.4 (a real number), expected "
       "a logical (true, false or an integer)"},
      {[&] { ReadFloat(section, "Title", f); }, "    Title : ",
       "ERR: Keyword Title in section Sediment_Description: found 'Channel run' (a text in "
       "quotes), expected a real number"},
      {[&] { ReadInt(section, "Bed_Load_Only", i); }, "    Bed_Load_Only : ",
       "ERR: Keyword Bed_Load_Only in section Sediment_Description: found false (a logical (true "
       "or false)), expected an integer"},
      {[&] { ReadString(section, "Grain_Count", s); }, "    Grain_Count : ",
       "ERR: Keyword Grain_Count in section Sediment_Description: found 12 (an integer), expected "
       "a text in quotes or a file name in bars"},
      {[&] { ReadIntList(section, "Bounds", list); }, "    Bounds : ",
       "ERR: Keyword Bounds in section Sediment_Description: found 3 parameters, expected at least "
       "4"},
      {[&] { ReadInt(section, "Grain_Count", i, {.index = 2}); }, "    Grain_Count : ",
       "ERR: Keyword Grain_Count in section Sediment_Description: found 1 parameter, expected at "
       "least 2"},
  };
  // Each case appends to the same log, so only its last three lines are checked. The keyword line
  // is written before the type check fails, and ReportStop adds the message and "Abnormal
  // completion" after it.
  for (const auto& c : cases) {
    try {
      c.read();
      ADD_FAILURE() << c.message;
    } catch (const core::StopRequest& stop) {
      core::ReportStop(stop);
      EXPECT_EQ(stop.message, c.message);
      auto lines = KeywordLines();
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines[lines.size() - 3], c.keywordLine);
      EXPECT_EQ(lines[lines.size() - 2], c.message);
      EXPECT_EQ(lines.back(), "Abnormal completion");
    }
  }
}

TEST(RunLogName, ExtensionOfTheFileNameReplacedOrLogAppended) {
  EXPECT_EQ(RunLogNameFor("run.spc"), "run.log");
  EXPECT_EQ(RunLogNameFor("run"), "run.log");
  EXPECT_EQ(RunLogNameFor("cases/run.v2.spc  "), "cases/run.v2.log");
  // A dot in a folder name is not an extension.
  EXPECT_EQ(RunLogNameFor("a.b\\run"), "a.b\\run.log");
  EXPECT_EQ(RunLogNameFor("v1.2/run"), "v1.2/run.log");
  // A parameter file whose log would be itself gets ".log" appended.
  EXPECT_EQ(RunLogNameFor("case/case.log"), "case/case.log.log");
}

// No fixture runs here, so no log is open; the stop message is checked directly on the exception.
TEST(OpenParameterFile, MissingFileWithoutFlagStops) {
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  try {
    OpenParameterFile("/nonexistent/run.spc");
    FAIL();
  } catch (const core::StopRequest& stop) {
    EXPECT_EQ(stop.message, "SPC file: /nonexistent/run.spc not found");
  }
}

}  // namespace
}  // namespace vavaz::setup
