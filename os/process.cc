// The reading of a control group's CPU quota, the same on every platform
// that has one.

#include "os/process.h"

#include <charconv>
#include <cstdint>

namespace quillet {

unsigned cpus_of_cpu_max(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view quota_text = line.substr(0, space);
  std::string_view period_text = line.substr(space + 1);
  while (!period_text.empty() &&
         (period_text.back() == '\n' || period_text.back() == ' ')) {
    period_text.remove_suffix(1);
  }
  std::int64_t quota = 0;
  std::int64_t period = 0;
  const auto read = [](std::string_view text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
  };
  // "max", or cgroup v1's -1, is no limit.
  if (!read(quota_text, quota) || !read(period_text, period) || quota <= 0 ||
      period <= 0) {
    return 0;
  }
  const std::int64_t cpus = (quota + period - 1) / period;
  return cpus > 0xFFFF ? 0xFFFF : static_cast<unsigned>(cpus);
}

}  // namespace quillet
