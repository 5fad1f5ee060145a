/*
 * Reads typed keyword values from the one loaded parameter file and echoes each section header and
 * value into the run log while it reads. A loaded file and the last target and section occurrences
 * live in file-scope state, so callers go in order: OpenParameterFile, FindTarget, FindSection,
 * then the Read getters. Every getter runs through Getter. Getter writes the indented "keyword : "
 * prefix, looks up the keyword, and either converts the parameter with a getter-specific lambda or
 * logs the caller's untouched value as the default. A parameter of the wrong type, out of range or
 * absent stops the run through ParameterError.
 */
#include "setup/parameter_access.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "core/error_stop.h"
#include "core/run_log.h"
#include "core/text.h"
#include "platform/os.h"

namespace vavaz::setup {

using platform::Keyword;
using platform::Param;
using platform::ParamType;

namespace {

// Owns the single loaded file. Each OpenParameterFile replaces it, and CloseParameterFile or
// ResetParameterAccess release it.
std::unique_ptr<ParameterFile> loadedFile;
// The remembered occurrences for FindTarget and FindSection. sectionOccurrence is shared by every
// FindSection call, whatever the parent.
int targetOccurrence = 1;
int sectionOccurrence = 1;

// Only spaces are stripped. "  a b " gives "a b", and an all-blank text gives an empty string.
std::string Trim(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string Indent(int level) { return std::string(static_cast<size_t>(2 * level), ' '); }

// Level 0 is the target itself. Deeper levels are sections.
const char* SectionKind(const Section* section) {
  return section->level == 0 ? "target" : "section";
}

// The wrong type or too few parameters would otherwise leave the keyword at its default without
// anyone noticing; the run stops instead, after ending the keyword's log line.
[[noreturn]] void ParameterError(const Section* section, std::string_view keyword,
                                 const std::string& found, const std::string& expected) {
  core::LogLine();
  core::ErrorStop("ERR: Keyword " + std::string(keyword) + " in " + SectionKind(section) + " " +
                  section->name + ": found " + found + ", expected " + expected);
}

// Finds the parameter a getter reads; stops the run when the keyword has too few parameters.
const Param* ParameterOf(const Section* section, std::string_view keyword, const Keyword& entry,
                         int index) {
  // index is 1-based. For example, index 3 on a keyword with 2 parameters stops with "found 2
  // parameters, expected at least 3", and an index below 1 stops the same way.
  if (index >= 1 && static_cast<size_t>(index) <= entry.params.size())
    return &entry.params[static_cast<size_t>(index) - 1];
  ParameterError(section, keyword,
                 std::to_string(entry.params.size()) +
                     (entry.params.size() == 1 ? " parameter" : " parameters"),
                 "at least " + std::to_string(index));
}

[[noreturn]] void WrongType(const Section* section, std::string_view keyword, const Param& param,
                            const std::string& expected) {
  // The message quotes the parameter as written, followed by its parsed type name.
  ParameterError(section, keyword, param.written + " (" + platform::ParamTypeName(param.type) + ")",
                 expected);
}

// Common frame of every getter: the keyword's log prefix, the lookup, and the log of the value or
// of the default. `read` converts the parameter into the destination and returns its log text.
template <typename Read, typename Show>
void Getter(const Section* section, std::string_view keyword, const ReadOptions& options, Read read,
            Show show) {
  if (core::RunLogIsOpen())
    core::LogText(Indent(section->level + 1) + std::string(keyword) + " : ");
  const Keyword* entry = platform::FindKeywordIn(*section, keyword, options.occurrence);
  if (entry) {
    const Param* param = ParameterOf(section, keyword, *entry, options.index);
    core::LogLine(read(*param));
  } else {
    // Nothing was assigned on this path, so show() logs the value the caller passed in.
    core::LogLine(show() + " (default)");
  }
  // The flag is set only after the value is logged, and is reached only when no error stopped the
  // run.
  if (options.missing) *options.missing = entry == nullptr;
}

std::string FloatText(float value) { return core::FormatNumber(static_cast<double>(value), 10); }
std::string LogicalText(bool value) { return value ? "True" : "False"; }

std::string LoggedPath(const std::string& path) {
  // With KRVUTIL_LOG_NOPATH set, only the text after the last slash or backslash is kept. For
  // example, "out/case/res.dfs2" is logged as "res.dfs2".
  if (platform::GetEnvironment("KRVUTIL_LOG_NOPATH").empty()) return path;
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void WriteLogHeader() {
  platform::LocalTime now = platform::LocalNow();
  char line[96];
  // Each header line is 60 blanks followed by the date as YYYYMMDD. The next line uses the time as
  // HHMMSS.
  std::snprintf(line, sizeof line, "%60s%04d%02d%02d", "", now.year, now.month, now.day);
  core::LogLine(line);
  std::snprintf(line, sizeof line, "%60s%02d%02d%02d", "", now.hour, now.minute, now.second);
  core::LogLine(line);
}

}  // namespace

std::string RunLogNameFor(std::string_view parameterFileName) {
  // The name is trimmed first, so surrounding blanks never reach the log name.
  const std::string name = Trim(parameterFileName);
  // Only the file's own name has an extension: a dot in a folder name belongs to the folder.
  size_t folderEnd = name.find_last_of("/\\");
  size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
  // For example, "run.v1/case" has its last dot before the name starts, so it gives
  // "run.v1/case.log". A name whose only dot is its first character, such as ".spc", keeps that
  // dot and becomes ".spc.log".
  size_t dot = name.rfind('.');
  std::string log =
      (dot != std::string::npos && dot > nameStart ? name.substr(0, dot) : name) + ".log";
  // A parameter file named like its own log keeps it: the log goes beside it as "<name>.log".
  return log == name ? name + ".log" : log;
}

const ParameterFile* OpenParameterFile(const std::string& name, bool createLog, bool* notFound,
                                       std::string* cause) {
  std::string error;
  loadedFile = platform::LoadParameterFile(name, error);
  if (!loadedFile) {
    // cause is filled whenever it is given, even when the run is about to stop.
    if (cause) *cause = error;
    if (notFound) {
      *notFound = true;
      return nullptr;
    }
    core::ErrorStop("SPC file: " + name + " not found");
  }
  // The log is opened only after the file has loaded successfully.
  if (createLog) {
    std::string logName = RunLogNameFor(name);
    // A run without its record is no run: the reason goes to standard error, whatever the
    // console settings say, and the run stops.
    if (!core::OpenRunLog(logName))
      core::StandardErrorStop("ERR: Unable to create the run log " + logName + ": " +
                              platform::SystemReason());
    WriteLogHeader();
  }
  if (notFound) *notFound = false;
  return loadedFile.get();
}

void CloseParameterFile(const ParameterFile* file) {
  // A null pointer, or a pointer other than the one currently held, is ignored.
  if (file && file == loadedFile.get()) loadedFile.reset();
}

const Section* FindTarget(const ParameterFile* file, std::string_view name,
                          std::optional<int> occurrence, bool* missing) {
  // The occurrence is remembered before the lookup, so it applies to later calls even when this
  // target is missing.
  if (occurrence) targetOccurrence = *occurrence;
  std::string target = Trim(name);
  if (core::RunLogIsOpen()) {
    core::LogLine();
    core::LogLine();
    core::LogLine(std::string(70, '='));
    core::LogLine("Target: " + target);
    core::LogLine();
  }
  // A null file counts as a missing target.
  const Section* found = file ? platform::FindTargetIn(*file, target, targetOccurrence) : nullptr;
  if (missing) *missing = found == nullptr;
  // Passing `missing` turns an absent target from a stop into a null result.
  if (!found && !missing) core::ErrorStop("SPC target: " + target + " not found");
  return found;
}

const Section* FindSection(const Section* parent, std::string_view name,
                           std::optional<int> occurrence, bool* missing) {
  if (occurrence) sectionOccurrence = *occurrence;
  std::string section = Trim(name);
  if (core::RunLogIsOpen()) {
    core::LogLine();
    core::LogLine();
    // The header is indented by the parent's level.
    std::string header = Indent(parent ? parent->level : 0) + "Section: " + section;
    // The header is cut at 128 characters, then filled with dashes to a 70-character line. For
    // example, a 20-character header gets a blank and 49 dashes. A header of 69 or more characters
    // gets only the blank.
    if (header.size() > 128) header.resize(128);
    size_t dashes = header.size() < 69 ? 69 - header.size() : 0;
    core::LogLine(header + " " + std::string(dashes, '-'));
  }
  // A null parent counts as a missing section.
  const Section* found =
      parent ? platform::FindSectionIn(*parent, section, sectionOccurrence) : nullptr;
  if (missing) *missing = found == nullptr;
  if (!found && !missing) core::ErrorStop("SPC section: " + section + " not found");
  return found;
}

void ReadInt(const Section* section, std::string_view keyword, int32_t& value,
             const ReadOptions& options) {
  Getter(
      section, keyword, options,
      [&](const Param& param) {
        if (param.type != ParamType::Integer) WrongType(section, keyword, param, "an integer");
        // The parsed integer is range-checked before narrowing, so a value outside int32_t stops
        // the run instead of wrapping.
        if (param.integer < std::numeric_limits<int32_t>::min() ||
            param.integer > std::numeric_limits<int32_t>::max())
          WrongType(section, keyword, param, "an integer of at most 10 digits");
        value = static_cast<int32_t>(param.integer);
        return std::to_string(value);
      },
      [&] { return std::to_string(value); });
}

void ReadFloat(const Section* section, std::string_view keyword, float& value,
               const ReadOptions& options) {
  Getter(
      section, keyword, options,
      [&](const Param& param) {
        // An integer parameter is accepted too, and its real field is read.
        if (param.type != ParamType::Integer && param.type != ParamType::Real)
          WrongType(section, keyword, param, "a real number");
        auto narrowed = static_cast<float>(param.real);
        // A value beyond single precision, such as 1e39, narrows to infinity and stops the run.
        if (!std::isfinite(narrowed))
          WrongType(section, keyword, param, "a real number within single precision");
        value = narrowed;
        return FloatText(value);
      },
      [&] { return FloatText(value); });
}

void ReadLogical(const Section* section, std::string_view keyword, bool& value,
                 const ReadOptions& options) {
  Getter(
      section, keyword, options,
      [&](const Param& param) {
        // Any non-zero integer is true, so 2 is logged as "True".
        if (param.type == ParamType::Integer)
          value = param.integer != 0;
        else if (param.type == ParamType::Bool)
          value = param.boolean;
        else
          WrongType(section, keyword, param, "a logical (true, false or an integer)");
        return LogicalText(value);
      },
      [&] { return LogicalText(value); });
}

void ReadString(const Section* section, std::string_view keyword, std::string& value,
                const ReadOptions& options) {
  Getter(
      section, keyword, options,
      [&](const Param& param) {
        if (param.type != ParamType::String && param.type != ParamType::FileName)
          WrongType(section, keyword, param, "a text in quotes or a file name in bars");
        // The stored value keeps its blanks. Only the logged text is trimmed.
        value = param.text;
        return Trim(value);
      },
      [&] { return Trim(value); });
}

void ReadResultFileName(const Section* section, std::string_view keyword, std::string& value,
                        const ReadOptions& options) {
  Getter(
      section, keyword, options,
      [&](const Param& param) {
        if (param.type != ParamType::String && param.type != ParamType::FileName)
          WrongType(section, keyword, param, "a file name in bars");
        value = param.text;
        return LoggedPath(Trim(value));
      },
      [&] { return LoggedPath(Trim(value)); });
}

void ReadIntList(const Section* section, std::string_view keyword, std::span<int32_t> values,
                 bool* missing) {
  // Each value is followed by a blank. On the default path the list shows the caller's untouched
  // values.
  auto listText = [&] {
    std::string text;
    for (int32_t v : values) text += std::to_string(v) + " ";
    return text;
  };
  ReadOptions options;
  options.missing = missing;
  Getter(
      section, keyword, options,
      [&](const Param&) {
        // Always the first occurrence. Getter's own lookup of parameter 1 also requires at least
        // one parameter, even for an empty span.
        const Keyword* entry = platform::FindKeywordIn(*section, keyword, 1);
        // Every parameter is checked before any is stored, so values stay untouched until all of
        // them pass.
        for (size_t i = 0; i < values.size(); ++i) {
          const Param* param = ParameterOf(section, keyword, *entry, static_cast<int>(i) + 1);
          if (param->type != ParamType::Integer ||
              param->integer < std::numeric_limits<int32_t>::min() ||
              param->integer > std::numeric_limits<int32_t>::max())
            WrongType(section, keyword, *param, "an integer");
        }
        for (size_t i = 0; i < values.size(); ++i)
          values[i] = static_cast<int32_t>(entry->params[i].integer);
        return listText();
      },
      listText);
}

void ResetParameterAccess() {
  // Returns the process to its starting state: no file loaded, and both occurrences set back to 1.
  loadedFile.reset();
  targetOccurrence = 1;
  sectionOccurrence = 1;
}

}  // namespace vavaz::setup
