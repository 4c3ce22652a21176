// Writes a large synthetic help file for the benchmark: a "Table of
// Contents" topic that links every other topic once, then the topics in a
// shuffled order, each a header closed by ":eh" and a body of CR LF lines
// with escape codes (ESC b, ESC p, ESC w), double quotes and links to other
// topics. The same arguments always give the same bytes.
//
// Usage: make_help_file OUTPUT BYTES PAGES [SEED]
// The file comes out within a line's length of BYTES per topic when BYTES
// leaves room for PAGES topics; otherwise every body is one line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr char kEscape = '\x1B';
constexpr char kLinkOpen = '\xE0';
constexpr char kLinkSplit = '\xE8';
constexpr std::string_view kLineEnd = "\r\n";

// splitmix64: small, fast and the same on every platform, unlike the
// standard distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return next() % n; }
  bool one_in(std::size_t n) { return below(n) == 0; }

 private:
  std::uint64_t state_;
};

constexpr std::string_view kWords[] = {
    "the",     "file",     "function", "returns",   "value",   "pointer",
    "buffer",  "string",   "stream",   "argument",  "handle",  "memory",
    "option",  "compiler", "linker",   "library",   "program", "error",
    "message", "segment",  "register", "interrupt", "device",  "window",
    "screen",  "cursor",   "editor",   "command",   "line",    "macro",
    "a",       "of",       "to",       "is",        "and",     "in",
    "when",    "if",       "not",      "with",      "for",     "each",
    "byte",    "word",     "table",    "index",     "entry",   "list",
    "default", "setting",  "mode",     "flag",      "status",  "result",
    "called",  "opened",   "closed",   "written",   "read",    "changed",
    "Note",    "See",      "Example",  "DOS",       "OS/2",    "Windows",
    "far",     "near",     "huge",     "16-bit",    "32-bit",  "segment",
};

constexpr std::string_view kSubjects[] = {
    "Opening files",     "Memory models",       "The editor",
    "Compiler options",  "Linker directives",   "Debugging a program",
    "Error messages",    "Keyboard commands",   "Graphics functions",
    "Stream input",      "Interrupt handling",  "Pragmas",
    "Library reference", "Environment strings", "Overlays",
};

constexpr std::string_view kFunctions[] = {
    "open",  "close",  "read",   "write",  "malloc", "free",  "printf",
    "scanf", "strcpy", "strcat", "memcpy", "fseek",  "ftell", "signal",
};

std::string_view word(Random& random) {
  return kWords[random.below(std::size(kWords))];
}

// Unique, since each carries its topic number; a few hold double quotes, and
// some start with '_' or '~' or a lower-case letter, as the index order must
// handle.
std::string topic_name(Random& random, std::size_t number) {
  const std::string tag = std::to_string(number + 1);
  const std::string_view function =
      kFunctions[random.below(std::size(kFunctions))];
  std::string name;
  switch (random.below(8)) {
    case 0:
      name.append("_").append(function).append("_").append(tag);
      break;
    case 1:
      name.append(function).append(tag);
      break;
    case 2:
      name.append("The \"").append(function).append("\" call, part ");
      name.append(tag);
      break;
    case 3:
      name.append("~").append(word(random)).append(" ").append(tag);
      break;
    default:
      name.append(kSubjects[random.below(std::size(kSubjects))]);
      name.append(" ").append(word(random)).append(" ").append(tag);
  }
  return name;
}

void append_link(std::string& out, std::string_view text,
                 std::string_view target) {
  out += kLinkOpen;
  out += text;
  out += kLinkSplit;
  out += target;
  out += kLinkOpen;
}

// One body line of about 60 to 75 bytes.
void append_line(std::string& out, Random& random,
                 const std::vector<std::string>& names) {
  std::size_t length = 0;
  const std::size_t width = 60 + random.below(16);
  while (length < width) {
    const std::size_t before = out.size();
    if (length > 0) out += ' ';
    switch (random.below(24)) {
      case 0:
        out += kEscape;
        out += 'b';
        out += word(random);
        out += kEscape;
        out += 'p';
        break;
      case 1:
        out += kEscape;
        out += 'w';
        out += word(random);
        out += kEscape;
        out += 'p';
        break;
      case 2:
        out += '"';
        out += word(random);
        out += '"';
        break;
      case 3:
        append_link(out, word(random), names[random.below(names.size())]);
        break;
      default:
        out += word(random);
    }
    length += out.size() - before;
  }
  out += kLineEnd;
}

void append_header(std::string& out, std::string_view name) {
  out += "::::\"";
  out += name;
  out += "\" 0 0";
  out += kLineEnd;
  out += ":eh";
  out += kLineEnd;
}

bool parse_count(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t bytes = 0;
  std::uint64_t pages = 0;
  std::uint64_t seed = 1;
  if ((argc != 4 && argc != 5) || !parse_count(argv[2], bytes) ||
      !parse_count(argv[3], pages) || pages == 0 ||
      (argc == 5 && !parse_count(argv[4], seed))) {
    std::fprintf(stderr, "usage: make_help_file OUTPUT BYTES PAGES [SEED]\n");
    return 2;
  }
  Random random(seed);

  std::vector<std::string> names;
  names.reserve(pages);
  for (std::size_t k = 0; k < pages; ++k) {
    names.push_back(topic_name(random, k));
  }

  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::uint64_t written = 0;
  bool ok = true;
  auto emit = [&](const std::string& text) {
    ok = ok && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    written += text.size();
  };

  std::string out;
  append_header(out, "Table of Contents");
  out += kEscape;
  out += "bReference manual";
  out += kEscape;
  out += 'p';
  out += kLineEnd;
  out += kLineEnd;
  for (std::size_t k = 0; k < pages; ++k) {
    if (k % 50 == 0) {
      out += kLineEnd;
      out += "Part " + std::to_string(k / 50 + 1);
      out += kLineEnd;
    }
    out += "  ";
    append_link(out, names[k], names[k]);
    out += kLineEnd;
  }
  emit(out);

  // Fisher-Yates, so that the file order is not the contents order.
  std::vector<std::size_t> order(pages);
  for (std::size_t k = 0; k < pages; ++k) order[k] = k;
  for (std::size_t k = pages - 1; k > 0; --k) {
    std::swap(order[k], order[random.below(k + 1)]);
  }

  for (std::size_t k = 0; k < pages; ++k) {
    out.clear();
    append_header(out, names[order[k]]);
    // Spread what is left evenly over the topics still to come, so that the
    // overshoot of one body is taken back from the next.
    const std::uint64_t left = bytes > written ? bytes - written : 0;
    const std::uint64_t target = left / (pages - k);
    do {
      append_line(out, random, names);
    } while (out.size() < target);
    emit(out);
  }

  if (std::fclose(file) != 0 || !ok) {
    std::fprintf(stderr, "make_help_file: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %llu bytes, %llu pages\n", argv[1],
              static_cast<unsigned long long>(written),
              static_cast<unsigned long long>(pages));
  return 0;
}
