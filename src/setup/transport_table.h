// Sediment transport tables for combined waves and current: a total-transport table (".dat") and
// a bed-slope table (".bsl") of the same fixed-column text layout, precomputed over nine axes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vavaz::setup {

// Axes in the order of the value array (the first varies fastest).
enum TableAxis : int {
  kAxisV = 0,      // current speed, m/s
  kAxisHoD = 1,    // relative wave height Hrms/h
  kAxisHrms = 2,   // wave height, m
  kAxisTp = 3,     // wave period, s
  kAxisSg = 4,     // geometric standard deviation
  kAxisD50 = 5,    // ln d50 (d50 in m); geometric in d50
  kAxisDddx = 6,   // depth gradient along the current
  kAxisDddy = 7,   // depth gradient across the current
  kAxisGamma = 8,  // wave-current angle, degrees
};
constexpr int kTableAxes = 9;

// Header values of a table file, taken from its ".dat" file at setup.
struct TableHeader {
  float thetaCritical = 0.0f;     // critical Shields parameter
  float relativeDensity = 0.0f;   // s
  float waterTemperature = 0.0f;  // degrees Celsius
  float gamma1 = 0.0f, gamma2 = 0.0f;
  int cbDescription = 0;   // 0: deterministic reference concentration, 1: empirical
  int bedSlopeSwitch = 0;  // 0: no bed-slope effects; 1: on, with a ".bsl" table
  // Node counts in array order; the V count includes the node added below the file's first speed.
  std::array<int, kTableAxes> count{};
  // Number of values of one table (product of the counts).
  std::size_t Size() const;
};

// Regular axes of a loaded table, array order: nodes origin + i·step, i = 0..count-1. The D50 axis
// holds ln d0 and ln r; the V axis starts one step below the file's first speed.
struct TableAxes {
  std::array<float, kTableAxes> origin{};
  std::array<float, kTableAxes> step{};
  std::array<int, kTableAxes> count{};
};

// Largest table file read (".dat" or ".bsl"): about a hundred million transport values, 400 MB
// in memory a table. A file that is larger, or no regular file (a device, a pipe, a folder), stops
// the run with the file and the reason.
constexpr std::uintmax_t kMaxTableFileBytes = std::uintmax_t{1} << 30;

// Reads the header of a ".dat" file. Stops the run when a count is below 1 ("Error in sediment
// transport table ") or when a line does not match the layout.
TableHeader ReadTableHeader(const std::string& fileName);

// Reads a whole table file into values (size header.Size()), each value times stFactor, and fills
// the added V node: which = 1 uses the rule of the total-transport table, 2 that of the bed-slope
// table (absolute slopes). Returns the table's axes.
TableAxes LoadTable(const std::string& fileName, int which, const TableHeader& header,
                    float stFactor, std::vector<float>& values);

// Content of a table file as written: header values, the axes as the file gives them (array
// order; the D50 axis as first size d0 in metres and size ratio r; the V axis without the added
// node) and the transport values over the file's nodes, array order, first axis fastest.
struct TableFileContent {
  float thetaCritical = 0.045f, relativeDensity = 2.65f, waterTemperature = 10.0f;
  float gamma1 = 1.0f, gamma2 = 0.8f;
  int cbDescription = 0, bedSlopeSwitch = 0;
  std::array<float, kTableAxes> first{};
  std::array<float, kTableAxes> step{};
  std::array<int, kTableAxes> count{};
  std::vector<float> values;
};

// Writes a table file in the layout that ReadTableHeader and LoadTable read. Values keep five
// significant digits (four for negative ones) in their ten columns. False when the file cannot be
// written.
bool WriteTableFile(const std::string& fileName, const TableFileContent& content);

}  // namespace vavaz::setup
