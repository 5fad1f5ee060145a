// Bytes of small classic NetCDF files written by hand, for files no NetCDF library would write: a
// name longer than the library allows, a variable of too many dimensions, a header cut short. The
// layout is that of the NetCDF classic format (CDF-1, 64-bit offset CDF-2, 64-bit data CDF-5):
// magic, record count, dimension list, global attribute list, variable list; big-endian integers,
// counts and lengths of 8 bytes in CDF-5; names and values padded to 4 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace vavaz::testsupport {

struct ClassicAttribute {
  std::string name;
  std::string text;   // the values' bytes: characters of an NC_CHAR attribute
  uint32_t type = 2;  // NC_CHAR; another type counts one value a byte of text
};

struct ClassicVariable {
  std::string name;
  std::vector<uint32_t> dimensions;  // dimension ids
  std::vector<ClassicAttribute> attributes;
  // NC_FLOAT values of a variable of fixed size: the product of its dimension lengths.
  std::vector<float> values;
  uint32_t type = 5;  // NC_FLOAT; another type keeps the values as floats in the file
};

struct ClassicFile {
  int version = 1;                                           // 1, 2 or 5
  std::vector<std::pair<std::string, uint64_t>> dimensions;  // name, length (none unlimited)
  std::vector<ClassicAttribute> attributes;                  // global
  std::vector<ClassicVariable> variables;
};

// The bytes of the file: the header, then the values of each variable in order.
inline std::string ClassicBytes(const ClassicFile& file) {
  std::string out = std::string("CDF") + static_cast<char>(file.version);
  auto word = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
  };
  auto count = [&](uint64_t v) {
    if (file.version == 5) word(static_cast<uint32_t>(v >> 32));
    word(static_cast<uint32_t>(v));
  };
  auto pad = [&] { out.append((4 - out.size() % 4) % 4, '\0'); };
  auto name = [&](const std::string& text) {
    count(text.size());
    out += text;
    pad();
  };
  auto attributes = [&](const std::vector<ClassicAttribute>& list) {
    word(list.empty() ? 0 : 12);
    count(list.size());
    for (const ClassicAttribute& a : list) {
      name(a.name);
      word(a.type);
      count(a.text.size());
      out += a.text;
      pad();
    }
  };
  count(0);  // records
  word(file.dimensions.empty() ? 0 : 10);
  count(file.dimensions.size());
  for (const auto& [dimension, length] : file.dimensions) {
    name(dimension);
    count(length);
  }
  attributes(file.attributes);
  word(file.variables.empty() ? 0 : 11);
  count(file.variables.size());
  // Every variable's header entry has the same size; the values follow the header.
  std::vector<size_t> offsetAt;
  for (const ClassicVariable& v : file.variables) {
    name(v.name);
    count(v.dimensions.size());
    for (uint32_t id : v.dimensions) count(id);
    attributes(v.attributes);
    word(v.type);
    count(4 * v.values.size());
    offsetAt.push_back(out.size());
    out.append(file.version == 1 ? 4 : 8, '\0');  // the offset of its values, set below
  }
  for (size_t i = 0; i < file.variables.size(); ++i) {
    const uint64_t begin = out.size();
    std::string field;
    for (int shift = file.version == 1 ? 24 : 56; shift >= 0; shift -= 8)
      field += static_cast<char>((begin >> shift) & 0xff);
    out.replace(offsetAt[i], field.size(), field);
    for (float value : file.variables[i].values) {
      uint32_t bits;
      static_assert(sizeof bits == sizeof value);
      std::memcpy(&bits, &value, sizeof bits);
      word(bits);
    }
  }
  return out;
}

inline void WriteClassicFile(const std::string& path, const ClassicFile& file) {
  std::ofstream(path, std::ios::binary) << ClassicBytes(file);
}

}  // namespace vavaz::testsupport
