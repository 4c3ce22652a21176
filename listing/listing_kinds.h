// The listings a run writes, by kind, with their count in one place, and the
// one container of one thing per listing. A PerListing is made from exactly
// one item per kind or from none: a list of any other length does not
// compile, so that a kind added to the enum fails to build at every list
// that has not been told of it (the extensions below, the streams of the
// conversion, the sinks that tests hand it) instead of failing at run time.

#ifndef QUILLET_LISTING_LISTING_KINDS_H_
#define QUILLET_LISTING_LISTING_KINDS_H_

#include <array>
#include <concepts>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

namespace quillet {

// In the order in which the listings are created, written and reported.
enum ListingKind : std::size_t { kContents, kText, kIndex, kListingCount };

template <typename T>
class PerListing {
 public:
  // Every item value-initialised.
  constexpr PerListing() = default;

  // One item per kind, in kind order.
  template <typename... Items>
  requires(sizeof...(Items) == kListingCount &&
           (std::convertible_to<Items, T> && ...))
      // Not explicit: a brace list makes one.
      constexpr PerListing(Items&&... items)
      : items_{T(std::forward<Items>(items))...} {}

  constexpr T& operator[](std::size_t kind) { return items_[kind]; }
  constexpr const T& operator[](std::size_t kind) const { return items_[kind]; }

  // All items in kind order, for code that serves any number of files.
  constexpr std::span<const T, kListingCount> all() const { return items_; }

  friend constexpr bool operator==(const PerListing&,
                                   const PerListing&) = default;

  constexpr auto begin() { return items_.begin(); }
  constexpr auto end() { return items_.end(); }
  constexpr auto begin() const { return items_.begin(); }
  constexpr auto end() const { return items_.end(); }

 private:
  std::array<T, kListingCount> items_{};
};

// The three lowercase letters that name each listing's file.
inline constexpr PerListing<std::string_view> kListingExtensions = {
    "toc", "txt", "idx"};

}  // namespace quillet

#endif  // QUILLET_LISTING_LISTING_KINDS_H_
