// Ids from topic names.

#include "html/html_ids.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "source/byte_hash.h"

namespace quillet::html {

namespace {

// The ':' is not kept, so an id made from a name cannot equal one from index_group_id, which
// begins with "index:".
constexpr bool kept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

// Each byte as an id keeps it: itself or '_'.
constexpr std::array<char, 256> kIdBytes = [] {
  std::array<char, 256> bytes{};
  // A byte of 0x80 or more falls outside the ranges, so a character of several bytes becomes as
  // many '_'.
  for (std::size_t b = 0; b < bytes.size(); ++b) {
    const char c = static_cast<char>(b);
    bytes[b] = kept(c) ? c : '_';
  }
  return bytes;
}();

// The id of a name before any ordinal: `plain`, its bytes mapped, or
// "topic" for an empty name.
std::string_view plain_or_topic(std::string_view plain) {
  return plain.empty() ? std::string_view("topic") : plain;
}

constexpr std::size_t kFirstSlots = 16;

// Slots for `owners`, at most half of them used: the table is made at
// this size and grows only when more come.
std::size_t slots_for(std::size_t owners) {
  // Doubling keeps the count a power of two, which the mask in slot_of needs: 36 owners want 72
  // slots and get 128.
  std::size_t slots = kFirstSlots;
  while (slots < 2 * owners) slots *= 2;
  return slots;
}

}  // namespace

IdMaker::IdMaker(std::size_t expected) {
  // With nothing expected the table stays without slots, and the first reserve or settle grows it.
  if (expected != 0) {
    // A few more for the writer's own ids.
    slots_.assign(slots_for(expected + kFirstSlots), 0);
    plain_ends_.reserve(expected);
    ordinals_.reserve(expected);
    next_of_id_.reserve(expected);
  }
}

// An owner number says whose text a slot holds: 0 is a free slot, 2r + 1 is reserved_[r] and 2k +
// 2 is id k. Thus 5 is reserved_[2] and 6 is id 2. The owner must not be 0 here.
void IdMaker::text_of(std::size_t owner, std::string& out) const {
  out.clear();
  if (owner % 2 == 1) {
    out = reserved_[owner / 2];
    return;
  }
  id_into(owner / 2 - 1, out);
}

void IdMaker::id_into(std::size_t k, std::string& out) const {
  const IdText id = text(k);
  out.assign(id.plain);
  if (id.ordinal != 0) {
    std::array<char, 24> digits;
    const auto end =
        std::to_chars(digits.data(), digits.data() + digits.size(), id.ordinal);
    out += '-';
    out.append(digits.data(), end.ptr);
  }
}

IdText IdMaker::text(std::size_t k) const {
  return {.plain = plain_or_topic(plain(k)), .ordinal = ordinals_[k]};
}

// Compares piece by piece, so that a probe builds no string: for plain "a" and ordinal 2, the text
// "a-2" must start with "a" and go on with exactly "-2".
bool IdMaker::has_text(std::size_t owner, std::string_view text) const {
  if (owner % 2 == 1) return reserved_[owner / 2] == text;
  const IdText id = this->text(owner / 2 - 1);
  if (id.ordinal == 0) return id.plain == text;
  if (!text.starts_with(id.plain)) return false;
  std::array<char, 24> digits;
  digits[0] = '-';
  const auto end = std::to_chars(digits.data() + 1,
                                 digits.data() + digits.size(), id.ordinal);
  return text.substr(id.plain.size()) ==
         std::string_view(digits.data(),
                          static_cast<std::size_t>(end.ptr - digits.data()));
}

// Answers the slot that holds `text`, or the free one where it belongs. The loop has no other end,
// so the table must keep a free slot; reserve and settle see to that by growing before it is more
// than half full.
std::size_t IdMaker::slot_of(std::string_view text, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = first_slot(hash, mask);; s = (s + 1) & mask) {
    const std::size_t owner = slots_[s];
    if (owner == 0 || has_text(owner, text)) return s;
  }
}

// Does not check for room; the caller has made it.
void IdMaker::take(std::size_t owner, std::string_view text) {
  slots_.set(slot_of(text, hash_of(text)), owner);
  ++taken_;
}

void IdMaker::grow() {
  const std::size_t slots = std::max(kFirstSlots, 2 * slots_.size());
  // A slot's place depends on the table's size, so all owners are entered anew, and take() counts
  // them again from 0.
  slots_.assign(slots, 0);
  std::string text;
  taken_ = 0;
  for (std::size_t r = 0; r < reserved_.size(); ++r) {
    take(2 * r + 1, reserved_[r]);
  }
  for (std::size_t k = 0; k < size(); ++k) {
    text_of(2 * k + 2, text);
    take(2 * k + 2, text);
  }
}

void IdMaker::reserve(std::string_view id) {
  if (2 * (taken_ + 1) > slots_.size()) grow();
  const std::size_t s = slot_of(id, hash_of(id));
  // An id already taken, by a name or an earlier reserve, keeps its owner.
  if (slots_[s] != 0) return;
  slots_.set(s, 2 * reserved_.size() + 1);
  ++taken_;
  reserved_.emplace_back(id);
  next_of_reserved_.push_back(0);
}

std::size_t IdMaker::add(std::string_view name) {
  const std::size_t plain_at = plains_.size();
  plains_.resize(plain_at + name.size());
  for (std::size_t j = 0; j < name.size(); ++j) {
    plains_[plain_at + j] = kIdBytes[static_cast<std::uint8_t>(name[j])];
  }
  return settle(plain_at);
}

std::size_t IdMaker::add_held(const HelpImage& image, std::size_t start,
                              std::size_t end) {
  // Counted first, so that plains_ grows once, to its size.
  std::size_t size = 0;
  // Must skip the same bytes as the copying loop below, or plains_ would be sized wrongly.
  for (std::size_t p = start; p < end; ++p) {
    if (image[p] != kEscape) ++size;
  }
  const std::size_t plain_at = plains_.size();
  plains_.resize(plain_at + size);
  std::size_t at = plain_at;
  for (std::size_t p = start; p < end; ++p) {
    const std::uint8_t b = image[p];
    if (b != kEscape) plains_[at++] = kIdBytes[b];
  }
  return settle(plain_at);
}

// Turns the tail of plains_ from `plain_at` into the next id. The tail must be the last name
// appended, since its end is recorded as the end of plains_.
std::size_t IdMaker::settle(std::size_t plain_at) {
  // Before any slot is looked up: growing moves the slots, and a table of size 0 has no mask.
  if (2 * (taken_ + 1) > slots_.size()) grow();
  const std::size_t k = size();
  // The plain text is compared where plains_ keeps it: only an id taken
  // already is made a string of its own, to try the ordinals on.
  const std::string_view plain =
      plain_or_topic(std::string_view(plains_).substr(plain_at));
  std::size_t s = slot_of(plain, hash_of(plain));
  std::size_t ordinal = 0;
  const std::size_t owner = slots_[s];
  if (owner != 0) {
    std::string text(plain);
    // The owner of the plain text remembers where to go on trying, so many equal names do not each
    // start from 2. Three names "a b" give "a_b", "a_b-2" and "a_b-3".
    const std::size_t next = owner % 2 == 1 ? next_of_reserved_[owner / 2]
                                            : next_of_id_[owner / 2 - 1];
    ordinal = next == 0 ? 2 : next;
    const std::size_t plain_size = text.size();
    while (true) {
      text.resize(plain_size);
      text += '-';
      text += std::to_string(ordinal);
      s = slot_of(text, hash_of(text));
      // A numbered text may itself be taken: after names "a-2" and "a", a second "a" finds "a-2"
      // in use and becomes "a-3".
      if (slots_[s] == 0) break;
      ++ordinal;
    }
    if (owner % 2 == 1) {
      next_of_reserved_[owner / 2] = ordinal + 1;
    } else {
      next_of_id_.set(owner / 2 - 1, ordinal + 1);
    }
  }
  plain_ends_.push_back(plains_.size());
  ordinals_.push_back(ordinal);
  next_of_id_.push_back(0);
  // `s` is still the free slot found last, as nothing has entered the table since.
  slots_.set(s, 2 * k + 2);
  ++taken_;
  return k;
}

std::string IdMaker::make(std::string_view name) { return id(add(name)); }

std::string_view IdMaker::plain(std::size_t k) const {
  const std::size_t start = k == 0 ? 0 : plain_ends_[k - 1];
  return std::string_view(plains_).substr(start, plain_ends_[k] - start);
}

std::string IdMaker::id(std::size_t k) const {
  std::string text;
  id_into(k, text);
  return text;
}

// Ids already made can still be read, since plains_, plain_ends_ and ordinals_ stay. Adding must
// be over, as what tells taken ids apart is dropped. Swapping with an empty vector gives up the
// memory that clear() could keep.
void IdMaker::forget_taken() {
  std::vector<std::string>().swap(reserved_);
  std::vector<std::size_t>().swap(next_of_reserved_);
  slots_.release();
  next_of_id_.release();
  taken_ = 0;
}

std::string index_group_id(std::uint8_t initial) {
  std::string id = "index:";
  if (initial >= 'a' && initial <= 'z') {
    id += static_cast<char>(initial);
  } else if (initial == '0') {
    id += "0-9";
  } else {
    constexpr std::string_view kHex = "0123456789abcdef";
    id += 'x';
    // Two digits follow the 'x', so byte 0x5F gives "index:x5f", distinct from "index:x" of the
    // letter.
    id += kHex[initial >> 4];
    id += kHex[initial & 0xF];
  }
  return id;
}

}  // namespace quillet::html
