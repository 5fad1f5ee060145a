// A look at the bytes of a grid data file before libnetcdf reads it. The library takes the header
// of a classic file as it finds it: a name of any length is copied whole into the caller's buffer
// of NC_MAX_NAME + 1 bytes, a variable of any number of dimensions into one of NC_MAX_VAR_DIMS,
// and a header that runs past the end of the file reads on in zeros. HDF5 takes a superblock that
// points outside the file and follows it. Such files are refused here, with what was found, before
// the library ever sees them; a file the probe cannot make sense of is left to the library, which
// says what is wrong with it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vavaz::platform {

// How the file begins: "CDF" and version 1, 2 or 5 (classic, 64-bit offset, 64-bit data), or the
// HDF5 signature at byte 0, 512, 1024, 2048, ... (NetCDF-4); neither.
enum class NetcdfFormat { kUnknown, kClassic, kHdf5 };

struct NetcdfProbe {
  NetcdfFormat format = NetcdfFormat::kUnknown;
  // Why the file looks damaged ("the header runs past the end of the file"); empty when nothing
  // was found.
  std::string damage;
};

// Probes the file at path: for a classic file its whole header (every name at most NC_MAX_NAME
// characters, every variable at most NC_MAX_VAR_DIMS dimensions, nothing past the end of the file),
// for a NetCDF-4 file the HDF5 superblock (a known version; for versions 2 and 3 its checksum; the
// file at least as long as the end-of-file address it gives, and the addresses of the root group
// and of the other blocks it names inside that length). A file that does not open or has neither
// signature gives kUnknown and no damage.
NetcdfProbe ProbeNetcdfFile(const std::string& path);

// Bob Jenkins' lookup3 hash, hashlittle (2006), as HDF5 checksums its metadata (initial value 0).
uint32_t Lookup3(std::span<const unsigned char> bytes, uint32_t initial = 0);

}  // namespace vavaz::platform
