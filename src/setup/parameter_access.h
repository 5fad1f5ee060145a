// Access layer over the parameter file: creates the run log beside it, echoes every section header
// and keyword value to the log while it is read, and gives every keyword a default (a keyword
// missing from the file keeps the caller's value and is logged with " (default)"). Sections are
// required unless the caller asks for a missing flag. A keyword whose parameter has the wrong type
// stops the run with a message that names the keyword, its section and what was found.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/parameter_file.h"

namespace vavaz::setup {

using platform::ParameterFile;
using platform::Section;

// Loads the parameter file and, with createLog, creates the run log (the file name with its last
// "." part replaced by ".log") with its two header lines. When the file cannot be loaded:
// with notFound given, sets it and returns null (cause, when given, receives "line N: ..." for a
// file that breaks the grammar, or why it could not be read); otherwise stops the run with
// "SPC file: <name> not found".
const ParameterFile* OpenParameterFile(const std::string& name, bool createLog = false,
                                       bool* notFound = nullptr, std::string* cause = nullptr);
// Releases the file loaded by OpenParameterFile; the log stays open.
void CloseParameterFile(const ParameterFile* file);

// Name of the run log that belongs to a parameter file name.
std::string RunLogNameFor(std::string_view parameterFileName);

// Target and section lookups. A passed occurrence is remembered and used by later calls of the same
// lookup that pass none. Without `missing`, an absent target or section stops the run.
const Section* FindTarget(const ParameterFile* file, std::string_view name,
                          std::optional<int> occurrence = std::nullopt, bool* missing = nullptr);
const Section* FindSection(const Section* parent, std::string_view name,
                           std::optional<int> occurrence = std::nullopt, bool* missing = nullptr);

// Options shared by the getters: keyword occurrence (not remembered), parameter index, and the
// missing flag (false only when the keyword was found and read).
struct ReadOptions {
  int occurrence = 1;
  int index = 1;
  bool* missing = nullptr;
};

void ReadInt(const Section* section, std::string_view keyword, int32_t& value,
             const ReadOptions& options = {});
void ReadFloat(const Section* section, std::string_view keyword, float& value,
               const ReadOptions& options = {});
void ReadLogical(const Section* section, std::string_view keyword, bool& value,
                 const ReadOptions& options = {});
void ReadString(const Section* section, std::string_view keyword, std::string& value,
                const ReadOptions& options = {});
// A result file name, resolved against the parameter file's folder. The log shows the resolved
// path, or only its last component when "KRVUTIL_LOG_NOPATH" is set.
void ReadResultFileName(const Section* section, std::string_view keyword, std::string& value,
                        const ReadOptions& options = {});
// values.size() integers from parameters 1..N of the keyword's first occurrence.
void ReadIntList(const Section* section, std::string_view keyword, std::span<int32_t> values,
                 bool* missing = nullptr);

// Forgets the remembered occurrences (tests run several files in one process).
void ResetParameterAccess();

}  // namespace vavaz::setup
