// The keywords the engine reads, section by section of the target "KORVA_SEDIMENT_TRANSPORT", and
// the warnings for a parameter file that holds others: a keyword the engine does not know in a
// section it reads (with the nearest known keyword), a keyword or a section given twice (the
// first one counts).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/parameter_file.h"

namespace vavaz::setup {

struct SectionKeywords {
  std::string_view section;
  std::vector<std::string_view> keywords;
};

// Every section of the target the engine reads, in reading order, with every keyword it may read
// there (which of them it reads depends on the options chosen).
std::span<const SectionKeywords> KnownKeywords();

// The known keyword closest to a misspelt one (fewest single-character edits, case ignored);
// empty when none is close enough to be meant.
std::string NearestKeyword(std::string_view written, const std::vector<std::string_view>& known);

// Warnings about the target's sections and keywords, one text per finding, in line order:
// "line N: ..." .
std::vector<std::string> KeywordWarnings(const platform::Section& target);

// Writes the warnings to the run log, each as "WARNING: line N: ...".
void LogKeywordWarnings(const platform::Section* target);

}  // namespace vavaz::setup
