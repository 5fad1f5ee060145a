// Timed program: a hydrodynamic file of 200 steps on a 500 x 400 grid (H, P, Q). Prints the write
// time per field and the time to reach and read the first and the last step the way the
// hydrodynamic reader does (open, read the static items, skip, read three items, close).
// Usage: bench_gridfile [FILE]   (default: a file in the temporary folder, removed afterwards)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "gridfile/grid_file.h"

using namespace vavaz::gridfile;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int32_t kJ = 500, kK = 400, kSteps = 200, kItems = 3;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double ReadStep(const std::string& path, int32_t step, std::vector<float>& field) {
  auto start = Clock::now();
  GridFile record;
  OpenGridFile(path, record);
  for (int32_t i = 0; i < record.staticItemCount; ++i) ReadStaticItem(record, field);
  for (int32_t i = 0; i < step * kItems; ++i) SkipItem(record);
  for (int32_t i = 0; i < kItems; ++i) ReadItemTimeStep(record, field);
  CloseGridFile(record);
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  std::string path =
      argc > 1 ? argv[1]
               : (std::filesystem::temp_directory_path() / "vavaz_bench_grid.nc").string();
  std::vector<float> field(static_cast<size_t>(kJ) * kK);
  for (size_t i = 0; i < field.size(); ++i) field[i] = float(i % 977) * 0.01f;

  GridFile record;
  CreateGridFileHeader(record, "benchmark", kItems, 2);
  SetDataType(record, 1);
  SetCalendarAxis(record, 600.0, "2020-01-01 00:00:00");
  SetAxis(record, 1, 10.0f, 0.0f, kJ);
  SetAxis(record, 2, 10.0f, 0.0f, kK);
  SetItem(record, 1, 100001, "H", 1000);
  SetItem(record, 2, 100050, "P", 4700);
  SetItem(record, 3, 100050, "Q", 4700);
  CreateGridFile(record, path);
  WriteStaticItem(record, field, {100011, "Bathymetry", 1000});
  auto start = Clock::now();
  for (int32_t step = 0; step < kSteps; ++step)
    for (int32_t item = 0; item < kItems; ++item) {
      field[0] = float(step);
      WriteItemTimeStep(record, field);
    }
  CloseGridFile(record);
  double write = Seconds(start) / (kSteps * kItems);

  ReadStep(path, 0, field);  // warm the page cache alike for both
  double first = 1e30, last = 1e30;
  for (int repeat = 0; repeat < 5; ++repeat) {
    first = std::min(first, ReadStep(path, 0, field));
    last = std::min(last, ReadStep(path, kSteps - 1, field));
  }
  std::printf("grid %d x %d, %d steps, %d items\n", kJ, kK, kSteps, kItems);
  std::printf("write per field          : %.3f ms\n", write * 1e3);
  std::printf("read first step (3 items): %.3f ms\n", first * 1e3);
  std::printf("read last step  (3 items): %.3f ms\n", last * 1e3);
  std::printf("last / first             : %.2f\n", last / first);
  if (argc <= 1) std::filesystem::remove(path);
  return 0;
}
