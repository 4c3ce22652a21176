// The contents pass: copies the "Table of Contents" topic into the contents
// listing, each link replaced by its target's name and page number, and
// writes every linked topic as the next page of the text listing.

#ifndef QUILLET_LISTING_CONTENTS_PASS_H_
#define QUILLET_LISTING_CONTENTS_PASS_H_

#include "listing/conversion_run.h"

namespace quillet {

// Runs once per conversion, on untouched listings (both columns at 0). Pages
// are numbered from 1 in the order of the links; each leaves its index entry
// in run.index_table.
void build_contents(ConversionRun& run);

}  // namespace quillet

#endif  // QUILLET_LISTING_CONTENTS_PASS_H_
