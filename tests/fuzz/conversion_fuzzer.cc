// libFuzzer target: converts arbitrary bytes in memory, to the listings and
// to the page of quillet-html, and traps when either breaks one of the
// invariants of conversion_invariants.h or page_invariants.h. The
// fuzzer's own timeout is what shows a conversion that does not terminate.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "tests/fuzz/conversion_invariants.h"
#include "tests/fuzz/page_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string broken =
      quillet::fuzz::check_conversion(std::span(data, size));
  if (!broken.empty()) {
    std::fprintf(stderr, "conversion invariant broken: %s\n", broken.c_str());
    __builtin_trap();
  }
  const std::string page = quillet::fuzz::check_page(std::span(data, size));
  if (!page.empty()) {
    std::fprintf(stderr, "page invariant broken: %s\n", page.c_str());
    __builtin_trap();
  }
  return 0;
}
