// A list of numbers kept in four bytes each while every one fits, and in
// eight from the first that does not (the list copied once then): tables
// of one entry per topic or page, which a file of millions of short headers
// or links makes long, cost half as much in the files that have them.

#ifndef QUILLET_SOURCE_NUMBER_LIST_H_
#define QUILLET_SOURCE_NUMBER_LIST_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace quillet {

class NumberList {
 public:
  std::size_t size() const { return wide_ ? wides_.size() : narrows_.size(); }
  void reserve(std::size_t n) {
    if (wide_) {
      wides_.reserve(n);
    } else {
      narrows_.reserve(n);
    }
  }

  // n numbers, each `value`, in place of the list.
  void assign(std::size_t n, std::size_t value) {
    release();
    if (fits(value)) {
      narrows_.assign(n, static_cast<std::uint32_t>(value));
    } else {
      wide_ = true;
      wides_.assign(n, value);
    }
  }

  std::size_t operator[](std::size_t k) const {
    return wide_ ? static_cast<std::size_t>(wides_[k]) : narrows_[k];
  }

  void push_back(std::size_t value) {
    if (!wide_ && !fits(value)) widen();
    if (wide_) {
      wides_.push_back(value);
    } else {
      narrows_.push_back(static_cast<std::uint32_t>(value));
    }
  }

  void set(std::size_t k, std::size_t value) {
    if (!wide_ && !fits(value)) widen();
    if (wide_) {
      wides_[k] = value;
    } else {
      narrows_[k] = static_cast<std::uint32_t>(value);
    }
  }

  // Frees every number.
  void release() {
    std::vector<std::uint32_t>().swap(narrows_);
    std::vector<std::uint64_t>().swap(wides_);
    wide_ = false;
  }

 private:
  static bool fits(std::size_t value) {
    return value <= std::numeric_limits<std::uint32_t>::max();
  }
  void widen() {
    wides_.assign(narrows_.begin(), narrows_.end());
    std::vector<std::uint32_t>().swap(narrows_);
    wide_ = true;
  }

  bool wide_ = false;
  std::vector<std::uint32_t> narrows_;
  std::vector<std::uint64_t> wides_;
};

}  // namespace quillet

#endif  // QUILLET_SOURCE_NUMBER_LIST_H_
