// libFuzzer target: converts arbitrary bytes in memory and traps when the
// conversion breaks one of the invariants of conversion_invariants.h. The
// fuzzer's own timeout is what shows a conversion that does not terminate.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "tests/fuzz/conversion_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string broken =
      quillet::fuzz::check_conversion(std::span(data, size));
  if (!broken.empty()) {
    std::fprintf(stderr, "conversion invariant broken: %s\n", broken.c_str());
    __builtin_trap();
  }
  return 0;
}
