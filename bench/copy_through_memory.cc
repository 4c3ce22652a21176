// The least that any converter which holds its input in memory must do:
// read the whole file into one allocated block, then write it out in
// 1 MiB blocks, as quillet's listings are written. The benchmark prints
// it beside cat's in-kernel copy as a second floor.
//
// Usage: copy_through_memory INPUT OUTPUT

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: copy_through_memory INPUT OUTPUT\n");
    return 2;
  }
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(argv[1], ec);
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = std::fopen(argv[2], "wb");
  if (ec || in == nullptr || out == nullptr) {
    std::fprintf(stderr, "copy_through_memory: cannot open the files\n");
    return 1;
  }
  std::unique_ptr<char, decltype(&std::free)> block(
      static_cast<char*>(std::malloc(size + 1)), &std::free);
  if (block == nullptr) return 1;
  const std::size_t got = std::fread(block.get(), 1, size, in);
  constexpr std::size_t kBlock = 1 << 20;
  bool ok = got == size;
  for (std::size_t at = 0; ok && at < got; at += kBlock) {
    const std::size_t n = std::min(kBlock, got - at);
    ok = std::fwrite(block.get() + at, 1, n, out) == n;
  }
  ok = (std::fclose(out) == 0) && ok;
  std::fclose(in);
  return ok ? 0 : 1;
}
