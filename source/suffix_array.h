// The suffix array of a string of numbers, built by induced sorting in time
// linear in its length: the order in which its suffixes sort, each suffix
// compared number by number, a suffix that is a prefix of another first.
// The quote index sorts the headers' texts this way, as the string of the
// ranks of the blocks between one header and the next.

#ifndef QUILLET_SOURCE_SUFFIX_ARRAY_H_
#define QUILLET_SOURCE_SUFFIX_ARRAY_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillet {

// The starts of the suffixes of `text` in sorted order. Every number of
// `text` is at most `largest`. Index must hold text.size() and largest + 1.
// Besides the answer it needs about two more arrays of text.size() numbers
// and two of largest + 1.
template <typename Index>
std::vector<Index> suffix_array(const std::vector<Index>& text, Index largest);

extern template std::vector<std::uint32_t> suffix_array(
    const std::vector<std::uint32_t>&, std::uint32_t);
extern template std::vector<std::uint64_t> suffix_array(
    const std::vector<std::uint64_t>&, std::uint64_t);

}  // namespace quillet

#endif  // QUILLET_SOURCE_SUFFIX_ARRAY_H_
