// Fuzz harness of the parameter-file parser and the access layer over it: every section is looked
// up and every keyword read as each parameter type, as the engine's readers do.
#include <string_view>

#include "fuzz_support.h"
#include "platform/parameter_file.h"
#include "setup/parameter_access.h"

namespace {

using vavaz::platform::Section;

// Walks one section recursively. Each keyword is read as an integer, a real, a logical, a string
// and a list of three integers, and each read sits in its own Guarded call. A stop on one type
// therefore still lets the other types run on the same keyword. Each child section is then looked
// up by its name through the access layer, and the walk descends into it.
void ReadEverything(const Section* section, int depth) {
  namespace setup = vavaz::setup;
  // Bounds the recursion at depths 0 to 8, so a deeply nested input cannot exhaust the stack.
  if (depth > 8) return;
  for (const auto& keyword : section->keywords) {
    bool missing = false;
    int32_t integer = 0;
    float real = 0.0f;
    bool logical = false;
    std::string text;
    setup::ReadOptions options{1, 1, &missing};
    vavaz::fuzz::Guarded([&] { setup::ReadInt(section, keyword.name, integer, options); });
    vavaz::fuzz::Guarded([&] { setup::ReadFloat(section, keyword.name, real, options); });
    vavaz::fuzz::Guarded([&] { setup::ReadLogical(section, keyword.name, logical, options); });
    vavaz::fuzz::Guarded([&] { setup::ReadString(section, keyword.name, text, options); });
    int32_t list[3] = {};
    vavaz::fuzz::Guarded([&] { setup::ReadIntList(section, keyword.name, list, &missing); });
  }
  for (const auto& child : section->sections) {
    bool missing = false;
    const Section* found = nullptr;
    // found stays null when the lookup stops, and that child is then passed over.
    vavaz::fuzz::Guarded([&] { found = setup::FindSection(section, child->name, 1, &missing); });
    if (found) ReadEverything(found, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vavaz::fuzz::QuietStops();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The bytes are first parsed straight from memory under a fixed name, with the result dropped. A
  // second pass below opens the same bytes as a file through the access layer.
  vavaz::platform::ParseParameterText(text, "/tmp/run.spc", error);

  const vavaz::fuzz::InputFile input(data, size);
  const std::string& path = input.Path();
  vavaz::setup::ResetParameterAccess();
  vavaz::fuzz::Guarded([&] {
    bool notFound = false;
    // A null result ends the input. Both notFound and the error text go unchecked.
    const auto* file = vavaz::setup::OpenParameterFile(path, false, &notFound, &error);
    if (!file) return;
    for (const auto& target : file->targets) {
      bool missing = false;
      // Each target is looked up by its own name, so the lookup path is exercised as well as the
      // target list.
      const Section* found = vavaz::setup::FindTarget(file, target->name, 1, &missing);
      if (found) ReadEverything(found, 0);
    }
    vavaz::setup::CloseParameterFile(file);
  });
  return 0;
}
