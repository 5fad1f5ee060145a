/*
 * Turns the text of a parameter file into a tree of targets, nested sections and keywords, reading
 * one line at a time. ParseParameterText keeps a stack of open sections. A [name] line adds a
 * section under the innermost open one, or as a target when none is open, and pushes it. EndSect
 * pops it. A keyword line reads its comma-separated parameters through ParseParam and attaches the
 * keyword to the innermost section. The first grammar error, or a section still open at the end,
 * stops the parse with a null result and a "line N: expected ..." message. The Find functions then
 * look entries up by name and occurrence.
 */
#include "platform/parameter_file.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/whole_file.h"

namespace vavaz::platform {

namespace {

// A name starts with a letter or underscore and goes on with letters, digits or underscores; the
// cast to unsigned char keeps the <cctype> calls defined for bytes above 127.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Backslashes become slashes. An absolute or empty name is returned as it stands; a relative one
// is joined to the parameter file's absolute folder and normalised. Example: "data\bed.nc" with
// parameterPath "/runs/a/p.txt" gives "/runs/a/data/bed.nc".
std::string ResolveFileName(const std::string& written, const std::string& parameterPath) {
  std::string name = written;
  for (char& c : name)
    if (c == '\\') c = '/';
  std::filesystem::path path(name);
  if (path.is_absolute() || name.empty()) return name;
  std::filesystem::path folder = std::filesystem::path(parameterPath).parent_path();
  std::error_code ec;
  std::filesystem::path absoluteFolder = std::filesystem::absolute(folder, ec);
  // When the absolute folder cannot be found, the folder is used as written, so the result may
  // stay relative.
  if (ec) absoluteFolder = folder;
  return (absoluteFolder / path).lexically_normal().string();
}

// Reads one parameter starting at text[pos]; on success pos is past it.
bool ParseParam(std::string_view text, size_t& pos, const std::string& path, Param& param,
                std::string& expected) {
  // A quoted parameter runs to the next matching delimiter, so it may hold commas, blanks and //.
  // There is no escape, so the delimiter itself cannot appear inside.
  char c = text[pos];
  if (c == '\'' || c == '|') {
    size_t close = text.find(c, pos + 1);
    if (close == std::string_view::npos) {
      expected = c == '\'' ? "closing ' of the string" : "closing | of the file name";
      return false;
    }
    std::string content(text.substr(pos + 1, close - pos - 1));
    // written keeps the delimiters, while text holds only what lies between them.
    param.written = std::string(text.substr(pos, close - pos + 1));
    if (c == '\'') {
      param.type = ParamType::String;
      param.text = content;
    } else {
      param.type = ParamType::FileName;
      param.text = ResolveFileName(content, path);
    }
    pos = close + 1;
    return true;
  }
  // Any other parameter is a token that ends at a comma, a blank, a tab or a //. It is then tried
  // as a logical, an integer and a real, in that order.
  size_t end = pos;
  while (end < text.size() && text[end] != ',' && text[end] != ' ' && text[end] != '\t' &&
         !(text[end] == '/' && end + 1 < text.size() && text[end + 1] == '/'))
    ++end;
  std::string token(text.substr(pos, end - pos));
  param.written = token;
  std::string lower = token;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // true and false match in any letter case, so TRUE and False are accepted.
  if (lower == "true" || lower == "false") {
    param.type = ParamType::Bool;
    param.boolean = lower == "true";
    pos = end;
    return true;
  }
  // Integer: optional sign and digits only.
  size_t digitsFrom = (!token.empty() && (token[0] == '+' || token[0] == '-')) ? 1 : 0;
  // A lone sign has no digits and fails here, so it falls through to the real test and then to the
  // error. Example: "-12" gives digitsFrom 1 and the integer -12.
  bool allDigits = token.size() > digitsFrom;
  for (size_t i = digitsFrom; i < token.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(token[i]))) allDigits = false;
  if (allDigits) {
    // errno is cleared first because strtoll sets it only on failure. A value beyond long long,
    // such as 99999999999999999999, is refused rather than clamped.
    errno = 0;
    long long value = std::strtoll(token.c_str(), nullptr, 10);
    if (errno == ERANGE) {
      expected = "an integer within range, found " + token;
      return false;
    }
    param.type = ParamType::Integer;
    param.integer = value;
    // real is filled as well, so an integer also serves where a real is read.
    param.real = static_cast<double>(value);
    pos = end;
    return true;
  }
  // Real: a decimal number with a point and/or an exponent.
  bool hasDigit = false, hasPointOrExponent = false, valid = !token.empty();
  // The scan takes digits, an optional point with digits, and an exponent only after some digit,
  // and it must use up the whole token. "1.5e-3", ".5" and "5." pass. "1e" fails with no exponent
  // digits, "1.2.3" stops at its second point, and "e5" has no digit.
  size_t i = digitsFrom;
  while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])))
    ++i, hasDigit = true;
  if (i < token.size() && token[i] == '.') {
    hasPointOrExponent = true;
    ++i;
    while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])))
      ++i, hasDigit = true;
  }
  if (hasDigit && i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    hasPointOrExponent = true;
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    bool exponentDigits = false;
    while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])))
      ++i, exponentDigits = true;
    valid = valid && exponentDigits;
  }
  valid = valid && hasDigit && hasPointOrExponent && i == token.size();
  if (valid) {
    param.type = ParamType::Real;
    // strtod reads the same text that the scan accepted.
    param.real = std::strtod(token.c_str(), nullptr);
    pos = end;
    return true;
  }
  // An empty token, as in "k = 1,,2", is reported as a missing parameter.
  expected = token.empty() ? "a parameter"
                           : "a parameter (number, true/false, 'text' or |file|), found " + token;
  return false;
}

// A carriage return counts as a blank, so one left inside a line is skipped like a space.
size_t SkipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r')) ++pos;
  return pos;
}

// A single / is not a comment; only // starts one.
bool AtCommentOrEnd(std::string_view text, size_t pos) {
  return pos >= text.size() || (text[pos] == '/' && pos + 1 < text.size() && text[pos + 1] == '/');
}

}  // namespace

std::unique_ptr<ParameterFile> ParseParameterText(std::string_view text, const std::string& path,
                                                  std::string& error) {
  auto file = std::make_unique<ParameterFile>();
  file->path = path;
  std::vector<Section*> open;  // innermost last
  int lineNumber = 0;
  // A byte-order mark that an editor put before the first line is no part of the text.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  size_t lineStart = 0;
  // fail writes the message for the current line and returns null, so the parse ends at the first
  // error and the partly built tree is freed.
  auto fail = [&](const std::string& expected) {
    error = "line " + std::to_string(lineNumber) + ": expected " + expected;
    return nullptr;
  };
  // The <= lets a last line without a line end still be read.
  while (lineStart <= text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // Windows line end
    ++lineNumber;
    size_t pos = SkipBlanks(line, 0);
    if (!AtCommentOrEnd(line, pos)) {
      // Only a comment may follow the ] of a section line.
      if (line[pos] == '[') {
        size_t close = line.find(']', pos);
        if (close == std::string_view::npos) return fail("] after the section name");
        std::string name(line.substr(pos + 1, close - pos - 1));
        if (name.empty() || !IsNameStart(name[0])) return fail("a section name inside [ ]");
        for (char c : name)
          if (!IsNameChar(c))
            return fail("a section name of letters, digits and _, found [" + name + "]");
        if (!AtCommentOrEnd(line, SkipBlanks(line, close + 1)))
          return fail("end of line after [" + name + "]");
        auto section = std::make_unique<Section>();
        section->name = name;
        section->line = lineNumber;
        // level is the nesting depth: 0 for a target, 1 for a section inside it, and so on.
        section->level = static_cast<int>(open.size());
        // raw is taken before the unique_ptr moves into its parent. It stays valid because the
        // Section object does not move when the owning vector grows.
        Section* raw = section.get();
        if (open.empty())
          file->targets.push_back(std::move(section));
        else
          open.back()->sections.push_back(std::move(section));
        open.push_back(raw);
      } else if (IsNameStart(line[pos])) {
        size_t nameEnd = pos;
        while (nameEnd < line.size() && IsNameChar(line[nameEnd])) ++nameEnd;
        std::string name(line.substr(pos, nameEnd - pos));
        size_t next = SkipBlanks(line, nameEnd);
        // EndSect closes a section only when nothing but a comment follows it; "EndSect = 1" is
        // read as a keyword.
        if (name == "EndSect" && AtCommentOrEnd(line, next)) {
          if (open.empty()) return fail("a target or section to close before EndSect");
          open.pop_back();
        } else {
          // Keywords go to the innermost open section; one before any [target] is an error.
          if (open.empty()) return fail("[target] before keyword " + name);
          if (next >= line.size() || line[next] != '=') return fail("= after keyword " + name);
          Keyword keyword;
          keyword.name = name;
          keyword.line = lineNumber;
          pos = SkipBlanks(line, next + 1);
          // Each pass reads one parameter and then needs a comma or the line end. "k = 1, 2" gives
          // two parameters, and a trailing comma as in "k = 1," fails as a missing parameter.
          while (true) {
            if (AtCommentOrEnd(line, pos)) return fail("a parameter after keyword " + name);
            Param param;
            std::string expected;
            if (!ParseParam(line, pos, path, param, expected)) return fail(expected);
            keyword.params.push_back(std::move(param));
            pos = SkipBlanks(line, pos);
            if (AtCommentOrEnd(line, pos)) break;
            if (line[pos] != ',')
              return fail(", or end of line after a parameter of keyword " + name);
            pos = SkipBlanks(line, pos + 1);
          }
          open.back()->keywords.push_back(std::move(keyword));
        }
      } else {
        return fail("[section], keyword = value, EndSect or a // comment");
      }
    }
    // For the text "a\n", lineEnd is 1 and the size is 2, so no empty second line is read.
    if (lineEnd + 1 >= text.size()) break;  // a final line end starts no new line
    lineStart = lineEnd + 1;
  }
  // The message names the innermost unclosed section and the line that opened it.
  if (!open.empty()) {
    error = "line " + std::to_string(lineNumber) + ": expected EndSect for [" + open.back()->name +
            "] opened on line " + std::to_string(open.back()->line);
    return nullptr;
  }
  return file;
}

std::unique_ptr<ParameterFile> LoadParameterFile(const std::string& path, std::string& error) {
  std::string content;
  // A read failure returns with the reader's message and never reaches the parser.
  if (!ReadWholeFile(path, kMaxParameterFileBytes, "a parameter file's", content, error))
    return nullptr;
  return ParseParameterText(content, path, error);
}

namespace {
// Counts matches in file order and returns the one whose count reaches occurrence; an occurrence
// of 0 or less never matches. Example: keywords a, b, a with name "a" and occurrence 2 give the
// third entry.
template <typename T>
const T* NthNamed(const std::vector<T>& items, std::string_view name, int occurrence) {
  int seen = 0;
  for (const auto& item : items)
    if (item.name == name && ++seen == occurrence) return &item;
  return nullptr;
}
// Works like NthNamed, but for vectors of owning pointers.
const Section* NthSection(const std::vector<std::unique_ptr<Section>>& items, std::string_view name,
                          int occurrence) {
  int seen = 0;
  for (const auto& item : items)
    if (item->name == name && ++seen == occurrence) return item.get();
  return nullptr;
}
}  // namespace

const Section* FindTargetIn(const ParameterFile& file, std::string_view name, int occurrence) {
  return NthSection(file.targets, name, occurrence);
}
const Section* FindSectionIn(const Section& parent, std::string_view name, int occurrence) {
  return NthSection(parent.sections, name, occurrence);
}
const Keyword* FindKeywordIn(const Section& section, std::string_view name, int occurrence) {
  return NthNamed(section.keywords, name, occurrence);
}

const char* ParamTypeName(ParamType type) {
  switch (type) {
    case ParamType::Integer:
      return "an integer";
    case ParamType::Real:
      return "a real number";
    case ParamType::Bool:
      return "a logical (true or false)";
    case ParamType::String:
      return "a text in quotes";
    case ParamType::FileName:
      return "a file name in bars";
  }
  // Reached only by a value that the switch does not name.
  return "a parameter";
}

}  // namespace vavaz::platform
