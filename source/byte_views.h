// The two forms in which the converter holds the help file's bytes, each its
// own type so that one cannot be passed where the other is wanted:
//
//   FileBytes  as the file holds them: a double quote is 0x22, and a 0xFF is
//              a byte that the quote encoding reads as a space;
//   HeldBytes  quote-encoded (encode_quotes in help_image.h): kQuote, the
//              byte 0xFF, stands for a double quote of the file. Names and
//              link targets are held so, to be compared with the headers.
//
// Both are views: the bytes belong to someone else and must outlive them.

#ifndef QUILLET_SOURCE_BYTE_VIEWS_H_
#define QUILLET_SOURCE_BYTE_VIEWS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillet {

namespace detail {

// A span of bytes of one form, told apart from the other form by `Form`
// alone. Neither form converts to the other, nor implicitly from a span.
template <typename Form>
class ByteView {
 public:
  constexpr ByteView() = default;
  constexpr explicit ByteView(std::span<const std::uint8_t> bytes)
      : bytes_(bytes) {}

  constexpr const std::uint8_t* data() const { return bytes_.data(); }
  constexpr std::size_t size() const { return bytes_.size(); }
  constexpr bool empty() const { return bytes_.empty(); }
  constexpr const std::uint8_t* begin() const { return bytes_.data(); }
  constexpr const std::uint8_t* end() const {
    return bytes_.data() + bytes_.size();
  }
  // The bytes [from, from + count), of the same form. Requires
  // from + count <= size().
  constexpr ByteView subview(std::size_t from, std::size_t count) const {
    return ByteView(bytes_.subspan(from, count));
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

struct FileForm;
struct HeldForm;

}  // namespace detail

using FileBytes = detail::ByteView<detail::FileForm>;
using HeldBytes = detail::ByteView<detail::HeldForm>;

// The bytes of a held name or text kept in a string.
inline HeldBytes held_bytes(std::string_view held) {
  return HeldBytes(
      {reinterpret_cast<const std::uint8_t*>(held.data()), held.size()});
}

}  // namespace quillet

#endif  // QUILLET_SOURCE_BYTE_VIEWS_H_
