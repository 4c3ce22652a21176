// Suffix sorting by induced sorting (Nong, Zhang and Chan, 2009).
//
// A suffix is of type S when it sorts before the suffix one place later, L
// otherwise; the last suffix is L. An S suffix whose left neighbour is L is
// "leftmost S" (LMS). Once the LMS suffixes stand in order, two sweeps put
// every other suffix in place: L suffixes from the front of their bucket,
// left to right, then S suffixes from the back, right to left. The LMS
// suffixes are ordered by sorting their substrings first with that same
// induction; when two substrings are equal, the problem recurses on the
// string of their ranks, which is at most half as long.

#include "source/suffix_array.h"

#include <algorithm>
#include <limits>

namespace quillet {

namespace {

template <typename Index>
void sort_suffixes(const std::vector<Index>& s, Index largest,
                   std::vector<Index>& sa) {
  constexpr Index kNone = std::numeric_limits<Index>::max();
  const std::size_t n = s.size();
  sa.assign(n, kNone);
  if (n == 0) return;
  if (n == 1) {
    sa[0] = 0;
    return;
  }
  const std::size_t sigma = static_cast<std::size_t>(largest) + 1;

  std::vector<bool> is_s(n, false);
  for (std::size_t i = n - 1; i-- > 0;) {
    is_s[i] = s[i] == s[i + 1] ? is_s[i + 1] : s[i] < s[i + 1];
  }
  auto is_lms = [&](std::size_t i) { return i > 0 && is_s[i] && !is_s[i - 1]; };

  // Bucket of value c: L suffixes from l_start[c], S suffixes up to
  // s_end[c] (exclusive); the buckets follow one another in value order.
  std::vector<Index> l_start(sigma + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++l_start[s[i] + 1];
  for (std::size_t c = 1; c <= sigma; ++c) l_start[c] += l_start[c - 1];
  // l_start[c + 1] is where bucket c ends.
  std::vector<Index> fill(sigma);

  auto induce = [&](const std::vector<Index>& lms_in_order) {
    std::fill(sa.begin(), sa.end(), kNone);
    for (std::size_t c = 0; c < sigma; ++c) fill[c] = l_start[c + 1];
    for (std::size_t k = lms_in_order.size(); k-- > 0;) {
      const Index p = lms_in_order[k];
      sa[--fill[s[p]]] = p;
    }
    for (std::size_t c = 0; c < sigma; ++c) fill[c] = l_start[c];
    // The last suffix is L and sorts first in its bucket: nothing is shorter.
    sa[fill[s[n - 1]]++] = static_cast<Index>(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
      const Index p = sa[i];
      if (p != kNone && p > 0 && !is_s[p - 1]) sa[fill[s[p - 1]]++] = p - 1;
    }
    for (std::size_t c = 0; c < sigma; ++c) fill[c] = l_start[c + 1];
    for (std::size_t i = n; i-- > 0;) {
      const Index p = sa[i];
      if (p != kNone && p > 0 && is_s[p - 1]) sa[--fill[s[p - 1]]] = p - 1;
    }
  };

  std::size_t lms_count = 0;
  for (std::size_t i = 1; i < n; ++i) lms_count += is_lms(i) ? 1 : 0;
  std::vector<Index> lms;
  lms.reserve(lms_count);
  for (std::size_t i = 1; i < n; ++i) {
    if (is_lms(i)) lms.push_back(static_cast<Index>(i));
  }
  induce(lms);
  if (lms.empty()) return;

  // Name each LMS substring (from one LMS position up to the next, both
  // included; the last one runs to the end) by its rank among them.
  std::vector<Index> sorted_lms;
  sorted_lms.reserve(lms.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (is_lms(sa[i])) sorted_lms.push_back(sa[i]);
  }
  // sa serves as the map from a position to the number of its LMS
  // substring: positions p / 2 never collide for LMS positions, which are at
  // least two apart.
  std::fill(sa.begin(), sa.end(), kNone);
  for (std::size_t k = 0; k < lms.size(); ++k) sa[lms[k] / 2] = Index(k);
  auto substring_end = [&](Index p) -> std::size_t {
    const std::size_t k = sa[p / 2];
    return k + 1 < lms.size() ? lms[k + 1] : n;
  };
  std::vector<Index> ranks(lms.size());
  Index rank = 0;
  for (std::size_t k = 0; k < sorted_lms.size(); ++k) {
    if (k > 0) {
      std::size_t a = sorted_lms[k - 1];
      std::size_t b = sorted_lms[k];
      const std::size_t a_end = substring_end(static_cast<Index>(a));
      const std::size_t b_end = substring_end(static_cast<Index>(b));
      bool same = a_end - a == b_end - b;
      while (same && a < a_end) {
        same = s[a] == s[b];
        ++a;
        ++b;
      }
      // Equal up to the end of both: they end on the same next LMS value
      // only when neither ran to the end of the string.
      if (same && (a_end == n || b_end == n || s[a_end] != s[b_end])) {
        same = false;
      }
      if (!same) ++rank;
    }
    ranks[sa[sorted_lms[k] / 2]] = rank;
  }

  if (static_cast<std::size_t>(rank) + 1 < lms.size()) {
    // The order comes from the recursion: sorted_lms is made again from
    // it, in its place, so that the two are not held at once.
    std::vector<Index>().swap(sorted_lms);
    std::vector<Index> sub_sa;
    sort_suffixes(ranks, rank, sub_sa);
    std::vector<Index>().swap(ranks);
    for (std::size_t k = 0; k < lms.size(); ++k) sub_sa[k] = lms[sub_sa[k]];
    std::vector<Index>().swap(lms);
    induce(sub_sa);
    return;
  }
  // Every LMS substring differs: their order is their rank order.
  for (std::size_t k = 0; k < lms.size(); ++k) sorted_lms[ranks[k]] = lms[k];
  induce(sorted_lms);
}

}  // namespace

template <typename Index>
std::vector<Index> suffix_array(const std::vector<Index>& text, Index largest) {
  std::vector<Index> sa;
  sort_suffixes(text, largest, sa);
  return sa;
}

template std::vector<std::uint32_t> suffix_array(
    const std::vector<std::uint32_t>&, std::uint32_t);
template std::vector<std::uint64_t> suffix_array(
    const std::vector<std::uint64_t>&, std::uint64_t);

}  // namespace quillet
