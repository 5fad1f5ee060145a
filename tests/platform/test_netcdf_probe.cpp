// The look at a grid data file's bytes before libnetcdf reads it: classic headers with names or
// dimension lists the library's buffers cannot take, headers cut short and HDF5 superblocks that
// are damaged or point outside the file are refused by OpenStorage as damaged, without the library
// reading them; files that NetCDF tools write pass, whatever their format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/netcdf_probe.h"
#include "platform/netcdf_storage.h"
#include "support/classic_file.h"
#include "support/test_helpers.h"

namespace vavaz::platform {
namespace {

namespace fs = std::filesystem;
using testsupport::ClassicFile;

// Jenkins' own check values of hashlittle (lookup3.c, 2006, driver5).
TEST(Lookup3, PublishedValues) {
  const std::string text = "Four score and seven years ago";
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  EXPECT_EQ(Lookup3(bytes(""), 0), 0xdeadbeefu);
  EXPECT_EQ(Lookup3(bytes(text), 0), 0x17770551u);
  EXPECT_EQ(Lookup3(bytes(text), 1), 0xcd628161u);
}

class Probe : public ::testing::Test {
 protected:
  std::string operator/(const std::string& name) const { return folder / name; }
  static std::string ReadBytes(const std::string& path) { return vavaz::testing::ReadText(path); }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    vavaz::testing::WriteText(path, bytes);
  }
  // What OpenStorage makes of the file: its problem, empty when it opens.
  std::string OpenProblem(const std::string& path) const {
    StorageHandle handle;
    StoredHeader header;
    const StorageStatus status = OpenStorage(path, handle, header);
    if (handle) CloseStorage(*handle);
    return status == StorageStatus::kOk ? std::string() : "(" + header.problem + ")";
  }
  // Runs a tool; false when it is missing or fails.
  static bool Tool(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

  vavaz::testing::ScratchDir folder;
};

// A grid of 3 × 2 points with coordinate values and one static item over (y, x), or over more
// dimensions, the others of length 1 before them.
ClassicFile SmallGrid(int version, size_t dimensionCount = 2) {
  ClassicFile file;
  file.version = version;
  file.dimensions = {{"y", 2}, {"x", 3}, {"one", 1}};
  file.attributes = {{"title", "small grid"}};
  file.variables = {{"y", {0}, {{"units", "m"}}, {0.0f, 10.0f}},
                    {"x", {1}, {{"units", "m"}}, {0.0f, 10.0f, 20.0f}}};
  std::vector<uint32_t> dimensions(dimensionCount - 2, 2);
  dimensions.insert(dimensions.end(), {0, 1});
  file.variables.push_back({"H", dimensions, {{"units", "m"}}, std::vector<float>(6, 1.5f)});
  return file;
}

// NetCDF's type numbers of strings and of unsigned 64-bit integers.
constexpr uint32_t kStringType = 12, kUint64Type = 11;

// Sets the count that follows the first 4-byte list tag `tag` of a CDF-1 or CDF-2 header.
void SetListCount(std::string& bytes, char tag, uint32_t count) {
  const size_t at = bytes.find(std::string{'\0', '\0', '\0', tag}, 8);
  ASSERT_NE(at, std::string::npos);
  for (int i = 0; i < 4; ++i) bytes[at + 4 + static_cast<size_t>(i)] = char(count >> (24 - 8 * i));
}

TEST_F(Probe, ClassicHeadersTheLibraryCannotTakeAreDamaged) {
  ClassicFile longAttribute = SmallGrid(1), manyDimensions = SmallGrid(1, 1025),
              stringVariable = SmallGrid(1), stringAttribute = SmallGrid(1);
  longAttribute.attributes.push_back({std::string(1280, 'a'), "x"});
  stringVariable.variables[2].type = kStringType;
  stringAttribute.variables[0].attributes[0].type = kStringType;
  const ClassicFile whole = SmallGrid(1);
  const auto keep = [](std::string&) {};
  const std::string kPastTheEnd = "the header runs past the end of the file (@ bytes)";
  const struct {
    const char* name;
    const ClassicFile* file;
    std::function<void(std::string&)> edit;
    std::string damage;
  } cases[] = {
      {"whole header", &whole, keep, ""},
      {"attribute name of 1280 characters", &longAttribute, keep,
       "an attribute name of 1280 characters, where NetCDF allows at most 256"},
      {"variable of 1025 dimensions", &manyDimensions, keep,
       "a variable of 1025 dimensions, where NetCDF allows at most 1024"},
      // The library sizes such a variable to 0 bytes a value and divides by it.
      {"variable of strings", &stringVariable, keep,
       "a variable of type 12, which a CDF-1 file cannot hold"},
      {"attribute of strings", &stringAttribute, keep,
       "an attribute of type 12, which a CDF-1 file cannot hold"},
      {"variable list of another tag", &whole,
       [](std::string& b) {
         b[b.find(std::string{'\0', '\0', '\0', '\x0b'}, 8) + 3] = 7;
       },
       "a variable list tagged 7 (expected 11)"},
      // The library allocates for 16 million variables before it reads the first.
      {"variable count beyond the file", &whole,
       [](std::string& b) { SetListCount(b, 0x0b, 16777220); }, kPastTheEnd},
      {"header cut in a name", &whole, [](std::string& b) { b.resize(60); }, kPastTheEnd},
      {"header cut in its first count", &whole, [](std::string& b) { b.resize(10); }, kPastTheEnd},
  };
  for (int version : {1, 2})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", CDF-" + std::to_string(version));
      ClassicFile file = *c.file;
      file.version = version;
      std::string bytes = ClassicBytes(file);
      c.edit(bytes);
      const std::string path = *this / "grid.nc";
      WriteBytes(path, bytes);
      std::string damage = c.damage;  // "@": the file's size; CDF-1 stands for the version
      if (const size_t at = damage.find('@'); at != std::string::npos)
        damage.replace(at, 1, std::to_string(bytes.size()));
      if (const size_t at = damage.find("CDF-1"); at != std::string::npos)
        damage.replace(at, 5, "CDF-" + std::to_string(version));
      const NetcdfProbe probe = ProbeNetcdfFile(path);
      EXPECT_EQ(probe.format, NetcdfFormat::kClassic);
      EXPECT_EQ(probe.damage, damage);
      const std::string problem = OpenProblem(path);
      if (damage.empty())
        EXPECT_EQ(problem, "") << "a whole header opens";
      else
        EXPECT_EQ(problem, "(looks damaged: " + damage + ")");
      EXPECT_EQ(ReadBytes(path), bytes) << "the file was changed";
    }
}

// The same in the 64-bit data format (CDF-5): counts of 8 bytes, and types beyond NC_DOUBLE.
TEST_F(Probe, SixtyFourBitDataHeaders) {
  ClassicFile file = SmallGrid(5), longName = SmallGrid(5), strings = SmallGrid(5),
              longest = SmallGrid(5), negative = SmallGrid(5);
  file.variables[2].type = kUint64Type;
  longName.variables[2].name = std::string(300, 'v');
  strings.variables[2].type = kStringType;
  longest.dimensions.push_back({"longest", (uint64_t{1} << 63) - 1});
  // Taken by the library for a negative length: a product of 0 it divides by.
  negative.dimensions.push_back({"negative", uint64_t{1} << 63});
  const struct {
    const ClassicFile* file;
    std::string damage;
  } cases[] = {
      {&file, ""},
      {&longName, "a variable name of 300 characters, where NetCDF allows at most 256"},
      {&strings, "a variable of type 12, which a CDF-5 file cannot hold"},
      {&longest, ""},
      {&negative,
       "a dimension of length 9223372036854775808, more than the format allows (2^63 - 1)"},
  };
  for (const auto& c : cases) {
    testsupport::WriteClassicFile(*this / "grid.nc", *c.file);
    EXPECT_EQ(ProbeNetcdfFile(*this / "grid.nc").damage, c.damage);
  }
  ClassicFile cdf1 = SmallGrid(1);
  cdf1.variables[2].type = kUint64Type;
  testsupport::WriteClassicFile(*this / "grid.nc", cdf1);
  EXPECT_EQ(ProbeNetcdfFile(*this / "grid.nc").damage,
            "a variable of type 11, which a CDF-1 file cannot hold");
}

// A name one character longer than the library allows stands anywhere in the header: among the
// dimensions, the global attributes, the variables and a variable's attributes.
TEST_F(Probe, EveryKindOfNameIsChecked) {
  const std::string longName(257, 'a');
  ClassicFile dimension = SmallGrid(1), global = SmallGrid(1), variable = SmallGrid(1),
              attribute = SmallGrid(1);
  dimension.dimensions.push_back({longName, 1});
  global.attributes.push_back({longName, "x"});
  variable.variables.push_back({longName, {0}, {}, {1.0f, 2.0f}});
  attribute.variables[0].attributes.push_back({longName, "x"});
  const std::string allowed = " name of 257 characters, where NetCDF allows at most 256";
  const struct {
    const ClassicFile* file;
    std::string damage;
  } cases[] = {
      {&dimension, "a dimension" + allowed},
      {&global, "an attribute" + allowed},
      {&variable, "a variable" + allowed},
      {&attribute, "an attribute" + allowed},
  };
  for (const auto& c : cases) {
    testsupport::WriteClassicFile(*this / "grid.nc", *c.file);
    EXPECT_EQ(ProbeNetcdfFile(*this / "grid.nc").damage, c.damage);
    EXPECT_EQ(OpenProblem(*this / "grid.nc"), "(looks damaged: " + c.damage + ")");
  }
}

// The longest names the library allows come back whole.
TEST_F(Probe, NamesOfTheLongestLengthReadWhole) {
  ClassicFile file = SmallGrid(1);
  file.dimensions[2].first = std::string(256, 'd');
  file.attributes.push_back({std::string(256, 'g'), "x"});
  file.variables.back().name = std::string(256, 'v');
  file.variables.back().attributes.push_back({std::string(256, 'a'), "x"});
  testsupport::WriteClassicFile(*this / "grid.nc", file);
  StorageHandle handle;
  StoredHeader header;
  ASSERT_EQ(OpenStorage(*this / "grid.nc", handle, header), StorageStatus::kOk) << header.problem;
  ASSERT_EQ(header.staticItems.size(), 1u);
  EXPECT_EQ(header.staticItems[0].name, std::string(256, 'v'));
  CloseStorage(*handle);
}

class Superblock : public Probe {
 protected:
  void SetUp() override {
    Probe::SetUp();
    std::ofstream(*this / "grid.cdl")
        << "netcdf grid {\n"
           "dimensions: time = UNLIMITED ; y = 2 ; x = 3 ;\n"
           "variables:\n"
           "  double time(time) ; time:units = \"seconds since 2020-01-01\" ;\n"
           "    time:standard_name = \"time\" ;\n"
           "  double y(y) ; y:units = \"m\" ; y:standard_name = \"projection_y_coordinate\" ;\n"
           "  double x(x) ; x:units = \"m\" ; x:standard_name = \"projection_x_coordinate\" ;\n"
           "  float H(time, y, x) ; H:units = \"m\" ;\n"
           "data:\n"
           "  time = 0, 60 ; y = 0, 10 ; x = 0, 10, 20 ;\n"
           "  H = 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6 ;\n"
           "}\n";
    ASSERT_TRUE(Tool("ncgen -k nc4 -o '" + *this / "grid.nc" + "' '" + *this / "grid.cdl" + "'"));
    bytes = ReadBytes(*this / "grid.nc");
    ASSERT_EQ(bytes.substr(0, 8), "\x89HDF\r\n\x1a\n");
    ASSERT_EQ(bytes[8], 2) << "netCDF-4 writes superblock version 2";
  }
  // Sets the superblock's checksum (bytes 44-47 with 8-byte addresses) to match bytes 0-43.
  static void Reseal(std::string& file) {
    const uint32_t sum =
        Lookup3(std::span(reinterpret_cast<const unsigned char*>(file.data()), 44));
    for (int i = 0; i < 4; ++i)
      file[44 + static_cast<size_t>(i)] = static_cast<char>(sum >> (8 * i));
  }
  static void PutAddress(std::string& file, size_t at, uint64_t address) {
    for (int i = 0; i < 8; ++i)
      file[at + static_cast<size_t>(i)] = static_cast<char>(address >> (8 * i));
  }
  std::string bytes;
};

TEST_F(Superblock, DamagedOrPointingOutsideTheFile) {
  EXPECT_EQ(ProbeNetcdfFile(*this / "grid.nc").damage, "");
  EXPECT_EQ(ProbeNetcdfFile(*this / "grid.nc").format, NetcdfFormat::kHdf5);
  const std::string size = std::to_string(bytes.size());
  std::string flipped = bytes, version = bytes, rootOutside = bytes, cut = bytes;
  flipped[30] ^= 0x10;  // the end-of-file address
  version[8] = 7;
  PutAddress(rootOutside, 36, bytes.size() + 4096);
  Reseal(rootOutside);
  cut.resize(bytes.size() / 2);
  const struct {
    const char* name;
    const std::string* file;
    std::string damage;
  } cases[] = {
      {"a bit flipped", &flipped, "the checksum of its HDF5 superblock does not match"},
      {"unknown version", &version, "its HDF5 superblock has version 7 (known: 0 to 3)"},
      {"root group outside", &rootOutside,
       "its HDF5 superblock puts the root group at " + std::to_string(bytes.size() + 4096) +
           ", outside the file's " + size + " bytes"},
      {"cut short", &cut,
       "the file has " + std::to_string(cut.size()) + " bytes, its HDF5 superblock says " + size +
           ": it was cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(*this / "damaged.nc", *c.file);
    EXPECT_EQ(ProbeNetcdfFile(*this / "damaged.nc").damage, c.damage);
    EXPECT_EQ(OpenProblem(*this / "damaged.nc"), "(looks damaged: " + c.damage + ")");
    EXPECT_EQ(ReadBytes(*this / "damaged.nc"), *c.file) << "the file was changed";
  }
}

// A file longer than its superblock says (a writer that stopped after its last flush) is not cut
// short: it opens.
TEST_F(Superblock, TrailingBytesAreNoDamage) {
  WriteBytes(*this / "longer.nc", bytes + std::string(1000, '\0'));
  EXPECT_EQ(ProbeNetcdfFile(*this / "longer.nc").damage, "");
  EXPECT_EQ(OpenProblem(*this / "longer.nc"), "");
}

// Superblock versions 0 and 1 have no checksum: the addresses alone tell.
TEST_F(Probe, OlderSuperblocksByTheirAddresses) {
  // Version 0, 8-byte offsets and lengths, base 0, no free-space information, end of file at
  // `end`, no driver information, root group entry (link name offset 0, object header at `root`).
  auto superblock = [](int version, uint64_t end, uint64_t root) {
    std::string b = "\x89HDF\r\n\x1a\n";
    b += std::string{static_cast<char>(version), 0, 0, 0, 0, 8, 8, 0, 4, 0, 16, 0, 0, 0, 0, 0};
    if (version == 1) b += std::string(4, '\0');
    auto address = [&](uint64_t a) {
      for (int i = 0; i < 8; ++i) b += static_cast<char>(a >> (8 * i));
    };
    address(0);
    address(~uint64_t{0});
    address(end);
    address(~uint64_t{0});
    address(0);
    address(root);
    b += std::string(24, '\0');
    b.resize(4096, '\0');
    return b;
  };
  const struct {
    int version;
    uint64_t end, root;
    std::string damage;
  } cases[] = {
      {0, 4096, 96, ""},
      {1, 4096, 100, ""},
      {0, 4096, 5000,
       "its HDF5 superblock puts the root group at 5000, outside the file's 4096 bytes"},
      {1, 8192, 100, "the file has 4096 bytes, its HDF5 superblock says 8192: it was cut short"},
  };
  for (const auto& c : cases) {
    WriteBytes(*this / "old.nc", superblock(c.version, c.end, c.root));
    EXPECT_EQ(ProbeNetcdfFile(*this / "old.nc").damage, c.damage) << c.version;
  }
}

// Files that NetCDF tools write from one grid, in every format they offer, are never taken for
// damaged: classic, 64-bit offset and data, NetCDF-4 and its classic model, packed, deflated.
TEST_F(Superblock, FilesOfOtherToolsPass) {
  // The scratch folder's path needs no quotes: "@" stands for the output file.
  const std::string source = *this / "grid.nc";
  const struct {
    const char* name;
    std::string command;
  } tools[] = {
      {"ncks -3", "ncks -O -3 " + source + " @"},
      {"ncks -6", "ncks -O -6 " + source + " @"},
      {"ncks -5", "ncks -O -5 " + source + " @"},
      {"ncks -7 deflated", "ncks -O -7 -L 1 " + source + " @"},
      {"ncpdq packed", "ncpdq -O -P all_new " + source + " @"},
      {"ncpdq packed classic", "ncpdq -O -3 -P all_new " + source + " @"},
      {"cdo nc", "cdo -s -f nc copy " + source + " @"},
      {"cdo nc4 zip", "cdo -s -f nc4 -z zip_1 copy " + source + " @"},
      {"cdo nc5", "cdo -s -f nc5 copy " + source + " @"},
      {"xarray NETCDF4", "/usr/bin/python3 -c \"import xarray; xarray.open_dataset('" + source +
                             "').to_netcdf('@')\""},
      {"xarray NETCDF3_64BIT", "/usr/bin/python3 -c \"import xarray; xarray.open_dataset('" +
                                   source + "').to_netcdf('@', format='NETCDF3_64BIT')\""},
      {"gdal NC4C", "gdal_translate -q -of netCDF -co FORMAT=NC4C NETCDF:" + source + ":H @"},
      {"gdal NC", "gdal_translate -q -of netCDF -co FORMAT=NC NETCDF:" + source + ":H @"},
  };
  int written = 0;
  for (const auto& tool : tools) {
    SCOPED_TRACE(tool.name);
    const std::string output = *this / "tool.nc";
    fs::remove(output);
    std::string command = tool.command;
    command.replace(command.find('@'), 1, output);
    if (!Tool(command)) continue;  // the tool is not installed
    ++written;
    const NetcdfProbe probe = ProbeNetcdfFile(output);
    EXPECT_NE(probe.format, NetcdfFormat::kUnknown);
    EXPECT_EQ(probe.damage, "");
    EXPECT_EQ(OpenProblem(output).find("damaged"), std::string::npos) << OpenProblem(output);
  }
  // The project's setup script installs every one of these tools.
  EXPECT_EQ(written, static_cast<int>(std::size(tools)));
}

}  // namespace
}  // namespace vavaz::platform
