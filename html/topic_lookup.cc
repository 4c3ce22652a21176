// The locks of the lookup.

#include "html/topic_lookup.h"

#include <mutex>

#include "source/help_format.h"

namespace quillet::html {

std::optional<std::size_t> TopicLookup::reached(std::string_view name) const {
  if (name.find(static_cast<char>(kQuote)) == std::string_view::npos) {
    return topics_.locate_plain_header(name);
  }
  {
    const std::shared_lock<std::shared_mutex> lock(quoted_);
    std::optional<std::size_t> found;
    if (topics_.locate_known_header(name, found)) return found;
  }
  const std::unique_lock<std::shared_mutex> lock(quoted_);
  return topics_.locate_header(name);
}

}  // namespace quillet::html
