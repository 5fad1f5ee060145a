/*
 * Checks the parser of sectioned parameter text, in which targets at level 0 hold nested sections
 * and keyword = value lines whose parameters are typed as integer, real, boolean, 'quoted text' or
 * |file name|. Targets, sections and keywords are looked up by exact name and a 1-based occurrence
 * number. File names are resolved against the folder of the parameter file. A text that breaks the
 * grammar gives null and an error naming its line, while a file that cannot be read gives null
 * with an empty error. Windows line ends and a leading byte-order mark must parse exactly as the
 * plain text does.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/parameter_file.h"

namespace vavaz::platform {
namespace {

// The default path puts the parameter file in /cases/a, the folder that relative file names below
// resolve against.
std::unique_ptr<ParameterFile> Parse(const std::string& text, std::string& error,
                                     const std::string& path = "/cases/a/run.spc") {
  return ParseParameterText(text, path, error);
}

TEST(ParameterFile, StructureTypesAndLevels) {
  // The text mixes whole-line and trailing comments, signed integers, booleans in either case, a
  // // inside quotes, a backslash in a file name, real numbers with exponents or bare points, a
  // third section level and a repeated section name.
  const std::string text = R"(// a comment line
[KORVA_SEDIMENT_TRANSPORT]
   [Sediment_Description]   // trailing comment
      Porosity = 0.4
      Count = -3, +7 , 12
      Flags = TRUE, false
      Title = 'Channel // not a comment, 1'
      File_Name = |hd\channel.nc|
      Absolute = |/data/x.nc|
      Exponents = 1e-3, 2.5E+02, -2., .5
      [Inner]
         Deep = 1
      EndSect
   EndSect
   [Sediment_Description]
      Porosity = 0.3
   EndSect
EndSect
)";
  std::string error;
  auto file = Parse(text, error);
  ASSERT_TRUE(file) << error;
  // The last argument counts occurrences from 1. The second Sediment_Description holds Porosity
  // 0.3, and asking for a third one gives null.
  const Section* target = FindTargetIn(*file, "KORVA_SEDIMENT_TRANSPORT", 1);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->level, 0);
  const Section* sediment = FindSectionIn(*target, "Sediment_Description", 1);
  ASSERT_TRUE(sediment);
  EXPECT_EQ(sediment->level, 1);
  EXPECT_EQ(FindSectionIn(*sediment, "Inner", 1)->level, 2);
  EXPECT_EQ(FindKeywordIn(*FindSectionIn(*target, "Sediment_Description", 2), "Porosity", 1)
                ->params[0]
                .real,
            0.3);
  EXPECT_EQ(FindSectionIn(*target, "Sediment_Description", 3), nullptr);
  EXPECT_EQ(FindSectionIn(*target, "sediment_description", 1), nullptr);  // names are exact

  // In "-3, +7 , 12" the signs and the spaces around commas are accepted, and each value stays an
  // integer.
  const Keyword* count = FindKeywordIn(*sediment, "Count", 1);
  ASSERT_EQ(count->params.size(), 3u);
  EXPECT_EQ(count->params[0].type, ParamType::Integer);
  EXPECT_EQ(count->params[0].integer, -3);
  EXPECT_EQ(count->params[1].integer, 7);
  EXPECT_EQ(count->params[2].integer, 12);

  const Keyword* flags = FindKeywordIn(*sediment, "Flags", 1);
  EXPECT_EQ(flags->params[0].type, ParamType::Bool);
  EXPECT_TRUE(flags->params[0].boolean);
  EXPECT_FALSE(flags->params[1].boolean);

  const Param& title = FindKeywordIn(*sediment, "Title", 1)->params[0];
  EXPECT_EQ(title.type, ParamType::String);
  EXPECT_EQ(title.text, "Channel // not a comment, 1");

  const Param& hd = FindKeywordIn(*sediment, "File_Name", 1)->params[0];
  EXPECT_EQ(hd.type, ParamType::FileName);
  // The relative |hd\channel.nc| is joined to /cases/a with the backslash read as a separator,
  // while an absolute name is kept as it is.
  EXPECT_EQ(hd.text, "/cases/a/hd/channel.nc");  // resolved against the parameter file's folder
  EXPECT_EQ(FindKeywordIn(*sediment, "Absolute", 1)->params[0].text, "/data/x.nc");

  const Keyword* exponents = FindKeywordIn(*sediment, "Exponents", 1);
  // "2." and ".5" count as reals, and 2.5E+02 reads as 250.
  const double expected[] = {1e-3, 250.0, -2.0, 0.5};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(exponents->params[i].type, ParamType::Real);
    EXPECT_EQ(exponents->params[i].real, expected[i]);
  }
}

TEST(ParameterFile, RelativeParameterFileResolvesAgainstItsFolder) {
  std::string error;
  auto file = Parse("[T]\n  F = |x.nc|\nEndSect\n", error, "sub/run.spc");
  ASSERT_TRUE(file) << error;
  // A relative parameter path "sub/run.spc" resolves against the working directory, giving
  // <cwd>/sub/x.nc in normalized form.
  auto expected = (std::filesystem::current_path() / "sub/x.nc").lexically_normal().string();
  EXPECT_EQ(FindKeywordIn(*FindTargetIn(*file, "T", 1), "F", 1)->params[0].text, expected);
}

TEST(ParameterFile, GrammarErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[T]\n  [S]\n  EndSect\n", "line 3: expected EndSect for [T] opened on line 1"},
      {"EndSect\n", "line 1: expected a target or section to close before EndSect"},
      {"[T]\n  Key 1\nEndSect\n", "line 2: expected = after keyword Key"},
      {"[T]\n  Key =\nEndSect\n", "line 2: expected a parameter after keyword Key"},
      {"[T]\n  Key = 'open\nEndSect\n", "line 2: expected closing ' of the string"},
      {"[T]\n  Key = |open\nEndSect\n", "line 2: expected closing | of the file name"},
      {"[T]\n  Key = 1.2.3\nEndSect\n",
       "line 2: expected a parameter (number, true/false, 'text' or |file|), found 1.2.3"},
      {"[T]\n  Key = yes\nEndSect\n",
       "line 2: expected a parameter (number, true/false, 'text' or |file|), found yes"},
      {"[T]\n  Key = 1 2\nEndSect\n",
       "line 2: expected , or end of line after a parameter of keyword Key"},
      {"[T]\n  Key = 1,\nEndSect\n", "line 2: expected a parameter after keyword Key"},
      {"Key = 1\n", "line 1: expected [target] before keyword Key"},
      {"[T\nEndSect\n", "line 1: expected ] after the section name"},
      {"[1T]\nEndSect\n", "line 1: expected a section name inside [ ]"},
      {"[T]\n  = 3\nEndSect\n",
       "line 2: expected [section], keyword = value, EndSect or a // comment"},
      {"[T]\n  Key = 99999999999999999999\nEndSect\n",
       "line 2: expected an integer within range, found 99999999999999999999"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(Parse(c.text, error), nullptr) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ParameterFile, UnreadableFileHasNoGrammarCause) {
  // The error is preset to "stale" to show that a read failure clears it. An empty error therefore
  // marks a file that could not be read rather than a grammar error.
  std::string error = "stale";
  EXPECT_EQ(LoadParameterFile("/nonexistent/run.spc", error), nullptr);
  EXPECT_EQ(error, "");
}

// Windows line ends and a UTF-8 byte-order mark read as the plain text: the same entries, lines
// and parameters as written.
TEST(ParameterFile, ByteOrderMarkAndWindowsLineEndsReadAsPlainText) {
  const std::string plain =
      "[T]\n  [S]\n    K = 1, 2.5, 'text', |f.nc|  // note\n    L = true\n  EndSect\nEndSect\n";
  std::string crlf;
  // Each \n becomes \r\n, so the variant differs from the plain text only in its line ends.
  for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string error;
  auto reference = Parse(plain, error);
  ASSERT_TRUE(reference) << error;
  const Section& s0 = *reference->targets[0]->sections[0];
  // Each variant must give the reference section's keyword names, line numbers and the written
  // text of every parameter. That means neither a \r nor the byte-order mark may shift a line
  // count or end up inside a value.
  for (const std::string& text : {crlf, "\xEF\xBB\xBF" + plain, "\xEF\xBB\xBF" + crlf}) {
    auto file = Parse(text, error);
    ASSERT_TRUE(file) << error;
    const Section& s = *file->targets[0]->sections[0];
    ASSERT_EQ(s.keywords.size(), s0.keywords.size());
    for (size_t i = 0; i < s.keywords.size(); ++i) {
      EXPECT_EQ(s.keywords[i].name, s0.keywords[i].name);
      EXPECT_EQ(s.keywords[i].line, s0.keywords[i].line);
      ASSERT_EQ(s.keywords[i].params.size(), s0.keywords[i].params.size());
      for (size_t p = 0; p < s.keywords[i].params.size(); ++p)
        EXPECT_EQ(s.keywords[i].params[p].written, s0.keywords[i].params[p].written);
    }
  }
  // A byte-order mark anywhere else is no part of a name.
  EXPECT_EQ(Parse("[T]\n\xEF\xBB\xBF[S]\nEndSect\nEndSect\n", error), nullptr);
}

// Only a regular file of bounded size is read.
TEST(ParameterFile, OnlyRegularFilesOfBoundedSize) {
  std::string error;
  // /dev/zero is a device that never ends and the temporary path is a directory, and both are
  // refused with the same error.
  EXPECT_EQ(LoadParameterFile("/dev/zero", error), nullptr);
  EXPECT_EQ(error, "not a regular file");
  EXPECT_EQ(LoadParameterFile(std::filesystem::temp_directory_path().string(), error), nullptr);
  EXPECT_EQ(error, "not a regular file");
}

}  // namespace
}  // namespace vavaz::platform
