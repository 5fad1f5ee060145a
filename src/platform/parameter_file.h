// Parser of the engine's parameter files: targets that hold sections, sections that hold sections
// and keywords, keywords that hold typed parameters. A file that breaks the grammar is refused
// whole, with the line number and what was expected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vavaz::platform {

enum class ParamType { Integer, Real, Bool, String, FileName };

struct Param {
  ParamType type = ParamType::Integer;
  int64_t integer = 0;   // Integer
  double real = 0.0;     // Integer and Real
  bool boolean = false;  // Bool
  std::string text;      // String as written; FileName resolved against the parameter file's folder
  std::string written;   // the parameter as it stands in the file
};

struct Keyword {
  std::string name;
  int line = 0;
  std::vector<Param> params;
};

struct Section {
  std::string name;
  int level = 0;  // a target is level 0
  int line = 0;
  std::vector<Keyword> keywords;
  std::vector<std::unique_ptr<Section>> sections;
};

struct ParameterFile {
  std::string path;
  std::vector<std::unique_ptr<Section>> targets;
};

// Largest parameter file read; a real one holds a few kilobytes.
constexpr std::uintmax_t kMaxParameterFileBytes = std::uintmax_t{16} << 20;

// Loads and parses a whole file: a regular file of at most kMaxParameterFileBytes. A UTF-8
// byte-order mark and Windows line ends read as plain text. On failure returns null; error is
// "line N: expected ..." for a file that breaks the grammar, why it was not read for a file that
// is no regular file or too large, and empty for a file that cannot be opened.
std::unique_ptr<ParameterFile> LoadParameterFile(const std::string& path, std::string& error);
// Parses text as if it were the file at path (file names resolve against path's folder).
std::unique_ptr<ParameterFile> ParseParameterText(std::string_view text, const std::string& path,
                                                  std::string& error);

// Lookups by name and occurrence (1 = first); null when there is no such entry.
const Section* FindTargetIn(const ParameterFile& file, std::string_view name, int occurrence);
const Section* FindSectionIn(const Section& parent, std::string_view name, int occurrence);
const Keyword* FindKeywordIn(const Section& section, std::string_view name, int occurrence);

// Text of a parameter type for messages ("an integer", "a real number", ...).
const char* ParamTypeName(ParamType type);

}  // namespace vavaz::platform
