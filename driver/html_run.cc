// The run of quillet-html.
//
// As for the listings, nothing the user had is lost however the run ends:
// the input is checked against the page's name before anything is created,
// the help file is read and its topics indexed before the page is opened,
// and the page is written to a temporary beside its name that takes the
// name only once it is complete (output_files.h).

#include "driver/html_run.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commit/output_files.h"
#include "html/html_page.h"
#include "source/code_page.h"

#ifndef QUILLET_VERSION
#define QUILLET_VERSION "unknown"
#endif

namespace quillet {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgram = "quillet-html";
constexpr std::string_view kStandardOutput = "-";

constexpr std::string_view kHelp =
    "Usage: quillet-html [options] FILE\n"
    "Writes the WATCOM .IHP help file FILE as one HTML page in which every\n"
    "link leads to its topic: FILE with its extension replaced by .html.\n"
    "\n"
    "Options:\n"
    "  -o PATH           write the page to PATH; - for standard output\n"
    "  --encoding NAME   the code page of the help file's text: cp437 (the\n"
    "                    default), cp850, cp1252, latin1 or utf-8\n"
    "  --title TEXT      the page's title (by default FILE's name)\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Exit status: 0 when the page is written, 1 when it cannot be, 2 for a\n"
    "wrong command line.\n";

struct Options {
  std::string input;
  std::optional<std::string> output;
  CodePage code_page = CodePage::kCp437;
  std::optional<std::string> title;
  bool help = false;
  bool version = false;
};

// What the command line asks for, or the reason it is wrong.
struct Parsed {
  Options options;
  std::string error;  // empty when the command line is right
};

Parsed parse(std::span<char* const> args) {
  Parsed parsed;
  Options& options = parsed.options;
  std::vector<std::string> operands;
  auto fail = [&](std::string error) {
    parsed.error = std::move(error);
    return parsed;
  };
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // The value of an option: after "=" in the same word for a long one,
    // joined to a short one, or else the next word.
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      if (equals != std::string_view::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
      }
    } else if (arg.size() > 2) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
    }
    const bool takes_value = name == "-o" || name == "--output" ||
                             name == "--encoding" || name == "--title";
    if (!takes_value && value) {
      return fail("option " + std::string(name) + " takes no value");
    }
    if (takes_value && !value) {
      if (i + 1 == args.size()) {
        return fail("option " + std::string(name) + " needs a value");
      }
      value = args[++i];
    }
    if (name == "-h" || name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "-o" || name == "--output") {
      options.output = std::string(*value);
    } else if (name == "--title") {
      options.title = std::string(*value);
    } else if (name == "--encoding") {
      const std::optional<CodePage> page = code_page_named(*value);
      if (!page) {
        return fail("unknown encoding " + std::string(*value) +
                    " (cp437, cp850, cp1252, latin1 or utf-8)");
      }
      options.code_page = *page;
    } else {
      return fail("unknown option " + std::string(name));
    }
  }
  if (options.help || options.version) return parsed;
  if (operands.empty()) return fail("no help file given");
  if (operands.size() > 1) return fail("one help file at a time");
  options.input = operands[0];
  if (options.input.empty()) return fail("an empty file name");
  return parsed;
}

// Messages on standard error, one line each, "quillet-html: " first. What a
// file name holds is written as it is.
class Messages {
 public:
  explicit Messages(ByteSink& errors) : errors_(errors) {}

  void say(std::string_view text) {
    std::string line(kProgram);
    line += ": ";
    line += text;
    line += "\n";
    static_cast<void>(errors_.write(line));  // nowhere to report its failure
  }
  void say(std::string_view file, std::string_view reason) {
    std::string text(file);
    text += ": ";
    text += reason;
    say(text);
  }

 private:
  ByteSink& errors_;
};

// Reads the help file, makes its page and writes it; the command line is
// right.
int make_page(const Options& options, ByteSink& out, Messages& messages,
              Files& files) {
  const std::string& input_name = options.input;
  switch (files.kind(input_name)) {
    case FileKind::kRegular:
      break;
    case FileKind::kDirectory:
      messages.say(input_name, "is a folder, not a help file");
      return kHtmlFailed;
    case FileKind::kNone:
      messages.say(input_name, "no such file");
      return kHtmlFailed;
    case FileKind::kOther:
    case FileKind::kUnknown:
      messages.say(input_name, "is not a regular file");
      return kHtmlFailed;
  }
  const bool to_standard_output = options.output == kStandardOutput;
  const std::string page_name =
      options.output.value_or(html_page_name(input_name));
  // Writing the page over the help file would lose the help file.
  if (!to_standard_output && files.same_file(input_name, page_name)) {
    messages.say(input_name, "is the page's own name; give another with -o");
    return kHtmlFailed;
  }
  std::unique_ptr<InputFile> input = files.open_input(input_name);
  const std::optional<std::uintmax_t> size = files.file_size(input_name);
  if (input == nullptr || !size) {
    messages.say(input_name, "cannot be read");
    return kHtmlFailed;
  }
  if (*size > SIZE_MAX) throw std::bad_alloc();
  const std::optional<std::span<const std::uint8_t>> bytes =
      input->load(static_cast<std::size_t>(*size));
  if (!bytes) {
    messages.say(input_name, "cannot be read");
    return kHtmlFailed;
  }
  // Built before the page is opened: on a hostile file it is what may not
  // fit in memory.
  html::HelpPage page(*bytes);
  // Until the CPUs this process may use are counted (its affinity mask and
  // quota), the machine's count.
  html::PageOptions page_options{
      .code_page = options.code_page,
      .title = options.title.value_or(fs::path(input_name).filename().string()),
      .cpus = std::thread::hardware_concurrency()};

  if (to_standard_output) {
    const bool written = page.write(page_options, out);
    if (!input->intact()) {
      messages.say(input_name, "changed while it was read");
      return kHtmlFailed;
    }
    if (!written) {
      messages.say("standard output", "cannot be written");
      return kHtmlFailed;
    }
    return kHtmlDone;
  }

  const std::vector<std::string> names = {page_name};
  OutputFiles outputs(names, files);
  if (outputs.open()) {
    messages.say(page_name, "cannot be created");
    return kHtmlFailed;
  }
  const bool written = page.write(page_options, outputs.sink(0));
  const bool closed = outputs.close()[0];
  // A page of bytes that changed under it is the page of no file.
  if (!input->intact()) {
    messages.say(input_name, "changed while it was read");
    return kHtmlFailed;
  }
  if (!written || !closed || outputs.commit()) {
    messages.say(page_name, "cannot be written");
    return kHtmlFailed;
  }
  return kHtmlDone;
}

}  // namespace

std::string html_page_name(std::string_view input) {
  fs::path path{std::string(input)};
  path.replace_extension(".html");
  return path.string();
}

int run_html(std::span<char* const> args, ByteSink& out, ByteSink& errors,
             Files& files) {
  Messages messages(errors);
  const Parsed parsed = parse(args);
  if (!parsed.error.empty()) {
    messages.say(parsed.error + "; see quillet-html --help");
    return kHtmlUsage;
  }
  const Options& options = parsed.options;
  if (options.help || options.version) {
    const std::string version =
        std::string(kProgram) + " " + QUILLET_VERSION + "\n";
    const bool shown = out.write(options.help ? kHelp : version);
    return shown ? kHtmlDone : kHtmlFailed;
  }
  try {
    return make_page(options, out, messages, files);
  } catch (const std::bad_alloc&) {
    // What was made for the page is gone by now; an earlier page stands.
    messages.say(options.input, "does not fit in memory");
    return kHtmlFailed;
  }
}

int run_html(std::span<char* const> args, ByteSink& out, ByteSink& errors) {
  return run_html(args, out, errors, system_files());
}

}  // namespace quillet
