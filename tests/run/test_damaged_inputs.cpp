// Damaged inputs through the real engine: classic NetCDF files whose header the library cannot
// take, NetCDF-4 files with flipped bits, table files that are no regular file or too large. Each
// run ends soon with a message that names the file and says what is wrong with it, writes no
// result, and leaves every file of the case as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "run_harness.h"
#include "setup/transport_table.h"
#include "support/classic_file.h"
#include "support/process.h"

namespace vavaz::run {
namespace {

namespace fs = std::filesystem;
using harness::ChezySpec;
using harness::UniformFlow;
using vavaz::testing::ReadText;
using vavaz::testing::ScratchDir;
using vavaz::testing::SpecText;
using vavaz::testing::WriteText;
namespace ts = vavaz::testsupport;

// Every entry of a folder as it is: a file's bytes, a link's target, or the kind of anything else
// (a pipe, a folder), read without following links or opening pipes. A file of more than 64 MiB
// (a sparse one made large) counts by its size and the time of its last change.
std::map<std::string, std::string> FolderState(const fs::path& folder) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      state[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status) && entry.file_size() > (uintmax_t{64} << 20)) {
      struct stat info {};
      stat(entry.path().c_str(), &info);
      state[name] = "large file of " + std::to_string(info.st_size) + " bytes changed at " +
                    std::to_string(info.st_mtim.tv_sec) + "." +
                    std::to_string(info.st_mtim.tv_nsec);
    } else if (fs::is_regular_file(status)) {
      state[name] = "file: " + ReadText(entry.path().string());
    } else
      state[name] = "kind " + std::to_string(static_cast<int>(status.type()));
  }
  return state;
}

struct Damaged {
  const char* name;
  // Writes the case's files over the base case (uniform flow, hd.nc) and changes its parameters.
  std::function<void(const ScratchDir&, SpecText&)> setUp;
  // The console shows one of these in full; files are named as the parameter file names them.
  std::vector<std::string> messages;
};

// Runs the engine on the case: it stops within ten seconds with one of the messages, no result and
// no other file than its log is written, and every file of the case is as it was.
void ExpectRefused(const Damaged& c, SpecText (*base)() = ChezySpec) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  ts::WriteHydroFile(dir / "hd.nc", UniformFlow({1.0f, 1.0f}));
  SpecText text = base();
  c.setUp(dir, text);
  WriteText(dir / "run.spc", text.Text());
  const auto before = FolderState(dir.path());
  const auto started = std::chrono::steady_clock::now();
  // A sanitizer that finds the library's fault ends the run through the abort handler.
  const auto result = vavaz::testing::RunProcess(VAVAZ_BINARY, {"run.spc"}, dir.path().string(),
                                                 {{"KORVA_PROGRESS", "NONE"},
                                                  {"BUILDMODE", ""},
                                                  {"HVX", ""},
                                                  {"ASAN_OPTIONS", "abort_on_error=1"}});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_NE(result.status, 0) << result.output;
  bool shown = false;
  for (const std::string& message : c.messages)
    shown = shown || result.output.find(message) != std::string::npos;
  EXPECT_TRUE(shown) << result.output;
  EXPECT_EQ(result.output.find("HDF5-DIAG"), std::string::npos) << "the library's own report";
  auto after = FolderState(dir.path());
  EXPECT_NE(after.erase("run.log"), 0u);
  EXPECT_EQ(after, before);
}

// The hydrodynamic file as a classic file of one item over a 3 × 2 grid, with the change made.
auto ClassicHydro(std::function<void(ts::ClassicFile&)> change) {
  return [=](const ScratchDir& dir, SpecText&) {
    ts::ClassicFile file;
    file.dimensions = {{"time", 1}, {"y", 2}, {"x", 3}};
    file.variables = {{"time", {0}, {{"units", "seconds"}}, {0.0f}},
                      {"y", {1}, {{"units", "m"}}, {0.0f, 10.0f}},
                      {"x", {2}, {{"units", "m"}}, {0.0f, 10.0f, 20.0f}},
                      {"H", {0, 1, 2}, {{"units", "m"}}, std::vector<float>(6, 2.0f)}};
    change(file);
    ts::WriteClassicFile(dir / "hd.nc", file);
  };
}

TEST(DamagedInputs, ClassicHeadersWithNamesTooLong) {
  const std::string open = "Error opening CURRENT input file :hd.nc (looks damaged: ";
  const std::string longName(1280, 'a');
  const Damaged cases[] = {
      {"global attribute",
       ClassicHydro([&](ts::ClassicFile& f) {
         f.attributes.push_back({longName, "x"});
       }),
       {open + "an attribute name of 1280 characters, where NetCDF allows at most 256)"}},
      {"attribute of a variable",
       ClassicHydro([&](ts::ClassicFile& f) {
         f.variables[3].attributes.push_back({longName, "x"});
       }),
       {open + "an attribute name of 1280 characters, where NetCDF allows at most 256)"}},
      {"variable",
       ClassicHydro([&](ts::ClassicFile& f) { f.variables[3].name = longName; }),
       {open + "a variable name of 1280 characters, where NetCDF allows at most 256)"}},
      {"dimension",
       ClassicHydro([&](ts::ClassicFile& f) { f.dimensions[2].first = longName; }),
       {open + "a dimension name of 1280 characters, where NetCDF allows at most 256)"}},
  };
  for (const Damaged& c : cases) ExpectRefused(c);
}

// The wave file of the case with its bytes changed by `damage`.
auto DamagedWaves(std::function<void(std::string&)> damage) {
  return [=](const ScratchDir& dir, SpecText&) {
    ts::WaveFixture waves;
    waves.grid = UniformFlow({1.0f}).grid;
    waves.time.stepCount = 2;
    waves.time.timeStep = 3600.0;
    ts::WriteWaveFile(dir / "waves.nc", waves);
    std::string bytes = ReadText(dir / "waves.nc");
    damage(bytes);
    WriteText(dir / "waves.nc", bytes);
  };
}

// Bits flipped in a NetCDF-4 file: in its superblock the probe finds them; in the root group's
// object header HDF5's checksum does, and the library fails to open the file (without a report of
// its own on the console); in the address of a link of the root group (its name's length, the
// name, then the object's address) the HDF5 library either fails or faults while the file is
// opened. Each says the file looks damaged.
TEST(DamagedInputs, NetcdfFourFilesWithFlippedBits) {
  const std::string open = "Error opening WAVE input file :waves.nc (looks damaged: ";
  const Damaged cases[] = {
      {"superblock",
       DamagedWaves([](std::string& b) { b[30] ^= 0x10; }),
       {open + "the checksum of its HDF5 superblock does not match)"}},
      {"root group",
       DamagedWaves([](std::string& b) {
         ASSERT_EQ(b[9], 8) << "addresses of 8 bytes";
         uint64_t root = 0;  // the root group's object header: superblock bytes 36-43
         for (int i = 7; i >= 0; --i) root = root << 8 | uint8_t(b[36 + static_cast<size_t>(i)]);
         ASSERT_EQ(b.substr(root, 4), "OHDR");
         b[root + 12] ^= 0x01;
       }),
       {open + "the NetCDF library cannot open it (NetCDF: HDF error))"}},
      {"address of a link",
       DamagedWaves([](std::string& b) {
         const size_t link = b.find("\x0bgrid_x_bnds");
         ASSERT_NE(link, std::string::npos);
         b[link + 12] ^= 0x08;
       }),
       {"ERR: waves.nc looks damaged: the NetCDF library failed while reading it (",
        open + "the NetCDF library cannot open it (NetCDF: HDF error))"}},
  };
  for (const Damaged& c : cases) ExpectRefused(c, vavaz::testing::WaveSpec);
}

// A table run over a table pair of which one file is replaced by `replace`.
auto TablePair(const char* replaced, std::function<void(const std::string&)> replace) {
  return [=](const ScratchDir& dir, SpecText& text) {
    ts::WaveFixture waves;
    waves.grid = UniformFlow({1.0f}).grid;
    waves.time.stepCount = 2;
    waves.time.timeStep = 3600.0;
    ts::WriteWaveFile(dir / "waves.nc", waves);
    setup::TableFileContent table = vavaz::testing::SmallTable();
    table.bedSlopeSwitch = 1;
    ASSERT_TRUE(setup::WriteTableFile(dir / "table.dat", table));
    ASSERT_TRUE(setup::WriteTableFile(dir / "table.bsl", table));
    fs::remove(dir / replaced);
    replace(dir / replaced);
    text.Set("Case_Waves_Plus_Current", "Transport_Theory = 0");
  };
}

TEST(DamagedInputs, TableFilesThatAreNoRegularFileOrTooLarge) {
  auto zero = [](const std::string& path) { fs::create_symlink("/dev/zero", path); };
  auto pipe = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); };
  auto large = [](const std::string& path) {
    WriteText(path, "");
    fs::resize_file(path, setup::kMaxTableFileBytes + 1);  // sparse: no disk space taken
  };
  const std::string table = "ERR: Sediment transport table ";
  const Damaged cases[] = {
      {"total transport from /dev/zero",
       TablePair("table.dat", zero),
       {table + "table.dat: not a regular file"}},
      {"total transport from a pipe",
       TablePair("table.dat", pipe),
       {table + "table.dat: not a regular file"}},
      {"total transport too large",
       TablePair("table.dat", large),
       {table + "table.dat: the file has 1073741825 bytes, more than a table file's 1073741824"}},
      {"bed-slope table from /dev/zero",
       TablePair("table.bsl", zero),
       {table + "table.bsl: not a regular file"}},
      {"bed-slope table from a pipe",
       TablePair("table.bsl", pipe),
       {table + "table.bsl: not a regular file"}},
  };
  // The table files are read at the start of the sets, once the result's name has been checked.
  auto waveRun = [] {
    SpecText text = vavaz::testing::WaveSpec();
    text.Set("Output_Specification", "File_Name = |result.nc|");
    return text;
  };
  for (const Damaged& c : cases) ExpectRefused(c, waveRun);
}

}  // namespace
}  // namespace vavaz::run
