// Listing names.

#include "driver/listing_names.h"

namespace quillet {

// Builds listing names by byte position in the argument, so a full stop in a folder's name counts
// as the first.
std::string derive_listing_name(std::string_view argument,
                                std::string_view extension) {
  const std::size_t stop = argument.find('.');
  if (stop == std::string_view::npos) {
    return std::string(argument) + "." + std::string(extension);
  }
  std::string name(argument.substr(0, stop + 1));
  name += extension;
  const std::size_t rest = stop + 1 + extension.size();
  // For "a.c" and a three-byte extension, rest is 5 but the size 3; substr would throw
  // std::out_of_range there.
  if (rest < argument.size()) name += argument.substr(rest);
  return name;
}

PerListing<std::string> listing_names(std::string_view argument) {
  PerListing<std::string> names;
  for (std::size_t k = 0; k < kListingCount; ++k) {
    names[k] = derive_listing_name(argument, kListingExtensions[k]);
  }
  return names;
}

}  // namespace quillet
