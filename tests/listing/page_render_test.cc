// Tests of the page renderer on several threads at once: a body kept from
// its second page on is rendered aside by the thread that claims it, and a
// thread that needs it meanwhile walks it itself, never writing the bytes
// while they are being made. ThreadSanitizer runs these (.ci/sanitize); the
// pages' bytes show the fault without it too.

#include "listing/page_render.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <latch>
#include <string>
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

std::string page_of(PageRenderer& renderer, std::int64_t number,
                    TopicSpan body) {
  StringSink sink;
  ListingStream out(sink);
  PageRenderer::Scratch scratch;
  renderer.render("K", Page(number), body, out, scratch);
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

}  // namespace
}  // namespace quillet
