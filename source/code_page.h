// The code pages a help file's text may be written in, and what each byte
// of them stands for, so that a writer can show the text in Unicode. The
// help markup itself is the same bytes in every code page; only the text
// between it is decoded.

#ifndef QUILLET_SOURCE_CODE_PAGE_H_
#define QUILLET_SOURCE_CODE_PAGE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillet {

enum class CodePage { kCp437, kCp850, kCp1252, kLatin1, kUtf8 };

struct CodePageName {
  std::string_view name;
  CodePage page;
};

// Every code page by the name a user gives it, cp437 first: the default.
inline constexpr std::array<CodePageName, 5> kCodePageNames = {{
    {"cp437", CodePage::kCp437},
    {"cp850", CodePage::kCp850},
    {"cp1252", CodePage::kCp1252},
    {"latin1", CodePage::kLatin1},
    {"utf-8", CodePage::kUtf8},
}};

// The code page called `name` in kCodePageNames, letter case aside, or
// nothing.
std::optional<CodePage> code_page_named(std::string_view name);

// What a byte or a sequence that stands for no character becomes.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character that `b` stands for in the single-byte code page `page`
// (not kUtf8), U+FFFD where the page defines none (five bytes of cp1252).
//
// Tab, LF and CR are the text's own layout in every page and stand for
// themselves. The two DOS pages, cp437 and cp850, stand for the pictures
// that the DOS screen font draws at the other bytes 0x01 to 0x1F (a smiling
// face at 0x01, arrows at 0x18 to 0x1B) and for a house at 0x7F, as their
// text meant them on screen; cp1252 and latin1 leave control bytes as
// control characters, and so does every page for 0x00.
char32_t code_page_character(CodePage page, std::uint8_t b);

// UTF-8 decoded a piece at a time, a sequence that a piece cuts off going on
// in the next. A byte that cannot begin or continue a sequence, a sequence
// cut short, an overlong form, a surrogate and a value past U+10FFFF each
// give U+FFFD in place of the longest start of a sequence that was still
// valid (the replacement that browsers make), and never their bytes.
class Utf8Decoder {
 public:
  // Calls emit(c) for each character that `bytes` completes.
  template <typename Emit>
  void decode(std::span<const std::uint8_t> bytes, Emit&& emit) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (take(bytes[i], emit)) ++i;
    }
  }

  // Ends the text: a sequence left open gives U+FFFD.
  template <typename Emit>
  void finish(Emit&& emit) {
    if (needed_ == 0) return;
    reset();
    emit(kReplacementCharacter);
  }

  bool idle() const { return needed_ == 0; }

 private:
  // Handles `b`; false when `b` broke an open sequence and must be taken
  // again on its own.
  template <typename Emit>
  bool take(std::uint8_t b, Emit& emit) {
    if (needed_ == 0) {
      if (b < 0x80) {
        emit(char32_t{b});
      } else if (b >= 0xC2 && b <= 0xDF) {
        start(1, b & 0x1F);
      } else if (b >= 0xE0 && b <= 0xEF) {
        start(2, b & 0x0F);
        if (b == 0xE0) lower_ = 0xA0;  // no overlong form
        if (b == 0xED) upper_ = 0x9F;  // no surrogate
      } else if (b >= 0xF0 && b <= 0xF4) {
        start(3, b & 0x07);
        if (b == 0xF0) lower_ = 0x90;  // no overlong form
        if (b == 0xF4) upper_ = 0x8F;  // nothing past U+10FFFF
      } else {
        emit(kReplacementCharacter);
      }
      return true;
    }
    if (b < lower_ || b > upper_) {
      reset();
      emit(kReplacementCharacter);
      return false;
    }
    lower_ = 0x80;
    upper_ = 0xBF;
    value_ = (value_ << 6) | (b & 0x3F);
    if (--needed_ == 0) {
      emit(value_);
      reset();
    }
    return true;
  }

  void start(int needed, char32_t value) {
    needed_ = needed;
    value_ = value;
  }
  void reset() {
    needed_ = 0;
    value_ = 0;
    lower_ = 0x80;
    upper_ = 0xBF;
  }

  int needed_ = 0;  // continuation bytes still to come
  char32_t value_ = 0;
  std::uint8_t lower_ = 0x80;  // the range the next continuation byte needs
  std::uint8_t upper_ = 0xBF;
};

}  // namespace quillet

#endif  // QUILLET_SOURCE_CODE_PAGE_H_
