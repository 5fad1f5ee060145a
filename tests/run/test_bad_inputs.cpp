// Bad inputs through the real engine: every one ends with a message that names the problem, an
// exit status other than 0 and no result file. Files as editors write them (Windows line ends, a
// byte-order mark) run as their plain twins do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "run/field_check.h"
#include "run_harness.h"
#include "support/process.h"

namespace vavaz::run {
namespace {

using harness::ChezySpec;
using harness::ReadResult;
using harness::UniformFlow;
using vavaz::testing::ReadText;
using vavaz::testing::RunProcess;
using vavaz::testing::ScopedEnvironment;
using vavaz::testing::ScratchDir;
using vavaz::testing::SpecText;
using vavaz::testing::WaveSpec;
using vavaz::testing::WriteText;
namespace ts = vavaz::testsupport;

// Path of the engine binary, fixed at build time through VAVAZ_BINARY; every RunEngine call starts
// this program.
const std::string kEngine = VAVAZ_BINARY;

// Runs a NetCDF tool of netcdf-bin or nco on a file of the case; the test fails when it does.
void Tool(const std::string& command) {
  // Output is thrown away, so only the shell's exit status decides. An ASSERT inside a helper
  // returns from Tool alone: the test is marked failed, but the caller goes on and runs the engine
  // on whatever file is there.
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Starts the engine on one parameter file with the scratch folder as working directory, so
// relative names such as hd.nc, result.nc and run.log resolve inside it. The environment is taken
// by value and only filled in; emplace never overwrites a key the caller gave. For example,
// {{"BUILDMODE", "NIGHT"}} keeps NIGHT while KORVA_PROGRESS and HVX still get their defaults.
vavaz::testing::ProcessResult RunEngine(const ScratchDir& dir, const std::string& parameterFile,
                                        std::map<std::string, std::string> environment = {}) {
  environment.emplace("KORVA_PROGRESS", "NONE");
  environment.emplace("BUILDMODE", "");
  environment.emplace("HVX", "");
  return RunProcess(kEngine, {parameterFile}, dir.path().string(), environment);
}

// A small hydrodynamic file in the layout of another tool, with the time values, the x values
// and the dimensions of H given.
std::string OtherToolHydro(const std::string& times, const std::string& xs,
                           const std::string& hDimensions) {
  // CDL text for ncgen with 3 times, 3 y and 4 x points. A dimension z of 2 is declared, but only
  // an H whose dimensions name it uses it, and no coordinate variable grid_z exists. P and Q
  // always have (time, y, x). The data section lists only the time, y and x values.
  return "netcdf hd {\n"
         "dimensions: time = 3 ; y = 3 ; x = 4 ; z = 2 ;\n"
         "variables:\n"
         "  double time(time) ; time:units = \"seconds since 2020-01-01 00:00:00\" ;\n"
         "  double y(y) ; y:units = \"m\" ;\n"
         "  double x(x) ; x:units = \"m\" ;\n"
         "  float H(" +
         hDimensions +
         ") ; H:krv_item_type = 100001 ; H:units = \"m\" ;\n"
         "  float P(time, y, x) ; P:units = \"m2 s-1\" ;\n"
         "  float Q(time, y, x) ; Q:units = \"m2 s-1\" ;\n"
         "  float Bathymetry(y, x) ; Bathymetry:units = \"m\" ;\n"
         "  :krv_data_type = 1 ;\n"
         "data:\n"
         "  time = " +
         times + " ; y = 0, 10, 20 ; x = " + xs +
         " ;\n"
         "}\n";
}

// One refused case. name labels failures through SCOPED_TRACE, and message is searched for as a
// substring of the console output, not matched whole.
struct BadInput {
  const char* name;
  // Writes the case's files over the base case (uniform flow of 1 m/s, Engelund & Hansen) and
  // changes its parameter file.
  std::function<void(const ScratchDir&, SpecText&)> setUp;
  std::string message;  // a part of the console text
};

// Order matters here. The base hydrodynamic file is written first, so setUp can overwrite or edit
// it. Only after setUp is the parameter text written, so its Set calls reach run.spc. A case
// passes only on all four signs: non-zero status, the message in the console, no result.nc, and
// "Abnormal completion" in run.log. The base defaults to ChezySpec; the wave case passes WaveSpec.
void ExpectStops(const BadInput& c, SpecText (*base)() = ChezySpec) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  // Three steps of 1 m/s on the default 6 × 5 grid, with j 0..5 and k 0..4, which the expected
  // messages' grid sizes and points rely on.
  ts::WriteHydroFile(dir / "hd.nc", UniformFlow({1.0f, 1.0f, 1.0f}));
  SpecText text = base();
  c.setUp(dir, text);
  WriteText(dir / "run.spc", text.Text());
  const auto result = RunEngine(dir, "run.spc");
  EXPECT_NE(result.status, 0) << result.output;
  EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  // Not even a partial result may be left behind when the run stops.
  EXPECT_FALSE(std::filesystem::exists(dir / "result.nc")) << "a result was written";
  EXPECT_NE(ReadText(dir / "run.log").find("Abnormal completion"), std::string::npos);
}

// section is a string literal pointer and line a string, both captured by copy, so the lambda
// outlives the caller's temporaries.
auto Set(const char* section, const std::string& line) {
  return [=](const ScratchDir&, SpecText& t) { t.Set(section, line); };
}

// The hydrodynamic file of the base case with one field changed.
auto Hydro(std::function<void(ts::HydroFixture&)> change) {
  // Rebuilds the base fixture, applies the change and rewrites hd.nc over the file ExpectStops
  // wrote.
  return [=](const ScratchDir& dir, SpecText&) {
    ts::HydroFixture hydro = UniformFlow({1.0f, 1.0f, 1.0f});
    change(hydro);
    ts::WriteHydroFile(dir / "hd.nc", hydro);
  };
}

// The base case's hydrodynamic file changed by a NetCDF tool ("@" stands for the file).
auto Edited(const std::string& command) {
  return [=](const ScratchDir& dir, SpecText&) {
    std::string line = command;
    // Only the first '@' is replaced, with the path in single quotes so spaces in the scratch path
    // survive the shell. A command without '@' makes find return npos, and replace then throws
    // std::out_of_range.
    line.replace(line.find('@'), 1, "'" + (dir / "hd.nc") + "'");
    Tool(line);
  };
}

auto OtherTool(const std::string& cdl) {
  // The CDL is written beside the case, and ncgen -4 builds a netCDF-4 file from it in place of
  // hd.nc.
  return [=](const ScratchDir& dir, SpecText&) {
    WriteText(dir / "hd.cdl", cdl);
    Tool("ncgen -4 -o '" + (dir / "hd.nc") + "' '" + (dir / "hd.cdl") + "'");
  };
}

// One-set map on the base grid. d50 takes the given value only on column j = 2 and 0.2 elsewhere;
// Sg is 1.2 everywhere. The spec is switched to read grain size from the map, so the check has to
// find the bad column.
auto SedimentMap(float d50) {
  return [=](const ScratchDir& dir, SpecText& t) {
    ts::FixtureFile map;
    map.grid = UniformFlow({1.0f}).grid;
    map.time.stepCount = 1;
    map.dynamicItems = {{100127, "d50", 1002, [=](int, int j, int) { return j == 2 ? d50 : 0.2f; }},
                        {999, "Sg", 0, [](int, int, int) { return 1.2f; }}};
    ts::WriteFixtureFile(dir / "sediment.nc", map);
    t.Set("Sediment_Description", "Sediment_Size_Format = 1")
        .Set("Sediment_Description", "Sediment_Map = |sediment.nc|");
  };
}

TEST(BadInputs, ParameterValuesStopWhereTheyAreRead) {
  // Each case changes one keyword of the Chezy base. The expected text echoes the value as the
  // engine prints it, so 1.0 appears as "1" and -50.0 as "-50".
  const BadInput cases[] = {
      {"porosity 1", Set("Sediment_Description", "Porosity = 1.0"),
       "ERR: Porosity = 1, expected 0 <= value < 1"},
      {"porosity 1.4", Set("Sediment_Description", "Porosity = 1.4"),
       "ERR: Porosity = 1.4, expected 0 <= value < 1"},
      {"d50 zero", Set("Sediment_Description", "Sediment_Size_d50 = 0.0"),
       "ERR: Sediment_Size_d50 = 0, expected a grain size of 0.001 to 1000 mm"},
      {"Sg below 1", Set("Sediment_Description", "Geometric_Deviation_Sg = 0.5"),
       "ERR: Geometric_Deviation_Sg = 0.5, expected 1 to 100"},
      {"Manning zero",
       [](const ScratchDir&, SpecText& t) {
         // Manning is checked only when the resistance description selects it, so the case
         // switches the description first.
         t.Set("Bed_Resistance", "Bed_Resistance_Descr = 0")
             .Set("Bed_Resistance", "Constant_Manning = 0.0");
       },
       "ERR: Constant_Manning = 0, expected a finite value > 0"},
      {"Chezy negative", Set("Bed_Resistance", "Constant_Chezy = -50.0"),
       "ERR: Constant_Chezy = -50, expected a finite value > 0"},
      {"ST_factor negative", Set("Option_Parameters", "ST_factor = -1.0"),
       "ERR: ST_factor = -1, expected a finite value >= 0"},
      // Finite but overflowing the transport: caught before any result is written.
      {"ST_factor 3e38", Set("Option_Parameters", "ST_factor = 3e38"), " is not finite"},
      {"filter negative", Set("Morphological_Parameters", "Incl_Filter = -1"),
       "ERR: Invalid incl_Filter"},
      {"lateral negative", Set("Morphological_Parameters", "LateralBC = -1"),
       "ERR: Invalid LateralBC"},
      {"slope negative", Set("Morphological_Parameters", "Incl_slope = -1"),
       "ERR: Invalid incl_slope"},
      {"scheme", Set("Morphological_Parameters", "Morph_Scheme = 7"),
       "ERR: Morph_Scheme = 7, expected 0 to 4"},
      {"stride negative", Set("Miscellaneous_Options", "HD_Time_Steps_per_Sediment_Calc = -1"),
       "ERR: HD_Time_Steps_per_Sediment_Calc = -1, expected 1 to 2"},
      {"stride beyond the window",
       Set("Miscellaneous_Options", "HD_Time_Steps_per_Sediment_Calc = 2147483647"),
       "ERR: HD_Time_Steps_per_Sediment_Calc = 2147483647, expected 1 to 2"},
      {"single set before the file",
       [](const ScratchDir&, SpecText& t) {
         // Both times lie before the hydrodynamic file's first time, so the single sediment set
         // has nothing to read.
         t.Set("Miscellaneous_Options", "Start_Time_of_Sediment_Calc = -5")
             .Set("Miscellaneous_Options", "End_Time_of_Sediment_Calc = -5");
       },
       "ERR: sed. start time < hd start time"},
      {"empty subarea",
       [](const ScratchDir&, SpecText& t) {
         // J_last below J_first leaves no points. The message's K range 0 to 4 spans the base
         // grid's five k points.
         t.Set("Subarea", "J_first = 3").Set("Subarea", "J_last = 2");
       },
       "ERR: Empty subarea: J_first = 3, J_last = 2, K_first = 0, K_last = 4"},
      {"internal boundary outside the grid",
       [](const ScratchDir&, SpecText& t) {
         // jl_bnd = 9 runs past the base grid, whose j index ends at 5 on its 6 points.
         t.Set("Option_Parameters", "No_of_intern_bnd = 1")
             .Set("Option_Parameters", "jf_bnd = 1")
             .Set("Option_Parameters", "jl_bnd = 9")
             .Set("Option_Parameters", "kf_bnd = 2")
             .Set("Option_Parameters", "kl_bnd = 2")
             .Set("Option_Parameters", "land_position = 1");
       },
       "ERR: Internal boundary 1 (j 1 to 9, k 2 to 2) is not inside the grid of 6 x 5 points"},
  };
  for (const BadInput& c : cases) ExpectStops(c);
}

TEST(BadInputs, FieldValuesNameFileItemSetAndPoint) {
  // Field checks name the file, the item, the set or time step and the first bad point found.
  const float inf = std::numeric_limits<float>::infinity();
  const BadInput cases[] = {
      {"Inf in P", Hydro([=](ts::HydroFixture& h) {
         // Only one point of the middle step, step 1, is infinite, so the message has to locate
         // that exact point.
         h.p = [=](int s, int j, int k) { return s == 1 && j == 3 && k == 2 ? inf : 2.0f; };
       }),
       "hd.nc: item P, time step 1, grid point j=3, k=2: value +Inf is not finite"},
      {"huge H", Hydro([](ts::HydroFixture& h) { h.h = [](int, int, int) { return 1e30f; }; }),
       "hd.nc: item 1 (H), set 0, grid point j=0, k=0: value 1.0000E+30, expected a level or "
       "depth"},
      {"huge Q", Hydro([](ts::HydroFixture& h) {
         // The whole column j = 4 is bad; the reported point is its k = 0 end.
         h.q = [](int, int j, int) { return j == 4 ? 1e30f : 0.0f; };
       }),
       "hd.nc: item 3 (Q), set 0, grid point j=4, k=0: value 1.0000E+30, expected a flux"},
      {"huge bathymetry",
       Hydro([](ts::HydroFixture& h) { h.bathymetry = [](int, int, int) { return -1e30f; }; }),
       "hd.nc: item bathymetry, set 0, grid point j=0, k=0: value -1.000E+30, expected a level"},
      {"d50 zero in a map", SedimentMap(0.0f),
       "sediment.nc: item 1 (d50), set 0, grid point j=2, k=0: value 0, expected a grain size"},
      {"d50 1e-30 in a map", SedimentMap(1e-30f), "expected a grain size of 0.001 to 1000 mm"},
      {"d50 1e30 in a map", SedimentMap(1e30f), "expected a grain size of 0.001 to 1000 mm"},
  };
  for (const BadInput& c : cases) ExpectStops(c);
}

TEST(BadInputs, GridFileLayerReasonsReachTheMessage) {
  // Each expected text is the grid-file reader's reason, which must reach the console unchanged.
  const std::string open = "Error opening CURRENT input file :";
  const BadInput cases[] = {
      {"spacing 0", Edited("ncatted -a krv_spacing,grid_x,o,d,0 @"),
       "(axis grid_x has origin 0.000000 and spacing 0.000000, expected a finite origin and a "
       "spacing > 0)"},
      {"one-point axis without a spacing",
       [](const ScratchDir& dir, SpecText&) {
         // A one-point j axis has no neighbour to derive a spacing from. Removing both krv_spacing
         // and krv_origin leaves the reader with no spacing at all.
         ts::WriteHydroFile(dir / "hd.nc", UniformFlow({1.0f, 1.0f, 1.0f}, 1, 5));
         Tool("ncatted -a krv_spacing,grid_x,d,, -a krv_origin,grid_x,d,, '" + (dir / "hd.nc") +
              "'");
       },
       "(axis grid_x has one point and no spacing > 0 (krv_spacing))"},
      {"time step NaN", Edited("ncatted -a krv_time_step,time,o,d,NaN @"),
       "(time has start 0.000000 and step nan, expected finite values and a step > 0)"},
      {"truncated",
       [](const ScratchDir& dir, SpecText&) {
         // Half of the file is cut away, so the reader sees fewer bytes than the layout needs.
         std::filesystem::resize_file(dir / "hd.nc", std::filesystem::file_size(dir / "hd.nc") / 2);
       },
       "hd.nc (looks damaged: the file has "},
      {"times decreasing", OtherTool(OtherToolHydro("0, 60, 30", "0, 10, 20, 30", "time, y, x")),
       "(time values not increasing at step 2)"},
      {"uneven axis", OtherTool(OtherToolHydro("0, 60, 120", "0, 10, 25, 30", "time, y, x")),
       "(axis grid_x is uneven at point 2 (25.000000, expected 20.000000))"},
      {"swapped dimensions", OtherTool(OtherToolHydro("0, 60, 120", "0, 10, 20, 30", "time, x, y")),
       "(variable H has dimensions (time, x, y), expected (time, y, x))"},
      {"extra dimension", OtherTool(OtherToolHydro("0, 60, 120", "0, 10, 20, 30", "time, z, y, x")),
       "(no coordinate variable grid_z for dimension z)"},
  };
  for (const BadInput& c : cases) ExpectStops(c);
  // A georeferenced file whose projection string no one knows.
  ExpectStops({"garbage projection",
               [](const ScratchDir& dir, SpecText&) {
                 // A georeferenced fixture is written first. ncatted then overwrites its
                 // projection attribute, so the file is otherwise well formed and only the
                 // projection string is unknown.
                 ts::HydroFixture hydro = UniformFlow({1.0f, 1.0f, 1.0f});
                 hydro.grid.projection = "UTM-32";
                 hydro.grid.originLongitude = 8.0;
                 hydro.grid.originLatitude = 55.0;
                 ts::WriteHydroFile(dir / "hd.nc", hydro);
                 Tool("ncatted -a krv_projection,crs,o,c,garbage '" + (dir / "hd.nc") + "'");
               },
               "hd.nc: \"garbage\""});
}

TEST(BadInputs, CoarserWaveGridIsRefused) {
  // Only dx differs: 40 m against the hydrodynamic 10 m. dy stays 10 m, and the message must give
  // all four spacings.
  ExpectStops({"coarser wave grid",
               [](const ScratchDir& dir, SpecText&) {
                 ts::HydroFixture hydro = UniformFlow({1.0f, 1.0f, 1.0f});
                 ts::WriteHydroFile(dir / "hd.nc", hydro);
                 ts::WaveFixture waves;
                 waves.grid = hydro.grid;
                 waves.grid.dx = 40.0f;
                 waves.time.stepCount = 3;
                 ts::WriteWaveFile(dir / "waves.nc", waves);
               },
               "ERR: The wave grid (dx = 40 m, dy = 10 m) is coarser than the hydrodynamic grid "
               "(dx = 10 m, dy = 10 m); it must be as fine or finer"},
              WaveSpec);
}

// The parameter file must be a regular file of sensible size; the run log must be made.
TEST(BadInputs, ParameterFileAndRunLog) {
  ScratchDir dir;
  ts::WriteHydroFile(dir / "hd.nc", UniformFlow({1.0f, 1.0f}));
  // A named pipe and a directory, both with the .spc ending, join /dev/zero as names that are not
  // regular files. Reading /dev/zero never reaches an end, so refusing early also keeps the engine
  // from hanging.
  ASSERT_EQ(mkfifo((dir / "pipe.spc").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.spc");
  const struct {
    std::string file;
    std::string output;
  } refused[] = {
      {"/dev/zero", " vavaz: Unable to open /dev/zero: not a regular file\n"},
      {"pipe.spc", " vavaz: Unable to open pipe.spc: not a regular file\n"},
      {"folder.spc", " vavaz: Unable to open folder.spc: not a regular file\n"},
  };
  for (const auto& c : refused) {
    const auto result = RunEngine(dir, c.file);
    EXPECT_EQ(result.status, 1) << c.file;
    // The comparison is exact, including the leading space and the trailing newline.
    EXPECT_EQ(result.output, c.output) << c.file;
  }
  // 16 << 20 is 16777216, the largest size accepted; one byte more gives the 16777217 in the
  // message.
  WriteText(dir / "big.spc", std::string((16u << 20) + 1, ' '));
  auto result = RunEngine(dir, "big.spc");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            " vavaz: Unable to open big.spc: the file has 16777217 bytes, more than "
            "a parameter file's 16777216\n");

  // A log that cannot be made (a folder has its name) stops the run, on standard error also in
  // batch mode, and nothing is computed.
  WriteText(dir / "run.spc", ChezySpec().Text());
  // A folder named run.log blocks creating the log. Both the default and the NIGHT mode must
  // report this in the output and compute nothing.
  std::filesystem::create_directory(dir / "run.log");
  for (const char* mode : {"", "NIGHT"}) {
    result = RunEngine(dir, "run.spc", {{"BUILDMODE", mode}});
    EXPECT_EQ(result.status, 1) << mode;
    EXPECT_NE(result.output.find("ERR: Unable to create the run log run.log: Is a directory\n"),
              std::string::npos)
        << mode << ": " << result.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "result.nc"));
  }
}

// An error that neither the log nor the console would show goes to standard error.
TEST(BadInputs, ErrorsNoChannelShowsGoToStandardError) {
  ScratchDir dir;
  const struct {
    std::map<std::string, std::string> environment;
  } cases[] = {{{{"BUILDMODE", "NIGHT"}}}, {{{"HVX", "TKR"}, {"KORVA_PROGRESS", "NONE"}}}};
  for (const auto& c : cases) {
    const auto result = RunEngine(dir, "missing.spc", c.environment);
    EXPECT_EQ(result.status, 1);
    // Unlike the refusals above, this line has no leading space; the comparison is exact.
    EXPECT_EQ(result.output, "vavaz: Unable to open missing.spc\n");
  }
}

// Windows line ends and a byte-order mark read as plain text: the same results as the plain file.
TEST(BadInputs, EditorFilesRunAsTheirPlainTwins) {
  ScratchDir dir;
  ts::WriteHydroFile(dir / "hd.nc", UniformFlow({1.0f, 1.2f}));
  const std::string plain = ChezySpec().Text();
  std::string crlf;
  // Every "\n" becomes "\r\n". The four variants are plain, CRLF, BOM + plain and BOM + CRLF.
  for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::vector<harness::ResultFile> results;
  for (const std::string& text : {plain, crlf, "\xEF\xBB\xBF" + plain, "\xEF\xBB\xBF" + crlf}) {
    WriteText(dir / "run.spc", text);
    const auto result = RunEngine(dir, "run.spc");
    ASSERT_EQ(result.status, 0) << result.output;
    results.push_back(ReadResult(dir / "result.nc"));
  }
  // Each variant is compared with the plain file's result, element by element.
  for (size_t i = 1; i < results.size(); ++i) {
    EXPECT_EQ(results[i].ps, results[0].ps) << i;
    EXPECT_EQ(results[i].dzdt, results[0].dzdt) << i;
    EXPECT_EQ(results[i].znew, results[0].znew) << i;
  }
  // One point with positive transport, so equal results cannot come from four runs that all wrote
  // zeros.
  EXPECT_GT(results[0].ps[7], 0.0f);
}

// Unknown, misspelt and repeated keywords and sections are warnings in the log, with their lines.
TEST(BadInputs, KeywordWarningsNameTheLine) {
  ScratchDir dir;
  ts::WriteHydroFile(dir / "hd.nc", UniformFlow({1.0f, 1.2f}));
  // Porosty is one letter off Porosity, and the warning is expected to suggest that name.
  // Unheard_of_keyword resembles nothing, so its warning has no suggestion.
  SpecText text = ChezySpec();
  text.Set("Sediment_Description", "Porosty = 0.3")
      .Set("Sediment_Description", "Unheard_of_keyword = 1")
      .Set("Bed_Resistance", "Constant_Chezy = 50.0");
  std::string spc = text.Text();
  // A second Constant_Chezy after the first, and a second Subarea section.
  spc.insert(spc.find("Constant_Chezy = 50.0\n") + 22, "    Constant_Chezy = 20.0\n");
  // The second [Subarea] goes just before the file's last EndSect.
  spc.insert(spc.rfind("EndSect"), "  [Subarea]\n    J_first = 2\n  EndSect\n");
  WriteText(dir / "run.spc", spc);
  const auto result = RunEngine(dir, "run.spc");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string log = ReadText(dir / "run.log");
  // Counts the newlines before the first occurrence and adds one, giving a line number that starts
  // at 1. The Subarea search includes the following J_first line, so it finds the inserted copy.
  auto lineOf = [&](const std::string& what) {
    size_t at = spc.find(what);
    return std::to_string(std::count(spc.begin(), spc.begin() + static_cast<long>(at), '\n') + 1);
  };
  for (const std::string& warning :
       {"WARNING: line " + lineOf("Porosty") +
            ": unknown keyword Porosty in [Sediment_Description], not read (did you mean "
            "Porosity?)",
        "WARNING: line " + lineOf("Unheard_of_keyword") +
            ": unknown keyword Unheard_of_keyword in [Sediment_Description] is not read",
        "WARNING: line " + lineOf("Constant_Chezy = 20.0") +
            ": keyword Constant_Chezy in [Bed_Resistance] given again; the first one counts",
        "WARNING: line " + lineOf("  [Subarea]\n    J_first = 2") +
            ": section [Subarea] given again; the first one counts"})
    EXPECT_NE(log.find(warning + "\n"), std::string::npos) << warning << "\n" << log;
}

// Ten metres per second over the base case: the bed change of the step either stays within dz/h
// of the depth or the run says why it stops; never a result out of bounds.
TEST(BadInputs, FastFlowEndsWithinTheDepthRuleOrWithAMessage) {
  // Both values of Write_Z_new must obey the rule.
  for (int writeZnew : {0, 1}) {
    SCOPED_TRACE("Write_Z_new " + std::to_string(writeZnew));
    ScratchDir dir;
    ts::WriteHydroFile(dir / "hd.nc", UniformFlow({10.0f, 10.0f}));
    SpecText text = ChezySpec();
    text.Set("Morphological_Parameters", "Write_Z_new = " + std::to_string(writeZnew))
        .Set("Morphological_Parameters", "Morph_Scheme = 4")
        .Set("Morphological_Parameters", "Incl_Filter = 3");
    WriteText(dir / "run.spc", text.Text());
    const auto result = RunEngine(dir, "run.spc");
    // Stopping is allowed, but only with the bed-update message and no result file.
    if (result.status != 0) {
      EXPECT_NE(result.output.find("ERR: Bed update: the bed change "), std::string::npos)
          << result.output;
      EXPECT_FALSE(std::filesystem::exists(dir / "result.nc"));
      continue;
    }
    const harness::ResultFile r = ReadResult(dir / "result.nc");
    for (size_t i = 0; i < r.dzdt.size(); ++i) {
      // dz/dt is in m/day. Dividing by 86400 and multiplying by the step of 3600 s gives metres
      // over the step: 48 m/day becomes 48 / 86400 × 3600 = 2 m, exactly the bound.
      const double change = r.dzdt[i] / 86400.0 * r.timeStep;  // m/day over the step, m
      EXPECT_LE(std::abs(change), 2.0 * 1.0 + 1e-3) << i;      // depth 2 m, dzh_max 1
    }
  }
}

// A lightweight mode of 400 steps drifts out of the bound: its loop stops with a message, the
// main result and the records before the stop stay, and the run ends normally.
TEST(BadInputs, LiteModeStopsItsLoopWhenTheBedLeavesTheBound) {
  ScratchDir dir;
  // A longer grid, 40 × 5, with two steps.
  ts::HydroFixture hydro = UniformFlow({1.0f, 1.0f}, 40, 5);
  // A Gaussian bump 0.1 m high centred on j = 12 with width 3. It gives -1.9 m at j = 12 and about
  // -1.963 m at j = 15, where x = 1.
  hydro.bathymetry = [](int, int j, int) {
    const float x = (static_cast<float>(j) - 12.0f) / 3.0f;
    return -2.0f + 0.1f * std::exp(-x * x);
  };
  // Captures the local fixture by reference, so the lambda is only valid while hydro lives. The
  // depth is the negated bed level, so it follows the bump.
  hydro.h = [&](int s, int j, int k) { return -hydro.bathymetry(s, j, k); };
  // A constant flux of 2 m²/s: about 1 m/s over the 2 m of water away from the bump.
  hydro.p = [](int, int, int) { return 2.0f; };
  ts::WriteHydroFile(dir / "hd.nc", hydro);
  SpecText text = ChezySpec();
  text.Set("Option_Parameters", "Use_lite_DUNA = true")
      .Set("Option_Parameters", "liteDUNA_FileName = |lite.nc|")
      .Set("Option_Parameters", "lite_steps = 400")
      .Set("Option_Parameters", "lite_savefreq = 1");
  WriteText(dir / "run.spc", text.Text());
  const auto result = RunEngine(dir, "run.spc");
  // The lightweight loop stopping does not end the run: the status stays 0 and the main result is
  // still written.
  EXPECT_EQ(result.status, 0) << result.output;
  const std::string stop = "Lightweight morphology stopped at step ";
  EXPECT_NE(result.output.find(stop), std::string::npos) << result.output;
  EXPECT_NE(ReadText(dir / "run.log").find(stop), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "result.nc"));
  gridfile::GridFile lite;
  ASSERT_TRUE(gridfile::OpenGridFile(dir / "lite.nc", lite));
  // With one record saved per step, more than one but fewer than 401 records means the loop ran,
  // saved and stopped early.
  EXPECT_GT(lite.timeStepCount, 1);
  EXPECT_LT(lite.timeStepCount, 401);
  gridfile::CloseGridFile(lite);
}

// The last look before a result is written finds the first value that is not finite, k slowest.
TEST(ResultCheck, FirstNonFiniteValueNamed) {
  // Calls the field check directly in this process, with no engine run.
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}});
  // The range is j 1..4 and k 2..3, and the field covers exactly that area.
  const core::IndexRange area{1, 4, 2, 3};  // j 1..4, k 2..3
  core::GridField<float> field(area);
  field.Fill(1.0f);
  // All-finite data must return without a stop. The name passed only appears in messages.
  CheckFiniteField(field, area, "qx");  // all finite: no stop
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Bad {
    int32_t j, k;
    float value;
  };
  // The scan runs with k slowest, and the first bad value in that order is reported. In the second
  // case, (3,3) NaN and (2,3) +Inf share k = 3, so j = 2 comes first and +Inf is named. In the
  // third, k = 2 is scanned before k = 3, so (4,2) -Inf wins over (2,3).
  const struct {
    std::vector<Bad> values;
    std::string message;
  } cases[] = {
      {{{3, 3, nan}}, "ERR: Result dz/dt is not finite (NaN) at grid point j=3, k=3"},
      {{{3, 3, nan}, {2, 3, inf}}, "ERR: Result dz/dt is not finite (+Inf) at grid point j=2, k=3"},
      {{{2, 3, inf}, {4, 2, -inf}},
       "ERR: Result dz/dt is not finite (-Inf) at grid point j=4, k=2"},
  };
  for (const auto& c : cases) {
    // Refilling clears the previous case's bad values so they cannot be reported again.
    field.Fill(1.0f);
    for (const Bad& bad : c.values) field(bad.j, bad.k) = bad.value;
    // If no stop is thrown, the text "no stop" makes the comparison fail with a readable value.
    std::string stop = "no stop";
    try {
      CheckFiniteField(field, area, "dz/dt");
    } catch (const core::StopRequest& request) {
      stop = request.message;
    }
    EXPECT_EQ(stop, c.message);
  }
}

}  // namespace
}  // namespace vavaz::run
