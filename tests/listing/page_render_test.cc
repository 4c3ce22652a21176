// Tests of the page renderer on several threads at once: a body kept from
// its second page on is rendered aside by the thread that claims it, and a
// thread that needs it meanwhile walks it itself, never writing the bytes
// while they are being made. ThreadSanitizer runs these (.ci/sanitize); the
// pages' bytes show the fault without it too. Then kept bodies that do not
// fit in memory: written to a scratch file (a double here) and read back,
// the pages' bytes those of a renderer with room for all, whether the file
// works or fails.

#include "listing/page_render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "listing/listing_stream.h"
#include "outline/page.h"
#include "output/byte_sink.h"
#include "output/scratch_file.h"
#include "source/help_image.h"
#include "source/topic_table.h"
#include "tests/same_bytes.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::kEsc;

std::string page_of(PageRenderer& renderer, std::int64_t number, TopicSpan body,
                    std::string_view name = "K") {
  StringSink sink;
  ListingStream out(sink);
  PageRenderer::Scratch scratch;
  renderer.render(name, Page(number), body, out, scratch);
  EXPECT_TRUE(out.flush());
  return std::move(sink.bytes);
}

TEST(PageRenderer, AKeptBodyIsNotWrittenWhileAnotherThreadRendersIt) {
  // A body that writes two bytes for 16 MiB of markup: its first page
  // chooses to keep it, and two threads then render its next two pages at
  // once. The one that claims it renders it aside, which takes a while; the
  // other, meanwhile, must walk it too. Each page shows the body's two
  // bytes. A few rounds, each with a renderer of its own.
  std::string file = "::::\"K\" 0 0\r\n:eh\r\nx";
  for (std::size_t k = 0; k < (std::size_t{8} << 20); ++k) file += kEsc + "b";
  file += "y";
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  const HelpImage image(bytes);
  TopicTable topics(image);
  const TopicSpan body = topics.locate_topic("K");
  const auto expected = [](std::int64_t number) {
    return testing::text_page("K", 72, std::to_string(number), "xy");
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    PageRenderer renderer(image);
    ASSERT_TRUE(testing::same_bytes(page_of(renderer, 1, body), expected(1)));
    std::string pages[2];
    // Both threads start together, on an atomic count rather than a
    // std::latch, whose wait hung now and then under wine (as below).
    std::atomic<int> arrived{0};
    {
      std::vector<std::jthread> threads;
      for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
          arrived.fetch_add(1);
          while (arrived.load() < 2) std::this_thread::yield();
          pages[t] = page_of(renderer, 2 + t, body);
        });
      }
    }
    EXPECT_TRUE(testing::same_bytes(pages[0], expected(2)));
    EXPECT_TRUE(testing::same_bytes(pages[1], expected(3)));
    // Kept and ready by now: written from what was kept.
    EXPECT_TRUE(testing::same_bytes(page_of(renderer, 4, body), expected(4)));
  }
}

TEST(PageRenderer, ABodyLetGoWhileAnotherThreadRendersItStaysWhole) {
  // Two bodies that the budget (a quarter of the file) cannot keep both:
  // K walks 5 bytes for every 2 it writes (escape, escape, a, escape, a),
  // 1.6 MB in all; L walks 3 for every 1 (escape, escape, a), 1 MB. L saves
  // more for each byte kept, so its second page, which keeps it, lets K go,
  // here while another thread renders K's second page aside (K still a
  // candidate then, or kept). Every page shows its body whole, K's after it
  // was let go as well.
  std::string file = "::::\"K\" 0 0\r\n:eh\r\n";
  for (std::size_t k = 0; k < 800000; ++k)
    file += kEsc + kEsc + "a" + kEsc + "a";
  file += "::::\"L\" 0 0\r\n:eh\r\n";
  for (std::size_t k = 0; k < 1000000; ++k) file += kEsc + kEsc + "a";
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  const HelpImage image(bytes);
  TopicTable topics(image);
  const TopicSpan k_body = topics.locate_topic("K");
  const TopicSpan l_body = topics.locate_topic("L");
  const auto expected = [](std::string_view name, std::int64_t number) {
    const std::string body(name == "K" ? 1600000 : 1000000, 'a');
    return testing::text_page(name, 72, std::to_string(number), body);
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    PageRenderer renderer(image);
    ASSERT_TRUE(testing::same_bytes(page_of(renderer, 1, k_body, "K"),
                                    expected("K", 1)));
    ASSERT_TRUE(testing::same_bytes(page_of(renderer, 1, l_body, "L"),
                                    expected("L", 1)));
    std::string pages[2];
    // Both threads start their page together. Not a std::latch: built with
    // mingw-w64 and run under wine, this test hung now and then in its
    // wait, and did not in this one.
    std::atomic<int> arrived{0};
    const auto arrive_and_wait = [&arrived] {
      arrived.fetch_add(1);
      while (arrived.load() < 2) std::this_thread::yield();
    };
    {
      std::vector<std::jthread> threads;
      threads.emplace_back([&] {
        arrive_and_wait();
        pages[0] = page_of(renderer, 2, k_body, "K");
      });
      threads.emplace_back([&] {
        arrive_and_wait();
        pages[1] = page_of(renderer, 2, l_body, "L");
      });
    }
    EXPECT_TRUE(testing::same_bytes(pages[0], expected("K", 2)));
    EXPECT_TRUE(testing::same_bytes(pages[1], expected("L", 2)));
    for (std::int64_t number = 3; number <= 4; ++number) {
      EXPECT_TRUE(testing::same_bytes(page_of(renderer, number, l_body, "L"),
                                      expected("L", number)));
      EXPECT_TRUE(testing::same_bytes(page_of(renderer, number, k_body, "K"),
                                      expected("K", number)));
    }
  }
}

TEST(PageRenderer, BodiesLetGoAndKeptAgainInTurnStayWhole) {
  // The budget (a quarter of the file, 625 KB) holds K or L, not both: K
  // walks 4 bytes for each it writes (escape, escape, escape, a), 400 KB
  // written; L 3 for each, 300 KB. K, kept on its second page and not yet
  // written from, makes room for L although it saves more; L, written from
  // on its third page, then ranks by its saving, and K's next pair of pages
  // keeps K again in L's place, and so on in turn, so that every entry is
  // ranked anew and let go more than once. Every page shows its body whole,
  // whether walked, kept or written from what was kept.
  std::string file = "::::\"K\" 0 0\r\n:eh\r\n";
  for (std::size_t k = 0; k < 400000; ++k) file += kEsc + kEsc + kEsc + "a";
  file += "::::\"L\" 0 0\r\n:eh\r\n";
  for (std::size_t k = 0; k < 300000; ++k) file += kEsc + kEsc + "a";
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  const HelpImage image(bytes);
  TopicTable topics(image);
  const TopicSpan k_body = topics.locate_topic("K");
  const TopicSpan l_body = topics.locate_topic("L");
  PageRenderer renderer(image);
  const char* const order = "KKLLLKKKLLLKKLLK";
  for (std::int64_t number = 1; order[number - 1] != '\0'; ++number) {
    const std::string name(1, order[number - 1]);
    SCOPED_TRACE("page " + std::to_string(number) + ", " + name);
    const std::string body(name == "K" ? 400000 : 300000, 'a');
    const std::size_t gap = number < 10 ? 72 : 71;
    EXPECT_TRUE(testing::same_bytes(
        page_of(renderer, number, name == "K" ? k_body : l_body, name),
        testing::text_page(name, gap, std::to_string(number), body)));
  }
}

// The scratch file in memory, counting what went to it and came back, and
// failing where told: from the `fail_append`th append on (1: it cannot be
// made at all), or at the `fail_read`th read, which reads half its bytes.
class MemoryScratch final : public ScratchFile {
 public:
  explicit MemoryScratch(int fail_append = 0, int fail_read = 0)
      : fail_append_(fail_append), fail_read_(fail_read) {}

  std::optional<std::uint64_t> append(std::string_view bytes) override {
    const std::scoped_lock lock(mutex_);
    ++appends_;
    if (fail_append_ > 0 && appends_ >= fail_append_) return std::nullopt;
    const std::uint64_t at = bytes_.size();
    bytes_ += bytes;
    return at;
  }

  bool read(std::uint64_t offset, std::size_t size, char* into) override {
    const std::scoped_lock lock(mutex_);
    ++reads_;
    EXPECT_LE(offset + size, bytes_.size());
    const bool fails = reads_ == fail_read_;
    bytes_.copy(into, fails ? size / 2 : size, offset);
    return !fails;
  }

  int appends() {
    const std::scoped_lock lock(mutex_);
    return appends_;
  }
  int reads() {
    const std::scoped_lock lock(mutex_);
    return reads_;
  }

 private:
  std::mutex mutex_;
  std::string bytes_;
  int appends_ = 0;
  int reads_ = 0;
  const int fail_append_;
  const int fail_read_;
};

// Four bodies that write 100,000 letters each (over a piece of the scratch
// file's read-back), the alphabet over and over from a letter of their own,
// so that bytes read from a wrong place show, and walk 3, 5, 7 and 3 bytes
// for each (escape codes of no effect before each letter): K, L, M and N. A
// budget of 150,000 bytes holds one body's bytes in memory and a few
// entries.
struct FourBodies {
  static std::vector<std::uint8_t> make() {
    std::string file;
    for (const char name : {'K', 'L', 'M', 'N'}) {
      file += std::string("::::\"") + name + "\" 0 0\r\n:eh\r\n";
      const std::string text = letters(name);
      for (const char letter : text) {
        for (int c = 0; c < codes(name); ++c) file += kEsc + "w";
        file += letter;
      }
    }
    return {file.begin(), file.end()};
  }

  static int codes(char name) { return name == 'N' ? 1 : 1 + (name - 'K'); }

  // What the body of `name` writes.
  static std::string letters(char name) {
    std::string text;
    for (std::size_t k = 0; k < kLetters; ++k) {
      text += static_cast<char>('a' + (k + 9 * (name - 'K')) % 26);
    }
    return text;
  }

  TopicSpan span(char name) const {
    TopicTable topics(image);
    return topics.locate_topic(std::string(1, name));
  }
  static std::string page(char name, std::int64_t number) {
    return testing::text_page(std::string(1, name), number < 10 ? 72 : 71,
                              std::to_string(number), letters(name));
  }

  static constexpr std::size_t kLetters = 100000;
  static constexpr std::uint64_t kBudget = 150000;
  const std::vector<std::uint8_t> bytes = make();
  const HelpImage image{bytes};
};

// Pages in an order that keeps each body and comes back to it after others
// took the memory: L, which saves more than K, moves K to the scratch file,
// and M moves L; N, which saves less than M, goes there as it is kept.
// Every body is then written from what was kept, in memory or in the file.
constexpr std::string_view kOrder = "KKKLLLMMMNNNKKLMNLKMNNK";

TEST(PageRenderer, BodiesThatDoNotFitInMemoryAreWrittenFromTheScratchFile) {
  const FourBodies file;
  MemoryScratch spill;
  PageRenderer renderer(file.image, &spill, FourBodies::kBudget);
  // What a renderer with room for every body writes, and the rule's bytes:
  // the two must agree, and so must the spilling renderer's.
  PageRenderer roomy(file.image, nullptr, 1 << 30);
  for (std::size_t k = 0; k < kOrder.size(); ++k) {
    const char name = kOrder[k];
    const auto number = static_cast<std::int64_t>(k + 1);
    SCOPED_TRACE("page " + std::to_string(number) + ", " + name);
    const std::string expected = FourBodies::page(name, number);
    EXPECT_TRUE(testing::same_bytes(
        page_of(roomy, number, file.span(name), std::string(1, name)),
        expected));
    EXPECT_TRUE(testing::same_bytes(
        page_of(renderer, number, file.span(name), std::string(1, name)),
        expected));
  }
  // K, L and N went to the file, once each, and ten pages were written from
  // it, in two pieces of up to 64 KiB each.
  EXPECT_EQ(spill.appends(), 3);
  EXPECT_EQ(spill.reads(), 20);
}

TEST(PageRenderer, AScratchFileThatFailsChangesNoByte) {
  const struct {
    const char* what;
    int fail_append;
    int fail_read;
  } cases[] = {
      {"cannot be made", 1, 0},
      {"fails at its second append", 2, 0},
      {"reads short at the first piece", 0, 1},
      {"reads short at a body's second piece", 0, 2},
      {"reads short later on", 0, 5},
  };
  const FourBodies file;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    MemoryScratch spill(row.fail_append, row.fail_read);
    PageRenderer renderer(file.image, &spill, FourBodies::kBudget);
    for (std::size_t k = 0; k < kOrder.size(); ++k) {
      const char name = kOrder[k];
      const auto number = static_cast<std::int64_t>(k + 1);
      SCOPED_TRACE("page " + std::to_string(number) + ", " + name);
      EXPECT_TRUE(testing::same_bytes(
          page_of(renderer, number, file.span(name), std::string(1, name)),
          FourBodies::page(name, number)));
    }
    // What failed was asked for: an append that fails is not tried again.
    if (row.fail_append > 0) {
      EXPECT_EQ(spill.appends(), row.fail_append);
    } else {
      EXPECT_GE(spill.reads(), row.fail_read);
    }
  }
}

TEST(PageRenderer, SpilledBodiesAreWrittenOnSeveralThreadsAtOnce) {
  // Four threads render the pages of the order each, at once, on one
  // renderer: bodies are kept, spilled, read back and let go while other
  // threads write them. With a file that works, and one that reads short.
  const FourBodies file;
  for (const int fail_read : {0, 3}) {
    SCOPED_TRACE("failing read " + std::to_string(fail_read));
    MemoryScratch spill(0, fail_read);
    PageRenderer renderer(file.image, &spill, FourBodies::kBudget);
    constexpr int kThreads = 4;
    std::vector<std::string> failures(kThreads);
    std::atomic<int> arrived{0};
    {
      std::vector<std::jthread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          arrived.fetch_add(1);
          while (arrived.load() < kThreads) std::this_thread::yield();
          for (std::size_t k = 0; k < kOrder.size(); ++k) {
            const char name = kOrder[(k + t) % kOrder.size()];
            const auto number = static_cast<std::int64_t>(k + 1);
            if (page_of(renderer, number, file.span(name),
                        std::string(1, name)) !=
                FourBodies::page(name, number)) {
              failures[t] += name;
            }
          }
        });
      }
    }
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(failures[t], "") << "thread " << t << ", pages of these";
    }
    EXPECT_GE(spill.appends(), 1);
  }
}

}  // namespace
}  // namespace quillet
