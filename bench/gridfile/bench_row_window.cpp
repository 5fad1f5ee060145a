// Reading a 1000 × 1000 item whole or as two halves of its rows (each half opened and read on its
// own, as two processes of a run would), and writing it whole or in blocks of 100 rows; files plain
// and deflated. Every field is one chunk of the file, so a deflated half reads the whole chunk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gridfile/grid_file.h"

namespace {

namespace gf = vavaz::gridfile;

constexpr int32_t kJ = 1000, kK = 1000;
constexpr int32_t kBlockRows = 100;

// The values cycle through 0.00 to 9.76 in steps of 0.01.
std::vector<float> Field() {
  std::vector<float> field(static_cast<size_t>(kJ) * kK);
  for (size_t i = 0; i < field.size(); ++i) field[i] = float(i % 977) * 0.01f;
  return field;
}

// Example: PathOf(true, "read") gives "vavaz-bench-rows-read-deflated.nc" in the temporary folder.
// The different tags keep the write benchmarks from overwriting the files the read benchmarks use.
std::string PathOf(bool compressed, const char* what) {
  return (std::filesystem::temp_directory_path() /
          (std::string("vavaz-bench-rows-") + what + (compressed ? "-deflated.nc" : ".nc")))
      .string();
}

// Creates a file of one item (metres) and one time step.
void Create(gf::GridFile& record, const std::string& path, bool compressed) {
  gf::CreateGridFileHeader(record, "benchmark", 1, 2, {.compressed = compressed ? 1 : 0});
  gf::SetCalendarAxis(record, 600.0, "2020-01-01 00:00:00");
  gf::SetAxis(record, 1, 10.0f, 0.0f, kJ);
  gf::SetAxis(record, 2, 10.0f, 0.0f, kK);
  gf::SetItem(record, 1, 100001, "H", 1000);
  gf::CreateGridFile(record, path);
}

// Keeps one file per mode: paths[0] for plain, paths[1] for deflated. An empty path means that
// file is not written yet, so each file is created once per process and then shared by ReadWhole
// and ReadTwoHalves. These files are not removed afterwards.
const std::string& ReadFile(bool compressed) {
  static std::string paths[2];
  std::string& path = paths[compressed ? 1 : 0];
  if (path.empty()) {
    path = PathOf(compressed, "read");
    gf::GridFile record;
    Create(record, path, compressed);
    gf::WriteItemTimeStep(record, Field());
    gf::CloseGridFile(record);
  }
  return path;
}

// Every call opens, reads and closes the file, so each timed read includes the cost of opening.
// ReadWhole passes a value-initialised window.
void ReadRows(const std::string& path, gf::RowWindow window, std::vector<float>& values) {
  gf::GridFile record;
  gf::OpenGridFile(path, record);
  gf::SetRowWindow(record, window);
  gf::ReadItemTimeStep(record, values);
  gf::CloseGridFile(record);
}

void ReadWhole(benchmark::State& state) {
  const std::string& path = ReadFile(state.range(0) != 0);
  std::vector<float> values(static_cast<size_t>(kJ) * kK);
  for (auto _ : state) ReadRows(path, {}, values);
  state.SetLabel(state.range(0) ? "deflated" : "plain");
}
BENCHMARK(ReadWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ReadTwoHalves(benchmark::State& state) {
  const std::string& path = ReadFile(state.range(0) != 0);
  // The buffer holds half the item, 500000 values. Each half is read into it in turn.
  std::vector<float> values(static_cast<size_t>(kJ) * kK / 2);
  for (auto _ : state) {
    // The two windows together cover rows 0 to 999, with 500 rows each. The second window starts
    // where the first ends.
    ReadRows(path, {0, kK / 2}, values);
    ReadRows(path, {kK / 2, kK / 2}, values);
  }
  state.SetLabel(state.range(0) ? "deflated" : "plain");
}
BENCHMARK(ReadTwoHalves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void WriteWhole(benchmark::State& state) {
  const bool compressed = state.range(0) != 0;
  // Both write benchmarks use the same path for a given mode. The file is rebuilt on every
  // iteration and removed once the loop ends.
  const std::string path = PathOf(compressed, "write");
  const std::vector<float> field = Field();
  for (auto _ : state) {
    gf::GridFile record;
    Create(record, path, compressed);
    gf::WriteItemTimeStep(record, field);
    gf::CloseGridFile(record);
  }
  std::filesystem::remove(path);
  state.SetLabel(compressed ? "deflated" : "plain");
}
BENCHMARK(WriteWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void WriteInBlocks(benchmark::State& state) {
  const bool compressed = state.range(0) != 0;
  const std::string path = PathOf(compressed, "write");
  const std::vector<float> field = Field();
  const std::span<const float> all(field);
  for (auto _ : state) {
    gf::GridFile record;
    Create(record, path, compressed);
    // The loop writes ten blocks, starting at rows 0, 100, …, 900. Each block is a subspan of 100
    // × 1000 = 100000 values starting at row × 1000. The last subspan stays inside the field only
    // because kK is a multiple of kBlockRows.
    for (int32_t row = 0; row < kK; row += kBlockRows)
      gf::WriteItemTimeStepRows(
          record, row,
          all.subspan(static_cast<size_t>(row) * kJ, static_cast<size_t>(kBlockRows) * kJ));
    gf::CloseGridFile(record);
  }
  std::filesystem::remove(path);
  state.SetLabel(std::string(compressed ? "deflated" : "plain") + ", blocks of 100 rows");
}
BENCHMARK(WriteInBlocks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
