// How the listings are named after the argument.

#ifndef QUILLET_DRIVER_LISTING_NAMES_H_
#define QUILLET_DRIVER_LISTING_NAMES_H_

#include <string>
#include <string_view>

#include "listing/listing_kinds.h"

namespace quillet {

// The argument up to and including its first full stop, then `extension`,
// then the rest of the argument from the fourth byte after that full stop
// on: the extension overwrites three bytes, whatever they are. "a.b.ihp"
// gives "a.tochp" and "../help.ihp" gives ".tocelp.ihp"; an argument without
// a full stop gets "." and the extension appended.
std::string derive_listing_name(std::string_view argument,
                                std::string_view extension);

// The name of each listing, each with its kind's extension.
PerListing<std::string> listing_names(std::string_view argument);

}  // namespace quillet

#endif  // QUILLET_DRIVER_LISTING_NAMES_H_
