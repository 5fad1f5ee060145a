// The keywords the engine reads, and the warnings about the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/parameter_file.h"
#include "setup/known_keywords.h"
#include "support/test_helpers.h"

namespace vavaz::setup {
namespace {

TEST(KnownKeywords, NearestKeywordForMisspellings) {
  const std::vector<std::string_view> known = {"Porosity", "Sediment_Size_d50",
                                               "Geometric_Deviation_Sg"};
  const struct {
    const char* written;
    const char* nearest;
  } cases[] = {
      {"Porosty", "Porosity"},                     // a letter left out
      {"porosity", "Porosity"},                    // case ignored
      {"Sediment_Size_D5O", "Sediment_Size_d50"},  // two letters wrong
      {"Geometric_Deviation", "Geometric_Deviation_Sg"},
      {"Angle", ""},  // nothing close
  };
  for (const auto& c : cases) EXPECT_EQ(NearestKeyword(c.written, known), c.nearest) << c.written;
}

// The example parameter files use the engine's keywords only: every keyword there is known, and
// no section or keyword is given twice.
TEST(KnownKeywords, ExampleFilesGiveNoWarnings) {
  const std::filesystem::path examples = std::filesystem::path(VAVAZ_SOURCE_DIR) / "examples";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(examples)) {
    if (entry.path().extension() != ".spc") continue;
    ++files;
    std::string error;
    auto file = platform::LoadParameterFile(entry.path().string(), error);
    ASSERT_TRUE(file) << entry.path() << ": " << error;
    const auto* target = platform::FindTargetIn(*file, "KORVA_SEDIMENT_TRANSPORT", 1);
    ASSERT_TRUE(target) << entry.path();
    EXPECT_EQ(KeywordWarnings(*target), std::vector<std::string>{}) << entry.path();
  }
  EXPECT_GE(files, 2);
}

TEST(KnownKeywords, EverySectionOnceAndItsKeywordsOnce) {
  std::set<std::string_view> sections;
  for (const SectionKeywords& entry : KnownKeywords()) {
    EXPECT_TRUE(sections.insert(entry.section).second) << entry.section;
    std::set<std::string_view> keywords(entry.keywords.begin(), entry.keywords.end());
    EXPECT_EQ(keywords.size(), entry.keywords.size()) << entry.section;
  }
  EXPECT_EQ(sections.size(), 15u);  // the sections ReadSimulationSpecification looks up
}

}  // namespace
}  // namespace vavaz::setup
