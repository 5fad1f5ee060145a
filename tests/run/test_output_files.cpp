// The user's files are never destroyed and results appear only when complete: outputs that clash
// with inputs or with each other, the run log's name, two runs at once, runs that end early, and a
// full disk, all with the real engine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
  // A temporary file left by a killed run is taken over.
  WriteText(dir / "result.nc.part", "left by a killed run\n");
  SpecText text = ChezySpec();
  text.Set("Output_Specification", "Save_Timeseries = 1")
      .Set("Output_Specification", "File_Name_TS = |series.nc|")
      .Set("Morphological_Parameters", "Create_Dtsed_X = 1")
      .Set("Option_Parameters", "Use_lite_DUNA = true")
      .Set("Option_Parameters", "liteDUNA_FileName = |lite.nc|");
  auto result = Run("run.spc", text);
  ASSERT_EQ(result.status, 0) << result.output;
  for (const char* name : {"result.nc", "series.nc", "lite.nc"})
    EXPECT_TRUE(Readable(dir / name)) << name;
  EXPECT_NE(ReadText(dir / "dtsed.x").find(" <- Time step (secs) used to Znew"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

TEST_F(OutputFiles, ResultThatCannotBePutInPlaceIsReported) {
  // The lightweight file's final name is a folder that is not empty: the rename must fail after
  // the result and the time series are in place.
  fs::create_directories(dir / "lite.nc/inside");
  SpecText text = ChezySpec();
  text.Set("Output_Specification", "Save_Timeseries = 1")
      .Set("Output_Specification", "File_Name_TS = |series.nc|")
      .Set("Option_Parameters", "Use_lite_DUNA = true")
      .Set("Option_Parameters", "liteDUNA_FileName = |lite.nc|");
  auto result = Run("run.spc", text);
  EXPECT_EQ(result.status, 1);
  auto lines = Lines(ReadText(dir / "run.log"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("ERR: Unable to rename lite.nc.part to lite.nc: ", 0), 0u)
      << lines[lines.size() - 2];
  EXPECT_NE(lines[lines.size() - 2].find("; in place already: result.nc series.nc"),
            std::string::npos)
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "Abnormal completion");
  EXPECT_TRUE(Readable(dir / "result.nc"));
  EXPECT_FALSE(fs::exists(dir / "lite.nc.part"));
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

}  // namespace
}  // namespace vavaz::run
