// vavaz-table [options] BASE: writes a sediment transport table pair, BASE.dat (total transport)
// and BASE.bsl (transport across the current from the bed slope), over axes given on the command
// line, filled from the engine's own formulas: the Bijker formula where the waves count, the
// pure-current theory of the table's reference-concentration description where they do not. With
// it a run can use the table theory without a table of its own, and table runs can be checked
// against formula runs.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/error_stop.h"
#include "core/version.h"
#include "setup/transport_table.h"
#include "transport/bijker.h"
#include "transport/current_transport.h"
#include "transport/formula_settings.h"

using namespace vavaz;
using setup::kTableAxes;

namespace {

constexpr const char* kHelp = R"(usage: vavaz-table [options] BASE

Writes the sediment transport table pair BASE.dat and BASE.bsl in the layout the engine reads
(Sediment_Transport_Table File_Name = BASE). Transport values in m2/s (solid volume, pores
excluded) at every node of nine regular axes.

Axes, each as FIRST,STEP,COUNT (an axis of one node needs no meaningful step):
  --V FIRST,STEP,COUNT      current speed, m/s; FIRST must not exceed STEP   [0.2,0.2,5]
  --HoD FIRST,STEP,COUNT    relative wave height Hrms/h                      [0.1,0.1,8]
  --H FIRST,STEP,COUNT      RMS wave height, m                               [0.25,0.25,8]
  --T FIRST,STEP,COUNT      peak wave period, s                              [4,2,5]
  --Sg FIRST,STEP,COUNT     geometric standard deviation of the sediment     [1,0.2,1]
  --d50 D0,RATIO,COUNT      median grain size: first size D0 in m and the
                            ratio of consecutive sizes (a geometric axis)    [0.0002,1.5,1]
  --dddx FIRST,STEP,COUNT   depth gradient along the current                 [0,0.01,1]
  --dddy FIRST,STEP,COUNT   depth gradient across the current               [0,0.01,1]
  --gamma FIRST,STEP,COUNT  wave-current angle, degrees                      [0,90,1]
  Axis values are written with 3 decimals (D0 with 6) and must be exact at that precision.

Sediment, water and bed (written to the header where the header has a place for them):
  --density S          relative density of the sediment (2 decimals)        [2.65]
  --temperature TW     water temperature, degrees Celsius (1 decimal)        [10.0]
  --theta-c THETA      critical Shields parameter (3 decimals)               [0.045]
  --gamma1 G1          wave breaking parameter gamma1 (3 decimals); a run
                       using the table must have the same Gamma1             [1.0]
  --gamma2 G2          wave breaking parameter gamma2, the same for Gamma2   [0.8]
  --cb DESCRIPTION     reference concentration of the pure-current theory:
                       0 deterministic, Engelund & Fredsoe; 1 empirical,
                       Zyserman & Fredsoe                                    [0]
  --manning M          bed resistance as a Manning number, m^(1/3)/s         [32]
  --chezy C            bed resistance as a Chezy number, m^(1/2)/s
  --bijker-b B         bed-load coefficient B of the Bijker formula          [5.0]
  --bed-slope SWITCH   0: no bed-slope effects; 1: the run takes transport
                       across the current from BASE.bsl                      [0]
  --depth-no-waves H   depth, m, of the nodes whose depth the axes leave
                       open (wave height or relative height 0)               [5.0]

Filling. At a node the depth is h = Hrms / (Hrms/h) when both are above 0, otherwise the
--depth-no-waves depth. The waves count when Hrms, Hrms/h and the period are all above 0:
BASE.dat then holds the Bijker (1967) transport of the current with those waves, which does not
depend on the bed slope or the wave-current angle, and BASE.bsl holds 0. Where the waves do not
count, BASE.dat holds the transport along the current of the pure-current theory chosen by --cb
(with the slope axes as the gradients along and across the current when --bed-slope is 1) and
BASE.bsl its transport across the current. Speeds of 0.0001 m/s or less carry nothing.

  --help               this text
  --version            the program's version
)";

// For d50, first is the first size D0 in metres and step is the ratio between consecutive sizes;
// on every other axis they are the first node and the spacing.
struct Axis {
  double first, step;
  int count;
};

struct Options {
  // Table axis order: V, Hrms/h, Hrms, T, Sg, d50 (D0 and ratio), dD/dx, dD/dy, Gamma.
  std::array<Axis, setup::kTableAxes> axes = {{{0.2, 0.2, 5},
                                               {0.1, 0.1, 8},
                                               {0.25, 0.25, 8},
                                               {4.0, 2.0, 5},
                                               {1.0, 0.2, 1},
                                               {0.0002, 1.5, 1},
                                               {0.0, 0.01, 1},
                                               {0.0, 0.01, 1},
                                               {0.0, 90.0, 1}}};
  double density = 2.65, temperature = 10.0, thetaCrit = 0.045;
  double gamma1 = 1.0, gamma2 = 0.8;
  int cbDescription = 0;
  int bedSlopeSwitch = 0;
  // --manning and --chezy both set the kind and the value, so the last of them on the command line
  // wins.
  int resistanceKind = 0;  // 0 Manning, 1 Chezy
  double resistance = 32.0;
  double bijkerB = 5.0;
  double depthNoWaves = 5.0;  // m
  std::string base;
};

// Thrown by Fail and caught only around Parse in main, where it becomes exit status 2; errors from
// the engine come as core::StopRequest instead.
struct UsageError {
  std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw UsageError{text}; }

double Number(const std::string& option, const std::string& text) {
  char* end = nullptr;
  // The text must be non-empty, fully consumed and finite: "2.65x" and "inf" are refused. strtod
  // itself skips leading white space.
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value))
    Fail(option + " expects a number, not \"" + text + "\"");
  return value;
}

int Integer(const std::string& option, const std::string& text) {
  double value = Number(option, text);
  // "5.0" is accepted as 5 and "5.5" is refused. The limit of 1e6 keeps the cast to int from
  // overflowing.
  if (value != std::trunc(value) || std::fabs(value) > 1e6)
    Fail(option + " expects a whole number, not \"" + text + "\"");
  return static_cast<int>(value);
}

std::string Shortest(double value) {
  char text[32];
  // Ten significant digits are enough for messages and drop trailing zeros: 0.00025 prints as
  // "0.00025".
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// A value as the file's fixed column of `width` characters and `decimals` decimals writes it (a
// leading zero of a fraction is dropped when it does not fit); refused when that changes it.
double Column(const std::string& what, double value, int width, int decimals) {
  // With value 0.0002, width 7 and 6 decimals, "0.000200" (8 characters) loses its leading zero to
  // become ".000200" (7), which fits. With 0.12345 and 3 decimals, "0.123" reads back 4.5e-4 away
  // from the value and is refused.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string written = text;
  if (written.rfind("0.", 0) == 0)
    written.erase(0, 1);
  else if (written.rfind("-0.", 0) == 0)
    written.erase(1, 1);
  // The value read back from the rounded text replaces the option, so later checks and the table
  // use the value the file will show.
  double back = std::strtod(text, nullptr);
  // The relative tolerance of 1e-9 (absolute below 1) covers only the binary error of decimal
  // fractions; any real rounding exceeds it.
  if (written.size() > static_cast<size_t>(width) ||
      std::fabs(back - value) > 1e-9 * std::max(1.0, std::fabs(value)))
    Fail(what + " " + Shortest(value) + " does not fit the table file: " + std::to_string(width) +
         " characters with " + std::to_string(decimals) + " decimals");
  return back;
}

Axis ParseAxis(const std::string& option, const std::string& text) {
  // Empty parts are kept, so "0.2,,5" gives three parts and fails on the empty step, while "1,2"
  // gives two parts and fails here.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',')
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  if (parts.size() != 3) Fail(option + " expects FIRST,STEP,COUNT, not \"" + text + "\"");
  return {Number(option, parts[0]), Number(option, parts[1]), Integer(option, parts[2])};
}

// Checks the options against the file's columns and what loading a table demands.
void Check(Options& o) {
  static const char* const kNames[setup::kTableAxes] = {
      "--V", "--HoD", "--H", "--T", "--Sg", "--d50", "--dddx", "--dddy", "--gamma"};
  for (int a = 0; a < setup::kTableAxes; ++a) {
    Axis& axis = o.axes[static_cast<size_t>(a)];
    const std::string name = kNames[a];
    // Every count must lie between 1 and 9999, whatever the axis.
    if (axis.count < 1 || axis.count > 9999) Fail(name + ": the count must be 1 to 9999");
    if (a == setup::kAxisD50) {
      // D0 gets 6 decimals and the ratio 3, both in 7 characters. Even an axis of one node must
      // have a step that fits its column, though its sign is not checked.
      axis.first = Column(name + " first size", axis.first, 7, 6);
      axis.step = Column(name + " size ratio", axis.step, 7, 3);
      if (!(axis.first > 0.0)) Fail(name + ": the first size must be above 0");
      if (axis.count > 1 && !(axis.step > 1.0)) Fail(name + ": the size ratio must be above 1");
    } else {
      axis.first = Column(name + " first node", axis.first, 7, 3);
      axis.step = Column(name + " step", axis.step, 7, 3);
      if (axis.count > 1 && !(axis.step > 0.0)) Fail(name + ": the step must be above 0");
    }
  }
  const Axis& v = o.axes[setup::kAxisV];
  // Checked after rounding. First 0.2 with step 0.2 passes; first 0.3 with step 0.2, or a negative
  // first speed, is refused.
  if (v.first > v.step || v.first < 0.0)
    Fail(
        "--V: the first speed must lie between 0 and the step (the engine adds a node one step "
        "below it)");
  // Header fields, each rounded to its column before its range test below, so those tests see the
  // value that will be written.
  o.density = Column("--density", o.density, 4, 2);
  o.temperature = Column("--temperature", o.temperature, 4, 1);
  o.thetaCrit = Column("--theta-c", o.thetaCrit, 5, 3);
  o.gamma1 = Column("--gamma1", o.gamma1, 5, 3);
  o.gamma2 = Column("--gamma2", o.gamma2, 5, 3);
  if (o.cbDescription != 0 && o.cbDescription != 1) Fail("--cb must be 0 or 1");
  if (o.bedSlopeSwitch != 0 && o.bedSlopeSwitch != 1) Fail("--bed-slope must be 0 or 1");
  if (!(o.density > 1.0)) Fail("--density must be above 1");
  if (!(o.resistance > 0.0)) Fail("the bed resistance must be above 0");
  if (!(o.bijkerB > 0.0)) Fail("--bijker-b must be above 0");
  if (!(o.depthNoWaves > 0.0)) Fail("--depth-no-waves must be above 0");
}

// Returns false after --help.
bool Parse(int argc, char** argv, Options& o) {
  // An option is looked up as an axis first, then as a number, then as a whole number, then as a
  // resistance; anything else is unknown.
  const std::map<std::string, int> axisOption = {
      {"--V", setup::kAxisV},       {"--HoD", setup::kAxisHoD},   {"--H", setup::kAxisHrms},
      {"--T", setup::kAxisTp},      {"--Sg", setup::kAxisSg},     {"--d50", setup::kAxisD50},
      {"--dddx", setup::kAxisDddx}, {"--dddy", setup::kAxisDddy}, {"--gamma", setup::kAxisGamma}};
  const std::map<std::string, double*> numberOption = {{"--density", &o.density},
                                                       {"--temperature", &o.temperature},
                                                       {"--theta-c", &o.thetaCrit},
                                                       {"--gamma1", &o.gamma1},
                                                       {"--gamma2", &o.gamma2},
                                                       {"--bijker-b", &o.bijkerB},
                                                       {"--depth-no-waves", &o.depthNoWaves}};
  const std::map<std::string, int*> integerOption = {{"--cb", &o.cbDescription},
                                                     {"--bed-slope", &o.bedSlopeSwitch}};
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    // --help stops parsing where it stands; options before it have already been parsed and can
    // still fail.
    if (option == "--help" || option == "-h") return false;
    if (option == "--version") {
      std::fputs(core::VersionLine("vavaz-table").c_str(), stdout);
      // --version prints and exits at once, without checking anything still to come.
      std::exit(0);
    }
    // Any argument not starting with "--" is taken as BASE, so a word such as "-x" becomes the
    // table name.
    if (option.rfind("--", 0) != 0) {
      if (!o.base.empty()) Fail("one table name only: \"" + o.base + "\" and \"" + option + "\"");
      o.base = option;
      continue;
    }
    std::string value;
    // "--V=0.2,0.2,5" and "--V 0.2,0.2,5" are both accepted. After '=' the value may be empty, and
    // then its parser refuses it.
    if (size_t equals = option.find('='); equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
    } else {
      if (i + 1 >= argc) Fail(option + " expects a value");
      value = argv[++i];
    }
    if (auto a = axisOption.find(option); a != axisOption.end())
      o.axes[static_cast<size_t>(a->second)] = ParseAxis(option, value);
    else if (auto n = numberOption.find(option); n != numberOption.end())
      *n->second = Number(option, value);
    else if (auto k = integerOption.find(option); k != integerOption.end())
      *k->second = Integer(option, value);
    else if (option == "--manning" || option == "--chezy") {
      o.resistanceKind = option == "--manning" ? 0 : 1;
      o.resistance = Number(option, value);
    } else {
      Fail("unknown option " + option);
    }
  }
  // Check runs after every option has been read, so the order of options does not matter; it also
  // rounds the values in place.
  if (o.base.empty()) Fail("the table name BASE is missing");
  Check(o);
  return true;
}

// Node `i` of axis `a`: regular, or geometric for d50.
float Node(const Options& o, int a, int i) {
  const Axis& axis = o.axes[static_cast<size_t>(a)];
  // d50 node i is D0 times ratio to the power i: with D0 0.0002 and ratio 1.5 this gives 0.0002,
  // 0.0003, 0.00045. Other axes give first + i*step; both are computed in double and then cast to
  // float.
  if (a == setup::kAxisD50) return static_cast<float>(axis.first * std::pow(axis.step, i));
  return static_cast<float>(axis.first + i * axis.step);
}

// Two tables with the same header and axes, plus how many nodes each formula filled; nodes too
// slow to carry anything count in neither.
struct Filled {
  setup::TableFileContent total, slope;
  size_t bijkerNodes = 0, currentNodes = 0;
};

Filled Fill(const Options& o) {
  // One set of settings, built from the checked options, serves every node.
  transport::FormulaSettings settings;
  settings.theory =
      o.cbDescription == 0 ? transport::kEngelundFredsoe : transport::kZysermanFredsoe;
  settings.resistanceKind = o.resistanceKind == 0 ? 0 : 1;
  settings.thetaCrit = static_cast<float>(o.thetaCrit);
  settings.waterTemperature = static_cast<float>(o.temperature);
  settings.relativeDensity = static_cast<float>(o.density);
  settings.bedSlopeEffect = o.bedSlopeSwitch == 1;
  const float R = static_cast<float>(o.resistance);
  const float B = static_cast<float>(o.bijkerB);
  const float depthNoWaves = static_cast<float>(o.depthNoWaves);

  Filled f;
  setup::TableFileContent& c = f.total;
  c.thetaCritical = settings.thetaCrit;
  c.relativeDensity = settings.relativeDensity;
  c.waterTemperature = settings.waterTemperature;
  c.gamma1 = static_cast<float>(o.gamma1);
  c.gamma2 = static_cast<float>(o.gamma2);
  c.cbDescription = o.cbDescription;
  c.bedSlopeSwitch = o.bedSlopeSwitch;
  size_t size = 1;
  for (int a = 0; a < setup::kTableAxes; ++a) {
    const Axis& axis = o.axes[static_cast<size_t>(a)];
    c.first[static_cast<size_t>(a)] = static_cast<float>(axis.first);
    c.step[static_cast<size_t>(a)] = static_cast<float>(axis.step);
    c.count[static_cast<size_t>(a)] = axis.count;
    // The number of values is the product of the counts: the default axes give 5*8*8*5 = 1600
    // nodes.
    size *= static_cast<size_t>(axis.count);
  }
  c.values.assign(size, 0.0f);
  // Copied once the header, axes and zeroed values are complete, so both files share them; slope
  // values stay 0 except where the pure-current theory writes its cross-current transport.
  f.slope = c;

  // Array order, first axis fastest.
  std::array<int, setup::kTableAxes> index{};
  for (size_t v = 0; v < size; ++v) {
    std::array<float, setup::kTableAxes> x;
    for (int a = 0; a < setup::kTableAxes; ++a) x[static_cast<size_t>(a)] = Node(o, a, index[a]);
    const float V = x[setup::kAxisV], HoD = x[setup::kAxisHoD];
    const float H = x[setup::kAxisHrms], T = x[setup::kAxisTp];
    const float Sg = x[setup::kAxisSg], d50 = x[setup::kAxisD50];
    // With H 0.5 and HoD 0.1 the depth is 5 m; when either is 0 the depth is the --depth-no-waves
    // value.
    const float h = H > 0.0f && HoD > 0.0f ? H / HoD : depthNoWaves;  // m
    // Nodes at 1e-4 m/s or less keep 0 in both tables; with the default axes this happens only
    // when the first speed is 0.
    if (V > 1e-4f) {
      // Bijker applies only when height, relative height and period are all above 0. It gets none
      // of the slope or angle values, so nodes that differ only on those axes get the same value,
      // and the slope table stays 0 there.
      if (H > 0.0f && HoD > 0.0f && T > 0.0f) {
        c.values[v] = transport::BijkerTransport(V, h, R, d50, Sg, B, H, T, settings);
        ++f.bijkerNodes;
      } else {
        // The current along the grid x axis: the slope axes are the gradients along and across.
        const transport::CurrentTransportResult q = transport::CurrentTransport(
            V, h, R, d50, Sg, 0.0f, x[setup::kAxisDddx], x[setup::kAxisDddy], settings);
        c.values[v] = q.qs;
        f.slope.values[v] = q.qn;
        ++f.currentNodes;
      }
    }
    // Advances the indices like an odometer: when axis a reaches its count it returns to 0 and the
    // carry moves to axis a+1. With counts 5 and 8, index[0] going from 4 to 5 resets it and makes
    // index[1] 1. The final step wraps every axis, and the outer loop ends on size.
    for (int a = 0; a < setup::kTableAxes && ++index[a] == o.axes[static_cast<size_t>(a)].count;
         ++a)
      index[a] = 0;
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Usage errors leave before anything is written.
  try {
    if (!Parse(argc, argv, options)) {
      std::fputs(kHelp, stdout);
      return 0;
    }
  } catch (const UsageError& error) {
    std::fprintf(stderr, "vavaz-table: %s\n(vavaz-table --help lists the options)\n",
                 error.text.c_str());
    return 2;
  }
  // A core::StopRequest raised while filling or writing is reported, and its code becomes the exit
  // status.
  try {
    const Filled filled = Fill(options);
    for (const auto& [suffix, content] :
         {std::pair{".dat", &filled.total}, std::pair{".bsl", &filled.slope}}) {
      const std::string name = options.base + suffix;
      if (!setup::WriteTableFile(name, *content)) {
        std::fprintf(stderr, "vavaz-table: cannot write %s\n", name.c_str());
        return 1;
      }
    }
    // The node total includes the nodes left at 0, so the Bijker and current counts can add up to
    // less than it.
    std::printf("vavaz-table: %s.dat and %s.bsl, %zu nodes: %zu Bijker, %zu %s\n",
                options.base.c_str(), options.base.c_str(), filled.total.values.size(),
                filled.bijkerNodes, filled.currentNodes,
                options.cbDescription == 0 ? "Engelund & Fredsoe" : "Zyserman & Fredsoe");
  } catch (const core::StopRequest& stop) {
    core::ReportStop(stop);
    return stop.code;
  }
  return 0;
}
