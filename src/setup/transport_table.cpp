#include "setup/transport_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "core/error_stop.h"
#include "platform/whole_file.h"

namespace vavaz::setup {

namespace {

// Axis order of the file's axis lines 14-22, mapped to the array order.
constexpr std::array<int, kTableAxes> kFileAxisOrder = {
    kAxisV, kAxisHoD, kAxisHrms, kAxisTp, kAxisDddx, kAxisDddy, kAxisSg, kAxisD50, kAxisGamma};
constexpr int kAxisLinesFrom = 14;
constexpr int kHeaderLines = 25;
constexpr int kVGroup = 7;  // V nodes per group of data lines

// The lines of a table file with the reading rules of its fixed columns. Any failure stops the run
// with the file, the line number and what was expected there.
class TableText {
 public:
  explicit TableText(const std::string& fileName) : fileName_(fileName) {
    std::string content, reason;
    if (!platform::ReadWholeFile(fileName, kMaxTableFileBytes, "a table file's", content, reason)) {
      if (reason.empty()) core::ErrorStop("ERR: File not found :" + fileName);
      core::ErrorStop("ERR: Sediment transport table " + fileName + ": " + reason);
    }
    for (size_t start = 0; start < content.size();) {
      size_t end = content.find('\n', start);
      if (end == std::string::npos) end = content.size();
      std::string line = content.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(std::move(line));
      start = end + 1;
    }
  }

  size_t LineCount() const { return lines_.size(); }

  // Line by 1-based number; stops the run when the file ends before it.
  const std::string& Line(size_t number, const char* expected) {
    if (number < 1 || number > lines_.size())
      Fail(number, std::string(expected) + " (the file ends at line " +
                       std::to_string(lines_.size()) + ")");
    return lines_[number - 1];
  }

  // A fixed-column number of width characters from column `first` (1-based). Blanks are ignored
  // and a blank field reads as 0; without a decimal point, `decimals` digits are implied after it.
  double Number(size_t lineNumber, size_t first, size_t width, int decimals, const char* what) {
    const std::string& line = Line(lineNumber, what);
    std::string expected = std::string(what) + " in columns " + std::to_string(first) + "-" +
                           std::to_string(first + width - 1);
    if (line.size() < first) Fail(lineNumber, expected);
    std::string field;
    for (char c : line.substr(first - 1, width))
      if (c != ' ' && c != '\t') field += c;
    if (field.empty()) return 0.0;
    char* end = nullptr;
    double value = std::strtod(field.c_str(), &end);
    if (end != field.c_str() + field.size() || !std::isfinite(value)) Fail(lineNumber, expected);
    bool pointOrExponent = field.find_first_of(".eEdD") != std::string::npos;
    if (!pointOrExponent && decimals > 0) value /= std::pow(10.0, decimals);
    return value;
  }

  int Integer(size_t lineNumber, size_t first, size_t width, const char* what) {
    double value = Number(lineNumber, first, width, 0, what);
    // An exponent fits in the few columns of a count ("5e55"): the range is checked first.
    if (value != std::trunc(value) || !(std::fabs(value) <= 9999.0))
      Fail(lineNumber, std::string(what) + " as a whole number of at most four digits");
    return static_cast<int>(value);
  }

  [[noreturn]] void Fail(size_t lineNumber, const std::string& expected) const {
    core::ErrorStop("ERR: Sediment transport table " + fileName_ + ", line " +
                    std::to_string(lineNumber) + ": expected " + expected);
  }

 private:
  std::string fileName_;
  std::vector<std::string> lines_;
};

// Counts as written in the file (V without the added node), array order.
std::array<int, kTableAxes> FileCounts(TableText& text) {
  std::array<int, kTableAxes> count{};
  for (int i = 0; i < kTableAxes; ++i)
    count[kFileAxisOrder[i]] = text.Integer(kAxisLinesFrom + i, 33, 4, "the node count");
  return count;
}

// Walks the data part of a table file in its nested order. The visitor is told of each block
// heading, each period heading, each group of speeds and each row of transport values with the
// row's index over the eight axes other than V (V is the fastest axis of the value array, so the
// row's values start at row × number of V nodes).
struct DataVisitor {
  std::function<void()> block;
  std::function<void()> period;
  std::function<void(int hrmsNode, int firstV, int inGroup)> group;
  std::function<void(int hodNode, std::size_t row, int firstV, int inGroup)> row;
};

void WalkData(const std::array<int, kTableAxes>& n, const DataVisitor& visit) {
  std::array<std::size_t, kTableAxes> stride{};
  stride[0] = 1;
  for (int a = 1; a < kTableAxes; ++a)
    stride[a] = stride[a - 1] * static_cast<std::size_t>(n[a - 1]);
  auto at = [&](int axis, int index) { return static_cast<std::size_t>(index) * stride[axis]; };
  for (int ig = 0; ig < n[kAxisGamma]; ++ig)
    for (int id = 0; id < n[kAxisD50]; ++id)
      for (int is = 0; is < n[kAxisSg]; ++is)
        for (int ix = 0; ix < n[kAxisDddx]; ++ix)
          for (int iy = 0; iy < n[kAxisDddy]; ++iy) {
            visit.block();
            std::size_t outer = at(kAxisGamma, ig) + at(kAxisD50, id) + at(kAxisSg, is) +
                                at(kAxisDddx, ix) + at(kAxisDddy, iy);
            for (int it = 0; it < n[kAxisTp]; ++it) {
              visit.period();
              for (int ih = 0; ih < n[kAxisHrms]; ++ih)
                for (int firstV = 0; firstV < n[kAxisV]; firstV += kVGroup) {
                  int inGroup = std::min(kVGroup, n[kAxisV] - firstV);
                  visit.group(ih, firstV, inGroup);
                  for (int ir = 0; ir < n[kAxisHoD]; ++ir)
                    visit.row(ir,
                              (outer + at(kAxisTp, it) + at(kAxisHrms, ih) + at(kAxisHoD, ir)) /
                                  stride[1],
                              firstV, inGroup);
                }
            }
          }
}

}  // namespace

std::size_t TableHeader::Size() const {
  std::size_t size = 1;
  for (int n : count) size *= static_cast<std::size_t>(n > 0 ? n : 0);
  return size;
}

namespace {

// Lines the data part of a table with these file counts takes, or 0 when the count would not fit
// in memory (the counts are four-digit numbers, so their product can pass any integer's range).
std::size_t DataLines(const std::array<int, kTableAxes>& n) {
  constexpr std::size_t kLimit = std::size_t{1} << 40;
  auto times = [&](std::size_t a, std::size_t factor) -> std::size_t {
    return factor != 0 && a > kLimit / factor ? kLimit : a * factor;
  };
  auto count = [&](int axis) { return static_cast<std::size_t>(n[axis]); };
  std::size_t blocks = 1;
  for (int axis : {kAxisGamma, kAxisD50, kAxisSg, kAxisDddx, kAxisDddy})
    blocks = times(blocks, count(axis));
  // Per block: its 6 heading lines, 4 per period, and per group of up to seven speeds a free line,
  // the speeds, the labels and one row per relative wave height.
  const std::size_t groups =
      times(times(count(kAxisTp), count(kAxisHrms)), (count(kAxisV) + kVGroup - 1) / kVGroup);
  const std::size_t perBlock = 6 + 4 * count(kAxisTp) + times(groups, 3 + count(kAxisHoD));
  const std::size_t lines = times(blocks, std::min(perBlock, kLimit));
  return lines >= kLimit ? 0 : lines;
}

}  // namespace

TableHeader ReadTableHeader(const std::string& fileName) {
  TableText text(fileName);
  TableHeader header;
  header.thetaCritical =
      static_cast<float>(text.Number(8, 4, 5, 3, "the critical Shields parameter"));
  header.relativeDensity = static_cast<float>(text.Number(8, 12, 4, 2, "the relative density"));
  header.waterTemperature = static_cast<float>(text.Number(8, 34, 4, 1, "the water temperature"));
  header.gamma1 = static_cast<float>(text.Number(8, 42, 5, 3, "gamma1"));
  header.gamma2 = static_cast<float>(text.Number(8, 51, 5, 3, "gamma2"));
  header.cbDescription = text.Integer(8, 65, 1, "the Cb description");
  header.bedSlopeSwitch = text.Integer(8, 70, 1, "the bed-slope switch");
  header.count = FileCounts(text);
  for (int n : header.count)
    if (n < 1) core::ErrorStop("Error in sediment transport table ");
  // The counts must describe a table the file can hold: each row of values takes a line.
  std::size_t lines = DataLines(header.count);
  if (lines == 0 || kHeaderLines + lines > text.LineCount())
    text.Fail(
        text.LineCount(),
        "the " +
            (lines == 0 ? std::string("more than 2^40") : std::to_string(kHeaderLines + lines)) +
            " lines that the node counts of lines 14-22 call for (the file ends here)");
  header.count[kAxisV] += 1;  // room for the node added below the first speed
  return header;
}

TableAxes LoadTable(const std::string& fileName, int which, const TableHeader& header,
                    float stFactor, std::vector<float>& values) {
  TableText text(fileName);
  TableAxes axes;
  axes.count = header.count;
  for (int i = 0; i < kTableAxes; ++i) {
    int axis = kFileAxisOrder[i];
    size_t line = static_cast<size_t>(kAxisLinesFrom + i);
    if (axis == kAxisD50) {
      // Geometric axis: first size d0 and size ratio r, kept as logarithms.
      axes.origin[axis] =
          std::log(static_cast<float>(text.Number(line, 13, 7, 6, "the first size d0")));
      axes.step[axis] =
          std::log(static_cast<float>(text.Number(line, 22, 7, 3, "the size ratio r")));
      if (!std::isfinite(axes.origin[axis]) || !std::isfinite(axes.step[axis]))
        text.Fail(line, "a positive first size d0 and size ratio r");
    } else {
      axes.origin[axis] = static_cast<float>(text.Number(line, 11, 7, 3, "the first node x0"));
      axes.step[axis] = static_cast<float>(text.Number(line, 22, 7, 3, "the step"));
    }
    int fileCount = axis == kAxisV ? header.count[axis] - 1 : header.count[axis];
    // Interpolation divides by the step: an axis of several nodes needs a positive one.
    if (fileCount > 1 && !(axes.step[axis] > 0.0f))
      text.Fail(line, "a positive step for an axis of " + std::to_string(fileCount) + " nodes");
  }
  const float v0 = axes.origin[kAxisV];
  const float dv = axes.step[kAxisV];
  if (dv < v0) core::ErrorStop("ERR: Vo > del_V in ST table ");

  // The file holds the V nodes without the added one; they go one place up (index 0 is the
  // added node).
  const auto& n = header.count;
  const int fileV = n[kAxisV] - 1;
  std::array<int, kTableAxes> fileCount = n;
  fileCount[kAxisV] = fileV;
  values.assign(header.Size(), 0.0f);
  size_t line = kHeaderLines;
  WalkData(fileCount, {[&] { line += 6; },                 // block heading
                       [&] { line += 4; },                 // period heading
                       [&](int, int, int) { line += 3; },  // free line, speeds of the group, labels
                       [&](int, std::size_t row, int firstV, int inGroup) {
                         ++line;
                         std::size_t first = row * static_cast<std::size_t>(n[kAxisV]);
                         for (int g = 0; g < inGroup; ++g) {
                           double value = text.Number(line, 7 + 10 * static_cast<size_t>(g), 10, 3,
                                                      "a transport value");
                           float scaled = static_cast<float>(value) * stFactor;
                           if (!std::isfinite(scaled))
                             text.Fail(line, "a transport value within single precision, found " +
                                                 std::to_string(value) + " (times ST_factor)");
                           values[first + static_cast<std::size_t>(firstV + g + 1)] = scaled;
                         }
                       }});
  // More values than the header's counts: the header and the data describe different tables.
  for (size_t extra = line + 1; extra <= text.LineCount(); ++extra)
    if (text.Line(extra, "").find_first_not_of(" \t") != std::string::npos)
      text.Fail(extra, "the end of the table after line " + std::to_string(line) +
                           ", where the node counts of lines 14-22 end it");

  // The added node one step below the first speed, from the first two file nodes: linear
  // extrapolation where the table rises no faster than proportionally to the speed, otherwise
  // proportional to the speed.
  for (std::size_t base = 0; base < values.size(); base += static_cast<std::size_t>(n[kAxisV])) {
    float f1 = values[base + 1];
    if (fileV < 2) {
      // A single file speed: only the proportional rule has what it needs.
      values[base] = v0 != 0.0f ? f1 * (1.0f - dv / v0) : f1;
      continue;
    }
    float f2 = values[base + 2];
    float slope = (f2 - f1) / dv;
    // A first speed of zero already starts the table at rest: extend it linearly.
    bool linear = true;
    if (v0 != 0.0f) {
      float proportional = f1 / v0;
      linear = which == 2 ? std::fabs(slope) <= std::fabs(proportional) : slope <= proportional;
    }
    values[base] = linear ? 2.0f * f1 - f2 : f1 * (1.0f - dv / v0);
  }
  axes.origin[kAxisV] = v0 - dv;
  return axes;
}

namespace {

std::string Fixed(double value, int width, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
  std::string text = buffer;
  // Like a Fortran edit descriptor, drop the leading zero of a fraction when it does not fit.
  if (text.size() > static_cast<size_t>(width)) {
    size_t zero = text.find("0.");
    if (zero != std::string::npos && (zero == 0 || text[zero - 1] == ' ' || text[zero - 1] == '-'))
      text.erase(zero, 1);
  }
  return text;
}

std::string Integer(int value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%*d", width, value);
  return buffer;
}

// Ten columns: five significant digits for values >= 0, four for negative ones (a float's
// exponent always fits two digits).
std::string Value10(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, value < 0.0f ? "%10.3E" : "%10.4E",
                static_cast<double>(value));
  return buffer;
}

}  // namespace

bool WriteTableFile(const std::string& fileName, const TableFileContent& c) {
  std::ofstream out(fileName);
  if (!out) return false;
  static const char* const kAxisLabels[kTableAxes] = {"V",   "H/D",   "Hrms",  "Tp",   "Sg",
                                                      "D50", "dD/dx", "dD/dy", "Gamma"};
  out << "Sediment transport table\n";
  out << (c.bedSlopeSwitch == 1 ? "Transport values\n" : "Total transport values\n");
  for (int i = 3; i <= 7; ++i) out << "-\n";
  out << "   " << Fixed(c.thetaCritical, 5, 3) << "   " << Fixed(c.relativeDensity, 4, 2) << "   "
      << Integer(0, 3) << " " << Fixed(0.0, 8, 2) << "   " << Fixed(c.waterTemperature, 4, 1)
      << "    " << Fixed(c.gamma1, 5, 3) << "    " << Fixed(c.gamma2, 5, 3) << "    "
      << Integer(0, 1) << "    " << Integer(c.cbDescription, 1) << "    "
      << Integer(c.bedSlopeSwitch, 1) << "\n";
  for (int i = 9; i <= 13; ++i) out << "-\n";
  for (int axis : kFileAxisOrder) {
    std::string label = kAxisLabels[axis];
    if (axis == kAxisD50) {
      label.resize(12, ' ');
      out << label << Fixed(c.first[axis], 7, 6) << "  " << Fixed(c.step[axis], 7, 3) << "    "
          << Integer(c.count[axis], 4) << "\n";
    } else {
      label.resize(10, ' ');
      out << label << Fixed(c.first[axis], 7, 3) << "    " << Fixed(c.step[axis], 7, 3) << "    "
          << Integer(c.count[axis], 4) << "\n";
    }
  }
  for (int i = 23; i <= 25; ++i) out << "-\n";

  auto node = [&](int axis, int index) {
    return c.first[axis] + static_cast<float>(index) * c.step[axis];
  };
  WalkData(c.count,
           {[&] { out << "\n\n\nBlock\nlabels\nlabels\n"; }, [&] { out << "\n\nPeriod\nlabels\n"; },
            [&](int hrmsNode, int firstV, int inGroup) {
              out << "\n" << Fixed(node(kAxisHrms, hrmsNode), 6, 3);
              for (int g = 0; g < inGroup; ++g) out << Fixed(node(kAxisV, firstV + g), 10, 3);
              out << "\nH/D\n";
            },
            [&](int hodNode, std::size_t row, int firstV, int inGroup) {
              out << Fixed(node(kAxisHoD, hodNode), 5, 2) << " ";
              std::size_t first = row * static_cast<std::size_t>(c.count[kAxisV]);
              for (int g = 0; g < inGroup; ++g)
                out << Value10(c.values.at(first + static_cast<std::size_t>(firstV + g)));
              out << "\n";
            }});
  return static_cast<bool>(out);
}

}  // namespace vavaz::setup
