// Fuzz harness of the transport table reader: header at setup, then both loadings.
#include <vector>

#include "fuzz_support.h"
#include "setup/transport_table.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vavaz::fuzz::QuietStops();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vavaz::fuzz::InputFile input(data, size);
  const std::string& path = input.Path();
  vavaz::fuzz::Guarded([&] {
    vavaz::setup::TableHeader header = vavaz::setup::ReadTableHeader(path);
    std::vector<float> values;
    for (int which : {1, 2}) vavaz::setup::LoadTable(path, which, header, 1.0f, values);
  });
  return 0;
}
