// Listings written to temporaries and renamed into place, or written
// through to what their names lead to.

#include "driver/listing_files.h"

#include <random>
#include <system_error>

#include "driver/platform.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// The end of the chain of symbolic links that starts at `name`, or nothing
// for a chain that does not end (a loop) within the limit systems set.
std::optional<fs::path> follow_links(fs::path path) {
  constexpr int kMaxLinks = 40;
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return std::nullopt;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::nullopt;
}

// A name in the directory of `path` that no file there is likely to have:
// hidden where a leading full stop hides, and random, since another run may
// be writing beside it.
std::string temporary_name(const fs::path& path) {
  static std::mt19937_64 random{std::random_device{}()};
  constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (std::uint64_t bits = random(); suffix.size() < 12; bits >>= 4) {
    suffix += kDigits[bits & 0xF];
  }
  std::string name = ".";
  name += path.filename().string();
  name += '.';
  name += suffix;
  fs::path temporary = path;
  temporary.replace_filename(name);
  return temporary.string();
}

}  // namespace

ListingFiles::ListingFiles(const std::array<std::string, kListingCount>& names,
                           Files& files)
    : files_(files) {
  for (std::size_t k = 0; k < kListingCount; ++k) {
    Listing& listing = listings_[k];
    const std::optional<fs::path> end = follow_links(names[k]);
    if (!end) continue;  // kUnusable
    listing.path = *end;
    std::error_code ec;
    const fs::file_status status = fs::status(listing.path, ec);
    if (status.type() == fs::file_type::not_found) {
      listing.kind = Kind::kNew;
    } else if (ec || fs::is_directory(status)) {
      listing.kind = Kind::kUnusable;
    } else if (!fs::is_regular_file(status)) {
      listing.kind = Kind::kDirect;
    } else if (platform::hard_link_count(listing.path.string()) > 1) {
      listing.kind = Kind::kInPlace;
    } else {
      listing.kind = Kind::kReplace;
      listing.perms = status.permissions();
    }
  }
}

ListingFiles::~ListingFiles() {
  for (Listing& listing : listings_) discard(listing);
}

std::optional<std::pair<std::size_t, std::size_t>> ListingFiles::shared_file()
    const {
  auto regular = [](const Listing& l) {
    return l.kind == Kind::kReplace || l.kind == Kind::kInPlace;
  };
  for (std::size_t a = 0; a < kListingCount; ++a) {
    for (std::size_t b = a + 1; b < kListingCount; ++b) {
      const Listing& first = listings_[a];
      const Listing& second = listings_[b];
      std::error_code ec;
      bool same = false;
      if (regular(first) && regular(second)) {
        same = fs::equivalent(first.path, second.path, ec);
      } else if (first.kind == Kind::kNew && second.kind == Kind::kNew) {
        // Neither exists: one file only if both names end in one place.
        // Made absolute first: with no part of a relative path there,
        // weakly_canonical would leave it as it is.
        same = fs::weakly_canonical(fs::absolute(first.path, ec), ec) ==
               fs::weakly_canonical(fs::absolute(second.path, ec), ec);
      }
      if (same && !ec) return std::pair{a, b};
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> ListingFiles::open() {
  for (std::size_t k = 0; k < kListingCount; ++k) {
    if (!open_one(listings_[k])) {
      for (Listing& listing : listings_) discard(listing);
      return k;
    }
  }
  // All three are open: only now is a listing written in place emptied.
  for (std::size_t k = 0; k < kListingCount; ++k) {
    if (listings_[k].kind != Kind::kInPlace) continue;
    std::error_code ec;
    fs::resize_file(listings_[k].path, 0, ec);
    if (ec) {
      for (Listing& listing : listings_) discard(listing);
      return k;
    }
  }
  return std::nullopt;
}

bool ListingFiles::open_one(Listing& listing) {
  switch (listing.kind) {
    case Kind::kUnusable:
      return false;
    case Kind::kInPlace:
    case Kind::kDirect:
      listing.file = files_.open_existing(listing.path);
      return listing.file != nullptr;
    case Kind::kNew:
    case Kind::kReplace:
      break;
  }
  // A replaced listing's temporary is its owner's alone until it has the
  // listing's bits, so nothing written to it is readable by more than that.
  const bool keeps_bits = listing.kind == Kind::kReplace;
  constexpr int kAttempts = 8;  // names are random: a clash is a rare event
  for (int attempt = 0; attempt < kAttempts && !listing.file; ++attempt) {
    std::string temporary = temporary_name(listing.path);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(temporary, ec))) continue;
    listing.file = files_.create_new(temporary, keeps_bits);
    if (!listing.file) return false;
    listing.temporary = std::move(temporary);
  }
  if (!listing.file) return false;
  platform::remove_on_signal(listing.temporary.c_str());
  if (keeps_bits) {
    std::error_code ec;
    fs::permissions(listing.temporary, listing.perms, ec);
    if (ec) return false;
  }
  return true;
}

std::array<ByteSink*, kListingCount> ListingFiles::sinks() {
  return {listings_[kContents].file.get(), listings_[kText].file.get(),
          listings_[kIndex].file.get()};
}

std::array<bool, kListingCount> ListingFiles::close() {
  std::array<bool, kListingCount> closed{};
  for (std::size_t k = 0; k < kListingCount; ++k) {
    closed[k] = listings_[k].file != nullptr && listings_[k].file->close();
    listings_[k].file.reset();
  }
  return closed;
}

std::array<bool, kListingCount> ListingFiles::commit() {
  std::array<bool, kListingCount> placed{};
  for (std::size_t k = 0; k < kListingCount; ++k) {
    Listing& listing = listings_[k];
    placed[k] = true;
    if (listing.temporary.empty()) continue;
    placed[k] = files_.rename(listing.temporary, listing.path);
    if (placed[k]) {
      platform::forget_on_signal(listing.temporary.c_str());
      listing.temporary.clear();
    }
  }
  return placed;
}

void ListingFiles::discard(Listing& listing) {
  listing.file.reset();
  if (listing.temporary.empty()) return;
  std::error_code ec;
  fs::remove(listing.temporary, ec);  // best effort: nothing is lost if not
  platform::forget_on_signal(listing.temporary.c_str());
  listing.temporary.clear();
}

}  // namespace quillet
