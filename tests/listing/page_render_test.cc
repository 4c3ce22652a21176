// Tests of the page renderer on several threads at once: a body kept from
// its second page on is rendered aside by the thread that claims it, and a
// thread that needs it meanwhile walks it itself, never writing the bytes
// while they are being made. ThreadSanitizer runs these (.ci/sanitize); the
// pages' bytes show the fault without it too.

#include "listing/page_render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "listing/listing_stream.h"
#include "outline/page.h"
#include "output/byte_sink.h"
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
    std::latch start(2);
    {
      std::vector<std::jthread> threads;
      for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
          start.arrive_and_wait();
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

}  // namespace
}  // namespace quillet
