#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>

#include "core/error_stop.h"
#include "setup/transport_table.h"
#include "support/test_helpers.h"

namespace vavaz::setup {
namespace {

using vavaz::testing::ReadText;
using vavaz::testing::ScopedEnvironment;
using vavaz::testing::ScratchDir;
using vavaz::testing::WriteText;

// The message of the stop a call makes, or "no stop".
std::string StopOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const core::StopRequest& stop) {
    return stop.message;
  }
  return "no stop";
}

constexpr float kV0 = 0.1f;  // first file speed, m/s
constexpr float kDv = 0.2f;  // speed step, m/s

// Two nodes per axis. Per row (the eight other axes), the second speed's value is 1.5 times the
// first (rising slower than proportionally), 4 times (faster), or both negative.
TableFileContent Content() {
  TableFileContent t;
  t.first = {kV0, 0.1f, 0.5f, 6.0f, 1.2f, 0.0002f, -0.01f, -0.01f, 0.0f};
  t.step = {kDv, 0.2f, 0.5f, 2.0f, 0.3f, 1.5f, 0.02f, 0.02f, 90.0f};
  t.count.fill(2);
  t.values.resize(512);
  for (size_t row = 0; row < 256; ++row) {
    float a = 1e-4f * static_cast<float>(row + 1);
    float ratio = row % 2 == 0 ? 1.5f : 4.0f;
    float sign = row % 4 == 3 ? -1.0f : 1.0f;
    t.values[2 * row] = sign * a;
    t.values[2 * row + 1] = sign * ratio * a;
  }
  return t;
}

// The added node by hand: f0 = 2 f1 - f2 where the table rises no faster than proportionally
// (for the bed-slope table: in absolute value), else f1 (1 - dv / v0).
float AddedNode(float f1, float f2, int which) {
  float slope = (f2 - f1) / kDv, proportional = f1 / kV0;
  bool linear = which == 1 ? slope <= proportional : std::fabs(slope) <= std::fabs(proportional);
  return linear ? 2.0f * f1 - f2 : f1 * (1.0f - kDv / kV0);
}

TEST(TransportTable, HeaderThenValuesAtTheirIndices) {
  ScratchDir dir;
  TableFileContent content = Content();
  content.thetaCritical = 0.052f;
  content.gamma1 = 0.95f;
  content.cbDescription = 1;
  ASSERT_TRUE(WriteTableFile(dir / "t.dat", content));
  TableHeader header = ReadTableHeader(dir / "t.dat");
  EXPECT_FLOAT_EQ(header.thetaCritical, 0.052f);
  EXPECT_FLOAT_EQ(header.relativeDensity, 2.65f);
  EXPECT_FLOAT_EQ(header.waterTemperature, 10.0f);
  EXPECT_FLOAT_EQ(header.gamma1, 0.95f);
  EXPECT_FLOAT_EQ(header.gamma2, 0.8f);
  EXPECT_EQ(header.cbDescription, 1);
  EXPECT_EQ(header.count[kAxisV], 3);
  EXPECT_EQ(header.Size(), 768u);

  for (int which : {1, 2}) {
    std::vector<float> values;
    TableAxes axes = LoadTable(dir / "t.dat", which, header, 2.0f, values);
    ASSERT_EQ(values.size(), 768u);
    EXPECT_FLOAT_EQ(axes.origin[kAxisV], kV0 - kDv);  // moved one step down
    EXPECT_FLOAT_EQ(axes.origin[kAxisD50], std::log(0.0002f));
    EXPECT_FLOAT_EQ(axes.step[kAxisD50], std::log(1.5f));
    EXPECT_FLOAT_EQ(axes.origin[kAxisGamma], 0.0f);
    EXPECT_FLOAT_EQ(axes.step[kAxisGamma], 90.0f);
    for (size_t row = 0; row < 256; ++row) {
      float f1 = 2.0f * content.values[2 * row], f2 = 2.0f * content.values[2 * row + 1];
      EXPECT_NEAR(values[3 * row + 1], f1, 1e-4 * std::fabs(f1)) << row;
      EXPECT_NEAR(values[3 * row + 2], f2, 1e-4 * std::fabs(f2)) << row;
      EXPECT_NEAR(values[3 * row], AddedNode(f1, f2, which), 1e-3 * std::fabs(f1)) << row;
    }
  }
}

TEST(TransportTable, SingleNodeAxesAndAFirstSpeedOfZero) {
  ScratchDir dir;
  TableFileContent content = Content();
  content.first[kAxisV] = 0.0f;  // the added node then lies at -dv, by linear extension
  content.count = {2, 1, 1, 1, 1, 1, 1, 1, 1};
  content.values = {0.0f, 3e-5f};
  ASSERT_TRUE(WriteTableFile(dir / "t.dat", content));
  TableHeader header = ReadTableHeader(dir / "t.dat");
  std::vector<float> values;
  TableAxes axes = LoadTable(dir / "t.dat", 1, header, 1.0f, values);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_FLOAT_EQ(values[0], -3e-5f);
  EXPECT_FLOAT_EQ(axes.origin[kAxisV], -kDv);
}

TEST(TransportTable, LayoutErrorsNameFileLineAndExpectation) {
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  ScratchDir dir;
  ASSERT_TRUE(WriteTableFile(dir / "t.dat", Content()));
  std::string text = ReadText(dir / "t.dat");

  // A letter among the values of the first data row (line 39: 25 header lines, 6 block lines,
  // 4 period lines, then a free line, the speeds and the labels).
  std::string bad = text;
  size_t line39 = 0;
  for (int i = 1; i < 39; ++i) line39 = bad.find('\n', line39) + 1;
  bad[line39 + 8] = 'x';
  WriteText(dir / "bad.dat", bad);
  TableHeader header = ReadTableHeader(dir / "bad.dat");
  std::vector<float> values;
  EXPECT_EQ(StopOf([&] { LoadTable(dir / "bad.dat", 1, header, 1.0f, values); }),
            "ERR: Sediment transport table " + (dir / "bad.dat") +
                ", line 39: expected a transport value in columns 7-16");

  // A file that ends inside the data: the header's counts ask for more lines than there are, and
  // the header is refused before any value is read.
  WriteText(dir / "short.dat", text.substr(0, text.find('\n', text.size() / 2) + 1));
  const size_t shortLines = static_cast<size_t>(std::count(
      text.begin(), text.begin() + static_cast<long>(text.find('\n', text.size() / 2) + 1), '\n'));
  EXPECT_EQ(StopOf([&] { ReadTableHeader(dir / "short.dat"); }),
            "ERR: Sediment transport table " + (dir / "short.dat") + ", line " +
                std::to_string(shortLines) + ": expected the " +
                std::to_string(std::count(text.begin(), text.end(), '\n')) +
                " lines that the node counts of lines 14-22 call for (the file ends here)");

  TableFileContent steep = Content();
  steep.first[kAxisV] = 0.3f;  // first speed above the step
  ASSERT_TRUE(WriteTableFile(dir / "steep.dat", steep));
  header = ReadTableHeader(dir / "steep.dat");
  EXPECT_EQ(StopOf([&] { LoadTable(dir / "steep.dat", 1, header, 1.0f, values); }),
            "ERR: Vo > del_V in ST table");

  EXPECT_EQ(StopOf([&] { ReadTableHeader(dir / "none.dat"); }),
            "ERR: File not found :" + (dir / "none.dat"));
}

// Only a regular file of bounded size is read as a table: a link to /dev/zero, a pipe, a folder
// and a file larger than kMaxTableFileBytes are refused before a byte is read, at setup (the
// header) and when the table is loaded.
TEST(TransportTable, NoTableIsReadFromWhatIsNoRegularFileOrTooLarge) {
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  ScratchDir dir;
  std::filesystem::create_symlink("/dev/zero", dir / "zero.dat");
  ASSERT_EQ(mkfifo((dir / "pipe.bsl").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.dat");
  WriteText(dir / "large.bsl", "");
  std::filesystem::resize_file(dir / "large.bsl", kMaxTableFileBytes + 1);  // sparse
  ASSERT_TRUE(WriteTableFile(dir / "t.dat", Content()));
  const TableHeader header = ReadTableHeader(dir / "t.dat");
  const struct {
    const char* file;
    std::string reason;
  } cases[] = {
      {"zero.dat", "not a regular file"},
      {"pipe.bsl", "not a regular file"},
      {"folder.dat", "not a regular file"},
      {"large.bsl", "the file has 1073741825 bytes, more than a table file's 1073741824"},
  };
  for (const auto& c : cases) {
    const std::string path = dir / c.file;
    const std::string expected = "ERR: Sediment transport table " + path + ": " + c.reason;
    std::vector<float> values;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(StopOf([&] { ReadTableHeader(path); }), expected);
    EXPECT_EQ(StopOf([&] { LoadTable(path, 2, header, 1.0f, values); }), expected);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.file;
    EXPECT_TRUE(values.empty());
  }
}

// Counts and contents that would size or fill the table wrongly are refused with the file and line:
// a V count of 0 (the added node alone), counts whose product passes any integer, values beyond
// single precision, and more data than the header's counts describe.
TEST(TransportTable, CountsAndContentsThatDoNotFit) {
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  ScratchDir dir;
  ASSERT_TRUE(WriteTableFile(dir / "t.dat", Content()));
  const std::string text = ReadText(dir / "t.dat");
  auto stopOf = [&](const std::string& name, const std::string& content) {
    WriteText(dir / name, content);
    return StopOf([&] {
      TableHeader header = ReadTableHeader(dir / name);
      std::vector<float> values;
      LoadTable(dir / name, 1, header, 1.0f, values);
    });
  };
  // The count of an axis line sits in columns 33-36; line 14 is V.
  auto withCount = [&](int line, const char* count) {
    std::string changed = text;
    size_t at = 0;
    for (int i = 1; i < line; ++i) at = changed.find('\n', at) + 1;
    changed.replace(at + 32, 4, count);
    return changed;
  };
  const std::string prefix = "ERR: Sediment transport table " + (dir / "x.dat") + ", line ";
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));

  EXPECT_EQ(stopOf("x.dat", withCount(14, "   0")), "Error in sediment transport table");
  // A count written with an exponent fits the columns but not an integer.
  EXPECT_EQ(stopOf("x.dat", withCount(14, "5e55")),
            prefix + "14: expected the node count as a whole number of at most four digits");
  std::string huge = text;
  for (int line = 14; line <= 22; ++line) {
    std::string next = huge;
    size_t at = 0;
    for (int i = 1; i < line; ++i) at = next.find('\n', at) + 1;
    next.replace(at + 32, 4, "9999");
    huge = next;
  }
  EXPECT_EQ(stopOf("x.dat", huge),
            prefix + std::to_string(lines) +
                ": expected the more than 2^40 lines that the node counts of lines 14-22 call for "
                "(the file ends here)");

  // The first value of the first data row (line 39) beyond single precision.
  std::string big = text;
  size_t line39 = 0;
  for (int i = 1; i < 39; ++i) line39 = big.find('\n', line39) + 1;
  big.replace(line39 + 6, 10, "1.0000E+39");
  EXPECT_EQ(stopOf("x.dat", big),
            prefix + "39: expected a transport value within single precision, found " +
                std::to_string(1e39) + " (times ST_factor)");

  // One block more than the header's counts: the data runs past where the counts end it (its
  // heading follows three blank lines).
  const size_t firstBlock = text.find("\n\n\n\nBlock") + 1;
  const size_t secondBlock = text.find("\n\n\n\nBlock", firstBlock) + 1;
  EXPECT_EQ(stopOf("x.dat", text + text.substr(firstBlock, secondBlock - firstBlock)),
            prefix + std::to_string(lines + 4) + ": expected the end of the table after line " +
                std::to_string(lines) + ", where the node counts of lines 14-22 end it");
}

}  // namespace
}  // namespace vavaz::setup
