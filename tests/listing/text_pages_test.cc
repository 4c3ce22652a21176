// Tests of the pages of the text listing on worker threads: the listing
// comes out as one thread writes it, page by page in order, whatever the
// batches and the threads do with the pages (a body kept by one worker and
// written by others, a page too large for a batch, a page that writes far
// more than its body holds); what a worker throws reaches the caller; and a
// help file large enough for the conversion to start the threads itself.
// ThreadSanitizer runs these (.ci/sanitize).

#include "listing/text_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "listing/contents_pass.h"
#include "listing/conversion.h"
#include "listing/conversion_run.h"
#include "listing/listing_stream.h"
#include "listing/page_render.h"
#include "outline/index_table.h"
#include "output/block_buffer.h"
#include "output/byte_sink.h"
#include "source/help_image.h"
#include "source/topic_table.h"
#include "tests/failing_allocations.h"
#include "tests/refusing_sinks.h"
#include "tests/same_bytes.h"
#include "tests/test_bytes.h"

namespace quillet {
namespace {

using testing::kEsc;
using testing::kOpen;
using testing::kSplit;

std::string topic(const std::string& name) {
  return "::::\"" + name + "\" 0 0\r\n:eh\r\n";
}
std::string page_link(const std::string& target) {
  return kOpen + kSplit + target + kOpen + "\r\n";
}

// One page of the text listing as the layout puts it: "Page " starts in
// column 73, 72 or 71 by the width of the number, one space after the name
// at the least.
std::string page(const std::string& name, std::int64_t number,
                 const std::string& writes) {
  const std::size_t column = number < 10 ? 73 : number < 100 ? 72 : 71;
  const std::size_t gap = name.size() + 1 < column ? column - name.size() : 1;
  return testing::text_page(name, gap, std::to_string(number), writes);
}

struct Converted {
  std::string contents, text, console;
};

// The contents pass over `file` with `threads` workers, as the conversion
// runs it, without its own choice of threads.
Converted convert_with(const std::string& file, unsigned threads) {
  const std::vector<std::uint8_t> data(file.begin(), file.end());
  const HelpImage image(data);
  TopicTable topics(image);
  StringSink toc, txt, console;
  ListingStream contents(toc);
  ListingStream text(txt);
  IndexTable index;
  ConversionRun run{.image = image,
                    .topics = topics,
                    .contents = contents,
                    .text = text,
                    .index_table = index,
                    .console = console,
                    .page_threads = threads};
  build_contents(run);
  EXPECT_TRUE(contents.flush());
  EXPECT_TRUE(text.flush());
  return {std::move(toc.bytes), std::move(txt.bytes), std::move(console.bytes)};
}

TEST(TextPages, PagesOnWorkersComeOutInTheirOrder) {
  // Pages of many small topics, and among them, in turn: a topic whose body
  // writes nothing for 20,000 bytes (kept, then written by whichever worker
  // has its page), a missing topic, a body too large for a batch, and a
  // link whose text runs from its body through the next topic and 3 MiB
  // more, far more than a batch holds.
  const std::string big(3 << 19, 'b');
  const std::string far(3 << 20, 'f');
  std::string contents = topic("Table of Contents");
  std::string topics;
  std::string expected;
  std::int64_t number = 0;
  for (int k = 0; k < 4000; ++k) {
    // (Built up in steps: GCC 12 warns wrongly of an overlap in "T" + ....)
    std::string name = "T";
    name += std::to_string(k);
    std::string body;
    for (int line = 0; line < k % 7; ++line) {
      body += "line " + std::to_string(line) + " of " + name + "\r\n";
    }
    contents += page_link(name);
    topics += topic(name) + body;
    expected += page(name, ++number, body);
    if (k % 10 == 3) {
      contents += page_link("X");
      expected += page("X", ++number, "x");
    }
    if (k == 1000) {
      contents += page_link("Missing");
      expected += page("Missing", ++number, "");
      contents += page_link("Big");
      expected += page("Big", ++number, big);
    }
    if (k == 2000) {
      contents += page_link("Far");
      std::string writes = "a";
      writes += topic("Y");
      writes += far;
      expected += page("Far", ++number, writes);
    }
  }
  std::string x_body = "x";
  for (int k = 0; k < 20000; ++k) x_body += kEsc;
  const std::string file = contents + topics + topic("X") + x_body +
                           topic("Big") + big + topic("Far") + kOpen + "a" +
                           topic("Y") + far + kSplit + "T0" + kOpen;

  const Converted alone = convert_with(file, 0);
  const Converted threaded = convert_with(file, 3);
  EXPECT_TRUE(testing::same_bytes(alone.text, expected));
  EXPECT_TRUE(testing::same_bytes(threaded.text, expected));
  // Made on the calling thread either way.
  EXPECT_EQ(threaded.contents, alone.contents);
  EXPECT_EQ(threaded.console, alone.console);
}

// Throws std::bad_alloc at one page, as an allocation that fails would.
class FailingRenderer final : public PageRenderer {
 public:
  FailingRenderer(const HelpImage& image, std::int64_t failing)
      : PageRenderer(image), failing_(failing) {}

  void render(const PageName& name, const Page& page, TopicSpan body,
              ListingStream& out, Scratch& scratch) override {
    if (page.number == failing_) {
      thrown_on = std::this_thread::get_id();
      throw std::bad_alloc();
    }
    PageRenderer::render(name, page, body, out, scratch);
  }

  std::thread::id thrown_on;  // set by the worker before it throws

 private:
  std::int64_t failing_;
};

TEST(TextPages, WhatAWorkerThrowsReachesTheCaller) {
  const std::vector<std::uint8_t> data = {'x'};
  const HelpImage image(data);
  FailingRenderer renderer(image, 3000);
  StringSink txt;
  ListingStream text(txt);
  bool thrown = false;
  {
    TextPages pages(renderer, text, 3, 64 << 20);
    ASSERT_GT(pages.workers(), 0U);
    try {
      for (std::int64_t k = 1; k <= 6000; ++k) {
        pages.add("Missing topic", Page(k), TopicSpan::missing(data.size()));
      }
      pages.finish();
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
  }  // the workers stopped and joined here
  EXPECT_TRUE(thrown);
  EXPECT_NE(renderer.thrown_on, std::thread::id());
  EXPECT_NE(renderer.thrown_on, std::this_thread::get_id());
}

// Renders page N as "<N>", `writes` bytes (10 unless told) and "</N>" with
// a line end, whatever its topic: pages of the size a test needs, from
// estimates that know nothing of it.
class SizedRenderer final : public PageRenderer {
 public:
  SizedRenderer(const HelpImage& image, std::map<std::int64_t, std::size_t> big)
      : PageRenderer(image), big_(std::move(big)) {}

  static std::string page_bytes(std::int64_t n, std::size_t writes) {
    const std::string digits = std::to_string(n);
    return "<" + digits + ">" + std::string(writes, 'a' + n % 26) + "</" +
           digits + ">\r\n";
  }
  std::size_t writes(std::int64_t n) const {
    const auto found = big_.find(n);
    return found == big_.end() ? 10 : found->second;
  }

  void render(const PageName& /*name*/, const Page& page, TopicSpan /*body*/,
              ListingStream& out, Scratch& /*scratch*/) override {
    out.put_listing_bytes(page_bytes(page.number, writes(page.number)));
  }

 private:
  std::map<std::int64_t, std::size_t> big_;
};

TEST(TextPages, APageThatOverflowsItsBatchIsWrittenOnce) {
  // Pages whose estimate is small but which write 3 MiB, far more than a
  // batch may hold: the first page of the first batch, two in a row, one
  // among many, the last. The worker stops at such a page and the calling
  // thread writes it and the rest of its batch: each page once, in order.
  constexpr std::size_t kBig = std::size_t{3} << 20;
  const std::map<std::int64_t, std::size_t> big = {
      {1, kBig},    {2, kBig},    {1500, kBig}, {5000, kBig},
      {5001, kBig}, {7777, kBig}, {10000, kBig}};
  const std::vector<std::uint8_t> data = {'x'};
  const HelpImage image(data);
  SizedRenderer renderer(image, big);
  StringSink txt;
  ListingStream text(txt);
  std::string expected;
  {
    TextPages pages(renderer, text, 3, 64 << 20);
    ASSERT_GT(pages.workers(), 0U);
    for (std::int64_t k = 1; k <= 10000; ++k) {
      pages.add("P", Page(k), TopicSpan::missing(data.size()));
      expected += SizedRenderer::page_bytes(k, renderer.writes(k));
    }
    pages.finish();
  }
  EXPECT_TRUE(text.flush());
  EXPECT_TRUE(testing::same_bytes(txt.bytes, expected));
}

// Pages of 600 topics of 100 lines, over the size from which the conversion
// starts workers of its own when the process may run on three CPUs.
struct LargeFile {
  std::string file;
  std::string text;  // the text listing
};
LargeFile large_file() {
  const std::string line =
      "A line of topic text, written to the page as it stands.\r\n";
  std::string contents = topic("Table of Contents");
  std::string topics;
  LargeFile large;
  for (int k = 1; k <= 600; ++k) {
    const std::string name = "Topic " + std::to_string(k);
    std::string body;
    for (int n = 0; n < 100; ++n) body += line;
    contents += page_link(name);
    topics += topic(name) + body;
    large.text += page(name, k, body);
  }
  large.file = contents + topics;
  return large;
}

TEST(TextPages, LargeHelpFileThroughTheWholeConversion) {
  const LargeFile large = large_file();
  const std::string& expected = large.text;
  ASSERT_GT(worker_threads(kPageThreads, large.file.size(), 3), 0U);
  const std::vector<std::uint8_t> data(large.file.begin(), large.file.end());

  StringSink toc, txt, idx, console;
  const auto written = convert(data, {&toc, &txt, &idx}, console, 3);
  EXPECT_TRUE(written[kContents] && written[kText] && written[kIndex]);
  EXPECT_TRUE(testing::same_bytes(txt.bytes, expected));

  // A text listing that takes its first block alone: it alone fails, and
  // the rest of the run is as before.
  StringSink toc2, idx2, console2;
  testing::FillingSink txt2(kBlockSize);
  const auto refused = convert(data, {&toc2, &txt2, &idx2}, console2, 3);
  EXPECT_TRUE(refused[kContents] && refused[kIndex]);
  EXPECT_FALSE(refused[kText]);
  EXPECT_TRUE(testing::same_bytes(txt2.bytes, expected.substr(0, kBlockSize)));
  EXPECT_EQ(toc2.bytes, toc.bytes);
  EXPECT_EQ(idx2.bytes, idx.bytes);
  EXPECT_EQ(console2.bytes, console.bytes);
}

TEST(TextPages, MemoryRunningOutOnAWorkerFailsTheConversion) {
  if (!testing::kAllocationsCanFail) GTEST_SKIP() << "allocations cannot fail";
  // An allocation that fails on a worker, early or late in its pages: the
  // conversion throws std::bad_alloc, the failure of a help file that does
  // not fit in memory, and never gives a text listing cut short as written.
  const LargeFile large = large_file();
  const std::vector<std::uint8_t> data(large.file.begin(), large.file.end());
  struct Listings {
    StringSink toc, txt, idx, console;
    PerListing<bool> written;
  };
  const int failed = testing::with_failing_allocations(
      {1, 2, 3, 5, 8, 13, 21, 1000000},
      [&] {
        auto made = std::make_unique<Listings>();
        made->written = convert(data, {&made->toc, &made->txt, &made->idx},
                                made->console, 3);
        return made;
      },
      [&](const std::unique_ptr<Listings>& made) {
        EXPECT_TRUE(made->written[kText]);
        EXPECT_TRUE(testing::same_bytes(made->txt.bytes, large.text));
      });
  EXPECT_GE(failed, 4);
}

TEST(TextPages, ThreadsForTheFileAndTheMachine) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    std::size_t file_bytes;
    unsigned cpus;
    unsigned workers;
  };
  const Case cases[] = {
      {1024, 15, 0},
      {kMiB, 15, 0},
      {2 * kMiB - 1, 15, 0},
      {2 * kMiB, 15, 3},
      {1024 * kMiB, 15, 3},
      {1024 * kMiB, 4, 3},
      {2 * kMiB, 3, 2},
      // Two CPUs: one worker, from 32 MiB on.
      {32 * kMiB - 1, 2, 0},
      {32 * kMiB, 2, 1},
      {1024 * kMiB, 1, 0},
      {1024 * kMiB, 0, 0},  // unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.file_bytes) + " bytes, " +
                 std::to_string(c.cpus) + " CPUs");
    EXPECT_EQ(worker_threads(kPageThreads, c.file_bytes, c.cpus), c.workers);
  }
}

}  // namespace
}  // namespace quillet
