// The user's files are never destroyed and results appear only when complete: outputs that clash
// with inputs or with each other, the run log's name, two runs at once, runs that end early, and a
// full disk, all with the real engine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "platform/os.h"
#include "run/output_files.h"
#include "run_harness.h"
#include "support/process.h"

namespace vavaz::run {
namespace {

using harness::ChezySpec;
using harness::UniformFlow;
using vavaz::testing::Lines;
using vavaz::testing::ReadText;
using vavaz::testing::ScratchDir;
using vavaz::testing::SpecText;
using vavaz::testing::WriteText;
namespace fs = std::filesystem;

const std::string kEngine = VAVAZ_BINARY;
const std::map<std::string, std::string> kQuiet = {
    {"KORVA_PROGRESS", "NONE"}, {"BUILDMODE", ""}, {"HVX", ""}, {"KRVUTIL_LOG_NOPATH", ""}};

// Every file below a folder with its content.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = ReadText(entry.path().string());
  return files;
}

bool Readable(const std::string& path) {
  gridfile::GridFile record;
  int32_t status = 0;
  bool ok = gridfile::OpenGridFile(path, record, &status);
  if (ok) gridfile::CloseGridFile(record);
  return ok;
}

// The engine's environment with the library that slows or fails its renames and syncs preloaded
// (tests/run/faults/rename_faults.cpp); the variables of the fault are added by the test.
std::map<std::string, std::string> WithRenameFaults() {
  auto environment = kQuiet;
  environment["LD_PRELOAD"] = VAVAZ_RENAME_FAULTS;
  environment["ASAN_OPTIONS"] = "verify_asan_link_order=0";  // the library comes before ASan's
  return environment;
}

// A run that writes every kind of result: result.nc, series.nc, lite.nc and dtsed.x.
SpecText AllResultsSpec() {
  SpecText text = ChezySpec();
  text.Set("Output_Specification", "Save_Timeseries = 1")
      .Set("Output_Specification", "File_Name_TS = |series.nc|")
      .Set("Morphological_Parameters", "Create_Dtsed_X = 1")
      .Set("Option_Parameters", "Use_lite_DUNA = true")
      .Set("Option_Parameters", "liteDUNA_FileName = |lite.nc|");
  return text;
}

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::WriteHydroFile(dir / "hd.nc", UniformFlow({1.0f, 1.2f})); }
  vavaz::testing::ProcessResult Run(const std::string& parameterFile, const SpecText& text) {
    fs::create_directories(fs::path(dir / parameterFile).parent_path());
    WriteText(dir / parameterFile, text.Text());
    return Engine(parameterFile);
  }
  vavaz::testing::ProcessResult Engine(const std::string& parameterFile,
                                       std::map<std::string, std::string> environment = kQuiet) {
    return vavaz::testing::RunProcess(kEngine, {parameterFile}, dir.path().string(), environment);
  }
  ScratchDir dir;
};

TEST(PartName, BesideTheFinalName) {
  EXPECT_EQ(PartNameOf("out/result.nc"), "out/result.nc.part");
  EXPECT_EQ(PartNameOf("dtsed.x"), "dtsed.x.part");
}

TEST_F(OutputFiles, ClashesAreRefusedAndTouchNothing) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> lines;  // section, keyword line
    const char* message;
  };
  const Case cases[] = {
      {"result over the hydrodynamic file",
       {{"Output_Specification", "File_Name = |hd.nc|"}},
       "ERR: Output file hd.nc is the same file as the hydrodynamic file hd.nc"},
      {"time series over the hydrodynamic file",
       {{"Output_Specification", "Save_Timeseries = 1"},
        {"Output_Specification", "File_Name_TS = |./hd.nc|"}},
       "ERR: Output file hd.nc is the same file as the hydrodynamic file hd.nc"},
      {"time series over the result",
       {{"Output_Specification", "Save_Timeseries = 1"},
        {"Output_Specification", "File_Name_TS = |result.nc|"}},
       "ERR: Output file result.nc is the same file as the result file result.nc"},
      {"result through a hard link to the hydrodynamic file",
       {{"Output_Specification", "File_Name = |link.nc|"}},
       "ERR: Output file link.nc is the same file as the hydrodynamic file hd.nc"},
      {"result over the parameter file",
       {{"Output_Specification", "File_Name = |run.spc|"}},
       "ERR: Output file run.spc is the same file as the parameter file run.spc"},
      {"result over the run log",
       {{"Output_Specification", "File_Name = |run.log|"}},
       "ERR: Output file run.log is the same file as the run log file run.log"},
      {"lightweight file over the sediment map",
       {{"Sediment_Description", "Sediment_Size_Format = 1"},
        {"Sediment_Description", "Sediment_Map = |sed.nc|"},
        {"Option_Parameters", "Use_lite_DUNA = true"},
        {"Option_Parameters", "liteDUNA_FileName = |sed.nc|"}},
       "ERR: Output file sed.nc is the same file as the sediment file sed.nc"},
      {"dtsed.x over the fixed-bed map",
       {{"Fixed_Bed", "Fixed_Bed_Exists = true"},
        {"Fixed_Bed", "Map_Used_for_Fixed_Bed = true"},
        {"Fixed_Bed", "Name_of_Fixed_Bed_Map = |dtsed.x|"},
        {"Morphological_Parameters", "Create_Dtsed_X = 1"}},
       "ERR: Output file dtsed.x is the same file as the fixed-bed file dtsed.x"},
      {"result over the wave file",
       {{"Type_of_Simulation", "Incl_Waves = 1"},
        {"Wave_Input_Data", "File_Name = |map.nc|"},
        {"Output_Specification", "File_Name = |map.nc|"}},
       "ERR: Output file map.nc is the same file as the wave file map.nc"},
      {"time series over the resistance map",
       {{"Bed_Resistance", "Bed_Resistance_Format = 1"},
        {"Bed_Resistance", "Resistance_Map = |map.nc|"},
        {"Output_Specification", "Save_Timeseries = 1"},
        {"Output_Specification", "File_Name_TS = |map.nc|"}},
       "ERR: Output file map.nc is the same file as the resistance file map.nc"},
      {"lightweight file over the bed-load coefficient map",
       {{"Type_of_Simulation", "Incl_Waves = 1"},
        {"Case_Waves_Plus_Current", "Transport_Theory = 1"},
        {"Case_Waves_Plus_Current", "Type_of_Bed_Transp_Coeff_B = 1"},
        {"Case_Waves_Plus_Current", "Bed_Transp_Coeff_Map = |map.nc|"},
        {"Option_Parameters", "Use_lite_DUNA = true"},
        {"Option_Parameters", "liteDUNA_FileName = |map.nc|"}},
       "ERR: Output file map.nc is the same file as the coefficient file map.nc"},
      {"result over the table file",
       {{"Type_of_Simulation", "Incl_Waves = 1"},
        {"Case_Waves_Plus_Current", "Transport_Theory = 0"},
        {"Sediment_Transport_Table", "File_Name = |table|"},
        {"Output_Specification", "File_Name = |table.dat|"}},
       "ERR: Output file table.dat is the same file as the table file table.dat"},
      {"lightweight file over the result",
       {{"Option_Parameters", "Use_lite_DUNA = true"},
        {"Option_Parameters", "liteDUNA_FileName = |result.nc|"}},
       "ERR: Output file result.nc is the same file as the result file result.nc"},
      {"temporary name of the result over the hydrodynamic file",
       {{"HD_Input_Data", "File_Name = |result.nc.part|"}},
       "ERR: Output file result.nc.part is the same file as the hydrodynamic file "
       "result.nc.part"},
  };
  ASSERT_EQ(link((dir / "hd.nc").c_str(), (dir / "link.nc").c_str()), 0);
  fs::copy_file(dir / "hd.nc", dir / "sed.nc");
  fs::copy_file(dir / "hd.nc", dir / "map.nc");
  WriteText(dir / "table.dat", "a table\n");
  fs::copy_file(dir / "hd.nc", dir / "dtsed.x");
  fs::copy_file(dir / "hd.nc", dir / "result.nc.part");
  WriteText(dir / "result.nc", "the previous result\n");
  for (const Case& c : cases) {
    SpecText text = ChezySpec();
    for (const auto& [section, line] : c.lines) text.Set(section, line);
    WriteText(dir / "run.spc", text.Text());
    auto before = Snapshot(dir.path());
    auto result = Engine("run.spc");
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.output, std::string(" ") + c.message + "\n") << c.what;
    EXPECT_EQ(Snapshot(dir.path()), before) << c.what;  // no log, nothing created or changed
  }
}

TEST_F(OutputFiles, LogNameFromTheFileNameOnly) {
  // A parameter file named like a log keeps its content; the log goes beside it.
  fs::create_directories(dir / "case");
  fs::create_directories(dir / "v1.2");
  testsupport::WriteHydroFile(dir / "case/hd.nc", UniformFlow({1.0f}));
  SpecText text = ChezySpec();
  auto result = Run("case/case.log", text);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(ReadText(dir / "case/case.log"), text.Text());
  EXPECT_EQ(Lines(ReadText(dir / "case/case.log.log")).back(), "Successful completion");

  // A dot in a folder name is not an extension: the log of v1.2/run is v1.2/run.log.
  testsupport::WriteHydroFile(dir / "v1.2/hd.nc", UniformFlow({1.0f}));
  WriteText(dir / "v1.log", "an unrelated file\n");
  result = Run("v1.2/run", text);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(ReadText(dir / "v1.log"), "an unrelated file\n");
  EXPECT_EQ(Lines(ReadText(dir / "v1.2/run.log")).back(), "Successful completion");
}

TEST_F(OutputFiles, CompleteRunRenamesEveryOutputIntoPlace) {
  SpecText text = AllResultsSpec();
  auto result = Run("run.spc", text);
  ASSERT_EQ(result.status, 0) << result.output;
  for (const char* name : {"result.nc", "series.nc", "lite.nc"})
    EXPECT_TRUE(Readable(dir / name)) << name;
  EXPECT_NE(ReadText(dir / "dtsed.x").find(" <- Time step (secs) used to Znew"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

// Names are used exactly as written, so a blank at either end would name another file than the
// one the user sees; such a name is refused before any file is touched.
TEST_F(OutputFiles, NamesWithBlanksAtTheirEndsAreRefusedAndTouchNothing) {
  struct Case {
    const char* what;
    std::string parameterFile;
    std::vector<std::pair<std::string, std::string>> lines;  // section, keyword line
    std::string message;
  };
  const std::string hint =
      ") begins or ends with a blank: names are used exactly as written, "
      "so remove the blank";
  const Case cases[] = {
      {"parameter file with a leading blank",
       " run.spc",
       {},
       "ERR: File name \" run.spc\" (the parameter file on the command line" + hint},
      {"parameter file with a trailing blank",
       "run.spc ",
       {},
       "ERR: File name \"run.spc \" (the parameter file on the command line" + hint},
      {"result with a leading blank",
       "run.spc",
       {{"Output_Specification", "File_Name = | result.nc|"}},
       "ERR: File name \" result.nc\" (File_Name in section Output_Specification" + hint},
      {"input with a trailing blank, result under the same name",
       "run.spc",
       {{"HD_Input_Data", "File_Name = |hd.nc |"}, {"Output_Specification", "File_Name = |hd.nc|"}},
       "ERR: File name \"hd.nc \" (File_Name in section HD_Input_Data" + hint},
  };
  for (const Case& c : cases) {
    SpecText text = ChezySpec();
    text.Set("Output_Specification", "File_Name = |hd.nc|");  // what a trimmed name would let by
    for (const auto& [section, line] : c.lines) text.Set(section, line);
    WriteText(dir / "run.spc", text.Text());
    auto before = Snapshot(dir.path());
    auto result = Engine(c.parameterFile);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.output, " " + c.message + "\n") << c.what;
    EXPECT_EQ(Snapshot(dir.path()), before) << c.what;
  }
}

// The temporary name of a result may be taken by something that is not a run's leftover: a link
// to a file elsewhere, a pipe, a file written by hand. Each is left as it is, and so is what a
// link points at; the run stops before it reads any set.
TEST_F(OutputFiles, TemporaryNamesTakenByOtherFilesAreLeftAlone) {
  ScratchDir elsewhere;
  WriteText(elsewhere / "precious.txt", "not the engine's\n");
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::pair<std::string, std::string>> lines;
    std::string message;
  };
  const std::string refusal = "ERR: Refusing to write the temporary file ";
  const std::string remedy = "; it is left as it is: remove it or choose another output name";
  const Case cases[] = {
      {"link to a file outside every folder of the run",
       [&] { fs::create_symlink(elsewhere / "precious.txt", dir / "series.nc.part"); },
       {},
       refusal + "series.nc.part of series.nc: it exists and is a symbolic link" + remedy},
      {"link that points nowhere",
       [&] { fs::create_symlink(dir / "nowhere.nc", dir / "result.nc.part"); },
       {},
       refusal + "result.nc.part of result.nc: it exists and is a symbolic link" + remedy},
      {"named pipe",
       [&] { ASSERT_EQ(mkfifo((dir / "lite.nc.part").c_str(), 0644), 0); },
       {},
       refusal + "lite.nc.part of lite.nc: it exists and is not a regular file" + remedy},
      {"regular file that no run of this parameter file left",
       [&] { WriteText(dir / "dtsed.x.part", "written by hand\n"); },
       {},
       refusal + "dtsed.x.part of dtsed.x: it exists and is left by another run or program" +
           remedy},
      {"final name is a folder",
       [&] { fs::create_directories(dir / "lite.nc/inside"); },
       {},
       "ERR: Output file lite.nc is a folder"},
      {"name too long for the file system",
       [] {},
       {{"Output_Specification", "File_Name = |" + std::string(252, 'r') + "|"}},
       "ERR: Unable to create the temporary file " + std::string(252, 'r') + ".part of " +
           std::string(252, 'r') + ": File name too long"},
  };
  for (const Case& c : cases) {
    SpecText text = AllResultsSpec();
    for (const auto& [section, line] : c.lines) text.Set(section, line);
    WriteText(dir / "run.spc", text.Text());
    c.prepare();
    auto before = Snapshot(dir.path());
    auto outside = Snapshot(elsewhere.path());
    auto result = Engine("run.spc");
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.output, " " + c.message + "\n") << c.what;
    EXPECT_EQ(Snapshot(dir.path()), before) << c.what;
    EXPECT_EQ(Snapshot(elsewhere.path()), outside) << c.what;
    for (const char* name : {"series.nc.part", "result.nc.part"})
      if (fs::is_symlink(dir / name)) fs::remove(dir / name);
    for (const char* name : {"lite.nc.part", "dtsed.x.part", "lite.nc"}) fs::remove_all(dir / name);
  }
}

// A result asked for without a name could not be put in place at the end: the run stops before
// its first set, and only its log is written.
TEST_F(OutputFiles, ResultsAskedForWithoutANameStopBeforeTheSets) {
  WriteText(dir / "result.nc", "the previous result\n");
  const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> cases[] = {
      {{{"Output_Specification", "Save_Timeseries = 1"}},
       "ERR: File_Name_TS in section Output_Specification is blank or missing: "
       "Save_Timeseries = 1 needs a file name"},
      {{{"Output_Specification", "Save_Timeseries = 1"},
        {"Output_Specification", "File_Name_TS = |   |"}},
       "ERR: File_Name_TS in section Output_Specification is blank or missing: "
       "Save_Timeseries = 1 needs a file name"},
      {{{"Output_Specification", "File_Name = ||"}},
       "ERR: File_Name in section Output_Specification is blank or missing: "
       "the result file needs a file name"},
      {{{"Option_Parameters", "Use_lite_DUNA = true"},
        {"Option_Parameters", "liteDUNA_FileName = ||"}},
       "ERR: liteDUNA_FileName in section Option_Parameters is blank or missing: "
       "Use_lite_DUNA = true needs a file name"},
  };
  for (const auto& [lines, message] : cases) {
    SpecText text = ChezySpec();
    for (const auto& [section, line] : lines) text.Set(section, line);
    WriteText(dir / "run.spc", text.Text());
    fs::remove(dir / "run.log");
    auto before = Snapshot(dir.path());
    auto result = Engine("run.spc");
    EXPECT_EQ(result.status, 1) << message;
    EXPECT_EQ(result.output, " " + message + "\n");
    auto log = ReadText(dir / "run.log");
    EXPECT_EQ(log.find("Timestep ="), std::string::npos) << message;
    auto after = Snapshot(dir.path());
    after.erase("run.log");
    EXPECT_EQ(after, before) << message;
  }
}

// The results of a run appear together: an interrupt or termination request while they are put in
// place leaves either all previous results (before the first rename) or all new ones (once the
// renames have begun), and the log says which. The renames and syncs are slowed by a preloaded
// library that tells the test when the run has reached them.
TEST_F(OutputFiles, TerminationWhileResultsArePutInPlaceLeavesAllOldOrAllNew) {
  SpecText text = AllResultsSpec();
  WriteText(dir / "run.spc", text.Text());
  const char* const results[] = {"result.nc", "series.nc", "lite.nc", "dtsed.x"};
  struct Case {
    const char* pauseAt;  // the variable of the preloaded library
    int call;
    bool allNew;
  };
  const Case cases[] = {
      {"VAVAZ_FAULT_PAUSE_FSYNC", 1, false}, {"VAVAZ_FAULT_PAUSE_FSYNC", 4, false},
      {"VAVAZ_FAULT_PAUSE_RENAME", 1, true}, {"VAVAZ_FAULT_PAUSE_RENAME", 2, true},
      {"VAVAZ_FAULT_PAUSE_RENAME", 3, true}, {"VAVAZ_FAULT_PAUSE_RENAME", 4, true}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.pauseAt) + " " + std::to_string(c.call);
    for (const char* name : results) WriteText(dir / name, "previous\n");
    fs::remove(dir / "reached");
    auto environment = WithRenameFaults();
    environment[c.pauseAt] = std::to_string(c.call);
    environment["VAVAZ_FAULT_MARK"] = dir / "reached";
    auto process =
        vavaz::testing::StartProcess(kEngine, {"run.spc"}, dir.path().string(), environment);
    bool reached = false;
    for (int i = 0; i < 6000 && !reached; ++i) {
      reached = fs::exists(dir / "reached");
      if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(reached) << what;
    kill(process.pid, SIGTERM);
    auto result = vavaz::testing::FinishProcessWithin(process, std::chrono::seconds(20));
    EXPECT_EQ(result.status, 15) << what << result.output;
    for (const char* name : results) {
      EXPECT_EQ(ReadText(dir / name) != "previous\n", c.allNew) << what << ": " << name;
      EXPECT_FALSE(fs::exists(dir / (std::string(name) + ".part"))) << what << ": " << name;
    }
    auto lines = Lines(ReadText(dir / "run.log"));
    ASSERT_GE(lines.size(), 3u) << what;
    EXPECT_EQ(lines[lines.size() - 3], "Termination request") << what;
    EXPECT_EQ(lines[lines.size() - 2],
              c.allNew ? "All result files were written" : "No result file was written")
        << what;
    EXPECT_EQ(lines.back(), "Abnormal completion") << what;
  }
}

TEST_F(OutputFiles, ResultThatCannotBePutInPlaceIsReported) {
  // The third rename (the lightweight file) fails after the result and the time series are in
  // place: the log names those.
  SpecText text = AllResultsSpec();
  text.Set("Morphological_Parameters", "Create_Dtsed_X = 0");
  WriteText(dir / "run.spc", text.Text());
  auto environment = WithRenameFaults();
  environment["VAVAZ_FAULT_FAIL_RENAME"] = "3";
  auto result = Engine("run.spc", environment);
  EXPECT_EQ(result.status, 1);
  auto lines = Lines(ReadText(dir / "run.log"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "ERR: Unable to rename lite.nc.part to lite.nc: Input/output error; in place "
            "already: result.nc series.nc");
  EXPECT_EQ(lines.back(), "Abnormal completion");
  EXPECT_TRUE(Readable(dir / "result.nc"));
  EXPECT_FALSE(fs::exists(dir / "lite.nc.part"));
  EXPECT_FALSE(fs::exists(dir / "lite.nc"));
}

// The stop file ends the lightweight steps too, within a step, as it ends the set loop: no result
// appears.
TEST_F(OutputFiles, StopFileEndsTheLightweightSteps) {
  SpecText text = ChezySpec();
  text.Set("Option_Parameters", "Use_lite_DUNA = true")
      .Set("Option_Parameters", "liteDUNA_FileName = |lite.nc|")
      .Set("Option_Parameters", "lite_steps = 2000000000")
      .Set("Option_Parameters", "lite_savefreq = 1000000000");
  WriteText(dir / "run.spc", text.Text());
  WriteText(dir / "result.nc", "the previous result\n");
  auto environment = kQuiet;
  environment["KORVA_PROGRESS"] = "";  // the message file, and with it the stop file
  auto process =
      vavaz::testing::StartProcess(kEngine, {"run.spc"}, dir.path().string(), environment);
  bool lightweight = false;
  for (int i = 0; i < 6000 && !lightweight; ++i) {
    lightweight = fs::exists(dir / "lite.nc.part") && fs::file_size(dir / "lite.nc.part") > 0;
    if (!lightweight) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(lightweight);
  WriteText(dir / "run._kill_", "");
  auto result = vavaz::testing::FinishProcessWithin(process, std::chrono::seconds(10));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(ReadText(dir / "result.nc"), "the previous result\n");
  EXPECT_FALSE(fs::exists(dir / "lite.nc"));
  EXPECT_FALSE(fs::exists(dir / "lite.nc.part"));
  auto lines = Lines(ReadText(dir / "run.log"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "  Program terminated by user");
  EXPECT_EQ(lines[lines.size() - 3], "No result file was written");
  EXPECT_EQ(lines.back(), "Successful completion");
}

// --- Runs that end early, and two runs at once ----------------------------------------------

class LongRun : public OutputFiles {
 protected:
  // A few seconds: Engelund & Fredsoe on a 360 × 360 grid, four sets, with a time series.
  void SetUp() override {
    testsupport::WriteHydroFile(dir / "hd.nc", UniformFlow({1.0f, 1.1f, 1.2f, 1.3f}, 360, 360));
    text = ChezySpec();
    text.Set("Case_Pure_Current", "Transport_Theory = 1")
        .Set("Output_Specification", "Save_Timeseries = 1")
        .Set("Output_Specification", "File_Name_TS = |series.nc|");
    WriteText(dir / "run.spc", text.Text());
  }
  vavaz::testing::Process Start(std::map<std::string, std::string> environment = kQuiet) {
    return vavaz::testing::StartProcess(kEngine, {"run.spc"}, dir.path().string(), environment);
  }
  bool WaitForTimestep() {
    for (int i = 0; i < 120000; ++i) {
      for (const auto& line : Lines(ReadText(dir / "run.log")))
        if (line.rfind("   Timestep =", 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  SpecText text;
};

TEST_F(LongRun, SecondRunIsRefusedAndTheFirstEndsWithReadableFiles) {
  auto withMessageFile = kQuiet;
  withMessageFile["KORVA_PROGRESS"] = "";
  auto first = Start(withMessageFile);
  ASSERT_TRUE(WaitForTimestep());
  auto log = ReadText(dir / "run.log");
  auto series = ReadText(dir / "series.nc.part");

  auto second = Engine("run.spc");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.output, " ERR: run.log is in use by another run\n");
  // Another parameter file with the same result file.
  WriteText(dir / "other.spc", text.Text());
  auto other = Engine("other.spc");
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.output, " ERR: result.nc is in use by another run\n");
  EXPECT_FALSE(fs::exists(dir / "other.log"));
  // Another parameter file whose progress files are those of the first run.
  SpecText own = text;
  own.Set("Output_Specification", "File_Name = |own.nc|")
      .Set("Output_Specification", "File_Name_TS = |own_series.nc|");
  WriteText(dir / "run.inp.spc", own.Text());
  auto sharing = Engine("run.inp.spc", withMessageFile);
  EXPECT_EQ(sharing.status, 1);
  EXPECT_EQ(sharing.output, " ERR: run._spi_ is in use by another run\n");
  EXPECT_FALSE(fs::exists(dir / "run.inp.log"));
  // Neither touched the first run's files.
  EXPECT_EQ(ReadText(dir / "run.log").substr(0, log.size()), log);
  EXPECT_GE(fs::file_size(dir / "series.nc.part"), series.size());

  auto result = vavaz::testing::FinishProcess(first);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(Lines(ReadText(dir / "run.log")).back(), "Successful completion");
  EXPECT_TRUE(Readable(dir / "result.nc"));
  EXPECT_TRUE(Readable(dir / "series.nc"));
}

TEST_F(LongRun, KilledOrStoppedRunsLeaveThePreviousResult) {
  const std::string previous = "the previous run's result\n";
  for (const char* how : {"SIGKILL", "stop file"}) {
    WriteText(dir / "result.nc", previous);
    fs::remove(dir / "run.log");
    bool viaStopFile = std::string(how) == "stop file";
    auto environment = kQuiet;
    // Two threads: the next set is then read while the stopped one is swept.
    environment["OMP_NUM_THREADS"] = "2";
    if (viaStopFile) environment["KORVA_PROGRESS"] = "";
    auto process = Start(environment);
    ASSERT_TRUE(WaitForTimestep()) << how;
    if (viaStopFile) {
      // Held while the stop file is made, so that the remaining sets cannot end before it is there,
      // and past the first second of the run, before which the stop file is not looked for.
      kill(process.pid, SIGSTOP);
      WriteText(dir / "run._kill_", "");
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      kill(process.pid, SIGCONT);
    } else
      kill(process.pid, SIGKILL);
    auto result = vavaz::testing::FinishProcess(process);
    EXPECT_EQ(result.status, viaStopFile ? 0 : -1) << how;
    EXPECT_TRUE(ReadText(dir / "result.nc") == previous) << how;
    EXPECT_FALSE(fs::exists(dir / "series.nc")) << how;
    // A killed run cannot remove its temporary files; the next run of the same parameter file
    // (here the one stopped by the stop file) takes them over.
    if (!viaStopFile) {
      EXPECT_TRUE(fs::exists(dir / "series.nc.part")) << how;
    }
    if (viaStopFile) {
      auto lines = Lines(ReadText(dir / "run.log"));
      EXPECT_NE(std::find(lines.begin(), lines.end(), "No result file was written"), lines.end());
      // The run removed its temporary files.
      EXPECT_FALSE(fs::exists(dir / "result.nc.part"));
      EXPECT_FALSE(fs::exists(dir / "series.nc.part"));
    }
  }
}

// --- A full disk ------------------------------------------------------------------------------

// A small file system of its own, or a reason why there is none.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
    fs::create_directories(folder);
    std::string options = std::string("size=") + size;
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) reason_ = platform::SystemReason();
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string folder_, reason_;
  bool mounted_ = false;
};

TEST_F(OutputFiles, FullDiskStopsCleanly) {
  SmallDisk disk(dir / "disk", "16k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Reason();
  SpecText text = ChezySpec();
  text.Set("Output_Specification", "File_Name = |disk/result.nc|");
  auto result = Run("run.spc", text);
  EXPECT_EQ(result.status, 1) << result.output;  // not a crash at exit
  EXPECT_NE(result.output.find("disk/result.nc.part: No space left on device"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("Illegal storage access"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(dir / "disk/result.nc"));
  EXPECT_FALSE(fs::exists(dir / "disk/result.nc.part"));
  auto lines = Lines(ReadText(dir / "run.log"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], "No result file was written");
  EXPECT_EQ(lines.back(), "Abnormal completion");
}

// Wherever the disk fills up, whether while a file is created or written, the message gives the
// system's reason and no result appears.
TEST_F(OutputFiles, FullDiskAtAnySizeGivesTheReason) {
  // Georeferenced: the positions of every point (lon, lat and the cell corners) are written while
  // the file is created, and a disk may fill up there.
  auto hydro = UniformFlow({1.0f, 1.2f, 1.1f}, 200, 150);
  hydro.grid.projection = "UTM-32";
  hydro.grid.originLongitude = 8.3;
  hydro.grid.originLatitude = 55.4;
  hydro.grid.orientation = 20.0;
  testsupport::WriteHydroFile(dir / "hd.nc", hydro);
  SpecText text = ChezySpec();
  text.Set("Output_Specification", "File_Name = |disk/result.nc|")
      .Set("Output_Specification", "Save_Timeseries = 1")
      .Set("Output_Specification", "File_Name_TS = |disk/series.nc|")
      .Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = 2");
  int full = 0;
  for (const char* size : {"8k", "64k", "256k", "512k", "1m", "2m", "3m", "4m", "6m", "8m"}) {
    SmallDisk disk(dir / "disk", size);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Reason();
    auto result = Run("run.spc", text);
    if (result.status == 0) continue;
    ++full;
    EXPECT_EQ(result.status, 1) << size << result.output;
    EXPECT_NE(result.output.find(": No space left on device"), std::string::npos)
        << size << result.output;
    for (const char* name : {"result.nc", "series.nc", "result.nc.part", "series.nc.part"})
      EXPECT_FALSE(fs::exists(dir / ("disk/" + std::string(name)))) << size << ": " << name;
  }
  EXPECT_GE(full, 3);  // the sizes reach from a disk too small for anything to one that holds all
}

// A run whose log cannot be written stops, with the reason on standard error, and leaves the
// previous results.
TEST_F(OutputFiles, RunLogThatCannotBeWrittenStopsTheRun) {
  WriteText(dir / "result.nc", "the previous result\n");
  fs::create_symlink("/dev/full", dir / "run.log");
  auto result = Run("run.spc", ChezySpec());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "ERR: Unable to write the run log run.log: No space left on device\n");
  EXPECT_EQ(ReadText(dir / "result.nc"), "the previous result\n");
  EXPECT_FALSE(fs::exists(dir / "result.nc.part"));
}

}  // namespace
}  // namespace vavaz::run
