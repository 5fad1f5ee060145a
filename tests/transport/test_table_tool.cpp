// vavaz-table run as a program: the table pair it writes is read back through the engine's own
// table reader and compared node by node with the engine's formulas at the node's conditions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "setup/transport_table.h"
#include "support/process.h"
#include "support/test_helpers.h"
#include "transport/bijker.h"
#include "transport/current_transport.h"
#include "transport/table_interpolation.h"

namespace vavaz::transport {
namespace {

using vavaz::testing::RunProcess;
using vavaz::testing::ScratchDir;

// The written values keep five significant digits (four when negative).
bool Close(float value, float expected, float relative) {
  // The small absolute term lets an expected zero match only a value within 1e-14 of zero. For
  // example, expected 1e-5 with relative 6e-5 allows a difference of 6e-10 plus 1e-14.
  return std::fabs(value - expected) <= relative * std::fabs(expected) + 1e-14f;
}

// Small axes with zero nodes on the wave axes, so that both fillings occur, and the bed slope on.
const std::vector<std::string> kArguments = {"--V",
                                             "0.1,0.3,3",
                                             "--HoD",
                                             "0,0.25,3",
                                             "--H",
                                             "0,0.5,3",
                                             "--T",
                                             "0,5,3",
                                             "--Sg",
                                             "1,0.4,2",
                                             "--d50",
                                             "0.00015,2,2",
                                             "--dddx",
                                             "-0.01,0.02,2",
                                             "--dddy",
                                             "0.005,0.01,1",
                                             "--gamma",
                                             "0,45,2",
                                             "--density",
                                             "2.6",
                                             "--temperature",
                                             "15",
                                             "--theta-c",
                                             "0.05",
                                             "--gamma1",
                                             "0.9",
                                             "--gamma2",
                                             "0.75",
                                             "--cb",
                                             "1",
                                             "--chezy",
                                             "45",
                                             "--bijker-b",
                                             "4",
                                             "--bed-slope",
                                             "1",
                                             "--depth-no-waves",
                                             "3",
                                             "t"};

TEST(TableTool, NodesHoldTheEngineFormulas) {
  ScratchDir dir;
  // The last argument "t" is the table name, so the tool writes t.dat and t.bsl into the scratch
  // directory it runs in.
  auto run = RunProcess(VAVAZ_TABLE_TOOL, kArguments, dir.path().string());
  // Stop here on failure, because every later step reads the files the run should have written.
  ASSERT_EQ(run.status, 0) << run.output;
  // 3·3·3·3·2·2·2·1·2 nodes; the waves count on 2·2·2 of the 27 wave combinations.
  EXPECT_EQ(run.output,
            "vavaz-table: t.dat and t.bsl, 1296 nodes: 384 Bijker, 912 Zyserman & Fredsoe\n");

  const setup::TableHeader header = setup::ReadTableHeader(dir / "t.dat");
  EXPECT_FLOAT_EQ(header.thetaCritical, 0.05f);
  EXPECT_FLOAT_EQ(header.relativeDensity, 2.6f);
  EXPECT_FLOAT_EQ(header.waterTemperature, 15.0f);
  EXPECT_FLOAT_EQ(header.gamma1, 0.9f);
  EXPECT_FLOAT_EQ(header.gamma2, 0.75f);
  EXPECT_EQ(header.cbDescription, 1);
  EXPECT_EQ(header.bedSlopeSwitch, 1);
  // The V axis counts 4 where 3 speeds were asked for: the extra node lies one step below the
  // first speed. The other axes keep the counts given on the command line.
  EXPECT_EQ(header.count, (std::array<int, setup::kTableAxes>{4, 3, 3, 3, 2, 2, 2, 1, 2}));
  std::vector<float> total, slope;
  // The total transport is read from t.dat and the cross transport from t.bsl, on the same header.
  const setup::TableAxes axes = setup::LoadTable(dir / "t.dat", 1, header, 1.0f, total);
  const setup::TableAxes slopeAxes = setup::LoadTable(dir / "t.bsl", 2, header, 1.0f, slope);
  EXPECT_FLOAT_EQ(axes.origin[setup::kAxisV], -0.2f);  // a node added one step below 0.1 m/s
  // The d50 axis is stored as logarithms, so the size ratio of 2 becomes a constant step of log 2.
  EXPECT_FLOAT_EQ(slopeAxes.origin[setup::kAxisD50], std::log(0.00015f));
  EXPECT_FLOAT_EQ(axes.step[setup::kAxisD50], std::log(2.0f));

  // These settings match the tool arguments, so the engine formulas see the same conditions the
  // tool used.
  FormulaSettings settings;
  settings.theory = kZysermanFredsoe;
  settings.resistanceKind = 1;
  settings.thetaCrit = 0.05f;
  settings.waterTemperature = 15.0f;
  settings.relativeDensity = 2.6f;
  settings.bedSlopeEffect = true;
  int bijkerMoving = 0, slopeMoving = 0;
  // Holds one index per axis in file order. V starts at 1 because index 0 is the added node, which
  // has no speed from the arguments to check against.
  std::array<int, setup::kTableAxes> i{};
  i[setup::kAxisV] = 1;  // the file's first speed
  // The counter starts at 1 to pass over the added node of the first row. The loop ends once it
  // runs past the last value read.
  for (size_t at = 1; at < total.size();) {
    // Rebuild the node's conditions from the arguments. For example, V indices 1, 2 and 3 give
    // 0.1, 0.4 and 0.7 m/s, and HoD indices 0, 1 and 2 give 0, 0.25 and 0.5.
    const float V = 0.1f + 0.3f * float(i[setup::kAxisV] - 1),
                HoD = 0.25f * float(i[setup::kAxisHoD]);
    const float H = 0.5f * float(i[setup::kAxisHrms]), T = 5.0f * float(i[setup::kAxisTp]);
    const float Sg = 1.0f + 0.4f * float(i[setup::kAxisSg]);
    // d50 indices 0 and 1 give 0.00015 and 0.0003 m.
    const float d50 = 0.00015f * std::pow(2.0f, float(i[setup::kAxisD50]));
    // The Γ index is never read, so both Γ nodes are checked against the same values.
    const float dddx = -0.01f + 0.02f * float(i[setup::kAxisDddx]), dddy = 0.005f;
    SCOPED_TRACE(::testing::Message() << "V " << V << " H/D " << HoD << " H " << H << " T " << T
                                      << " Sg " << Sg << " d50 " << d50 << " dD/dx " << dddx);
    // Waves count only where all three wave axes are nonzero: 2·2·2 combinations.
    if (HoD > 0.0f && H > 0.0f && T > 0.0f) {
      // The depth comes from the two wave axes. For example, H 0.5 m with H/D 0.25 gives 2 m.
      const float q = BijkerTransport(V, H / HoD, 45.0f, d50, Sg, 4.0f, H, T, settings);
      EXPECT_TRUE(Close(total[at], q, 6e-5f)) << total[at] << " Bijker " << q;
      // Bijker nodes carry no cross transport in the slope table.
      EXPECT_EQ(slope[at], 0.0f);
      bijkerMoving += q > 0.0f;
    } else {
      // Without waves, the depth is still H/HoD when both are nonzero, otherwise the 3 m of
      // --depth-no-waves. For example, H 0.5, HoD 0.25 and T 0 gives 2 m.
      const float h = HoD > 0.0f && H > 0.0f ? H / HoD : 3.0f;
      const auto q = CurrentTransport(V, h, 45.0f, d50, Sg, 0.0f, dddx, dddy, settings);
      EXPECT_TRUE(Close(total[at], q.qs, 6e-5f)) << total[at] << " current " << q.qs;
      // The cross transport is held to a looser tolerance than the total.
      EXPECT_TRUE(Close(slope[at], q.qn, 6e-4f)) << slope[at] << " across " << q.qn;
      slopeMoving += q.qn != 0.0f;
    }
    // Next file node: V from the file's first speed, then the other axes in array order.
    for (int a = 0; a < setup::kTableAxes; ++a) {
      // Odometer step: raise this axis, stop if it is still in range, otherwise reset it and carry
      // into the next axis.
      if (++i[a] < header.count[a]) break;
      i[a] = a == setup::kAxisV ? 1 : 0;
    }
    // When V has wrapped back to 1, a new row begins, and its added node at index 0 is skipped by
    // moving two values.
    at += i[setup::kAxisV] == 1 ? 2 : 1;  // over the added node of the next row
  }
  // These counts make sure that not every comparison above passed on zero transport.
  EXPECT_GT(bijkerMoving, 100);
  EXPECT_GT(slopeMoving, 100);
}

// A table made from the Bijker formula gives the formula's transport at its nodes through the
// interpolation, and values between the neighbouring nodes' between them.
TEST(TableTool, InterpolationAtAndBetweenNodes) {
  ScratchDir dir;
  auto run = RunProcess(VAVAZ_TABLE_TOOL,
                        {"--V", "0.3,0.3,3", "--HoD", "0.2,0.2,3", "--H", "0.5,0.5,2", "--T",
                         "6,2,2", "--d50", "0.0002,1.5,2", "t"},
                        dir.path().string());
  ASSERT_EQ(run.status, 0) << run.output;
  const setup::TableHeader header = setup::ReadTableHeader(dir / "t.dat");
  std::vector<float> table;
  const setup::TableAxes axes = setup::LoadTable(dir / "t.dat", 1, header, 1.0f, table);
  FormulaSettings bijker;  // the tool's defaults: Manning 32, 10 °C, s = 2.65
  // Every value here lies on a node. d50 is 0.0002·1.5, H is the second H node, T is the first T
  // node, and h = 2.5 m gives H/h = 0.4, the second H/D node.
  const float d50 = 0.0003f, H = 1.0f, T = 6.0f, h = H / 0.4f;
  auto at = [&](float V) {
    // d50 goes in as its logarithm to match the log axis. The three axes after it are given 0.
    return TableInterpolate(5, 6, {V, H / h, H, T, 1.0f, std::log(d50), 0.0f, 0.0f, 0.0f}, axes,
                            table, TableLimits{});
  };
  // These three speeds are exactly the table's V nodes, 0.3 m/s plus steps of 0.3.
  for (float V : {0.3f, 0.6f, 0.9f}) {
    const float q = BijkerTransport(V, h, 32.0f, d50, 1.0f, 5.0f, H, T, bijker);
    EXPECT_TRUE(Close(at(V), q, 1e-4f)) << V << ": " << at(V) << " Bijker " << q;
  }
  // 0.45 m/s lies halfway between the first two nodes. Only the ordering is checked, not a value.
  const float between = at(0.45f);
  EXPECT_GT(between, at(0.3f));
  EXPECT_LT(between, at(0.6f));
}

TEST(TableTool, RefusesWhatTheTableFileCannotHold) {
  ScratchDir dir;
  struct Row {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Each row pairs the arguments with the exact refusal they must print. For example, a first
  // speed of 0.4 with a step of 0.3 is refused, and so is a density of 2.655, whose three decimals
  // do not fit the two the file holds.
  const Row rows[] = {
      {{"--V", "0.4,0.3,3", "t"},
       "vavaz-table: --V: the first speed must lie between 0 and the step (the engine adds a node "
       "one step below it)"},
      {{"--density", "2.655", "t"},
       "vavaz-table: --density 2.655 does not fit the table file: 4 characters with 2 decimals"},
      {{"--H", "0.25,0.0005,3", "t"},
       "vavaz-table: --H step 0.0005 does not fit the table file: 7 characters with 3 decimals"},
      {{"--d50", "0.0002,1,3", "t"}, "vavaz-table: --d50: the size ratio must be above 1"},
      {{"--T", "4,2,0", "t"}, "vavaz-table: --T: the count must be 1 to 9999"},
      {{"--cb", "2", "t"}, "vavaz-table: --cb must be 0 or 1"},
      {{"--Sg", "1,2", "t"}, "vavaz-table: --Sg expects FIRST,STEP,COUNT, not \"1,2\""},
      {{"--depth", "3", "t"}, "vavaz-table: unknown option --depth"},
      {{"--manning=32"}, "vavaz-table: the table name BASE is missing"},
  };
  // Every refusal exits with status 2 and adds the same pointer to --help.
  for (const Row& r : rows) {
    auto run = RunProcess(VAVAZ_TABLE_TOOL, r.arguments, dir.path().string());
    EXPECT_EQ(run.status, 2) << r.message;
    EXPECT_EQ(run.output, r.message + "\n(vavaz-table --help lists the options)\n");
  }
  // None of the refused runs leaves a table behind in the shared directory.
  EXPECT_FALSE(std::filesystem::exists(dir / "t.dat"));

  // Help exits with status 0 and must name each listed option.
  auto help = RunProcess(VAVAZ_TABLE_TOOL, {"--help"}, dir.path().string());
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--V", "--HoD", "--d50", "--gamma", "--cb", "--manning", "--chezy",
                             "--bijker-b", "--bed-slope", "--depth-no-waves"})
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace vavaz::transport
