// The command line of a reading edition: options, messages and exit status.
// The run itself, with every check that keeps what the user had, is the one
// safe run (run/safe_run.h); this says in the command's words how it ended.

#include "driver/edition_command.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/language_tag.h"
#include "os/process.h"
#include "run/safe_run.h"

#ifndef QUILLET_VERSION
#define QUILLET_VERSION "unknown"
#endif

namespace quillet {

namespace {

// A folder is often named with a separator after it, as a shell's
// completion gives it ("book/"); an output's path may not end in one, so
// they go, byte by byte (the name's bytes are not converted), all but a
// root's: "/" and "C:\" stay as they are.
std::string without_trailing_separators(std::string_view name) {
  const auto separator = [](char c) {
    return c == '/' ||
           (std::filesystem::path::preferred_separator == L'\\' && c == '\\');
  };
  while (name.size() > 1 && separator(name.back()) &&
         name[name.size() - 2] != ':') {
    name.remove_suffix(1);
  }
  return std::string(name);
}

namespace fs = std::filesystem;

constexpr std::string_view kStandardOutput = "-";

struct Options {
  std::string input;
  std::optional<std::string> output;
  std::optional<std::string> split;  // --split DIR
  CodePage code_page = CodePage::kCp437;
  std::optional<std::string> title;
  std::string lang = "en";
  bool help = false;
  bool version = false;
  bool quiet = false;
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
                             name == "--encoding" || name == "--title" ||
                             name == "--lang" || name == "--split";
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
    } else if (name == "-q" || name == "--quiet") {
      options.quiet = true;
    } else if (name == "-o" || name == "--output") {
      options.output = std::string(*value);
    } else if (name == "--split") {
      if (value->empty()) return fail("--split needs a folder's name");
      options.split = without_trailing_separators(*value);
    } else if (name == "--title") {
      options.title = std::string(*value);
    } else if (name == "--lang") {
      if (!html::is_language_tag(*value)) {
        return fail("--lang " + std::string(*value) +
                    " is not a language tag (en, de-CH, pt-BR...)");
      }
      options.lang = std::string(*value);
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
  if (options.split && options.output) {
    return fail("--split and -o cannot both be given");
  }
  return parsed;
}

// Messages on standard error, one line each, the program's name first.
// What a file name holds is written as it is.
class Messages {
 public:
  Messages(std::string_view program, ByteSink& errors)
      : program_(program), errors_(errors) {}

  void say(std::string_view text) { say_line({program_, ": ", text, "\n"}); }
  void say(std::string_view file, std::string_view reason) {
    say_line({program_, ": ", file, ": ", reason, "\n"});
  }

 private:
  // One line, gathered where it fits on the stack and written at once, so
  // that lines of runs writing to one terminal do not mix, and so that the
  // message of memory run out needs none. A longer one goes piece by piece.
  void say_line(std::initializer_list<std::string_view> pieces) {
    std::array<char, 4096> line;
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    if (size <= line.size()) {
      char* end = line.data();
      for (const std::string_view piece : pieces) {
        end = std::copy(piece.begin(), piece.end(), end);
      }
      static_cast<void>(errors_.write(line.data(), size));  // nowhere to
      return;                                               // report it
    }
    for (const std::string_view piece : pieces) {
      if (!errors_.write(piece)) return;
    }
  }

  std::string_view program_;
  ByteSink& errors_;
};

// What a standard output closed at the start stands for: one that refuses
// every byte.
class RefusingSink final : public ByteSink {
 public:
  using ByteSink::write;
  bool write(const char* /*data*/, std::size_t /*size*/) override {
    return false;
  }
};

// Reads the help file, makes its output and writes it; the command line is
// right.
int make_output(const Edition& edition, const Options& options, ByteSink& out,
                StandardOutput standard_output, Messages& messages,
                Files& files) {
  const std::string& input = options.input;
  const bool to_standard_output = options.output == kStandardOutput;
  const std::string output_name = options.split.value_or(
      options.output.value_or(edition_file_name(input, edition.extension)));
  const EditionOptions edition_options{
      .code_page = options.code_page,
      .title = options.title,
      .file_title = fs::path(input).filename().string(),
      .lang = options.lang,
      .cpus = usable_cpus(),
      .split = options.split.has_value(),
      .large_output = edition.large_output};
  const std::unique_ptr<Writer> writer = edition.make_writer(edition_options);
  RefusingSink refusing;
  ByteSink& page_out =
      standard_output == StandardOutput::kClosed ? refusing : out;
  const RunOutput output =
      to_standard_output
          ? RunOutput{.name = "", .stream = &page_out}
          : RunOutput{.name = output_name, .folder = options.split.has_value()};
  RunHooks hooks;
  hooks.lock_wait.waiting = [&](const std::string& folder) {
    messages.say(folder, "waiting for another run to finish writing there");
  };
  const RunOutcome outcome =
      run_safely(input, std::span(&output, 1), *writer, files, hooks);
  switch (outcome.stop) {
    case RunStop::kDone:
      if (!options.quiet && !writer->note().empty()) {
        messages.say(input, writer->note());
      }
      if (!options.quiet && !writer->advice().empty()) {
        messages.say(input, writer->advice());
      }
      return kEditionDone;
    case RunStop::kInputNotRegular:
      switch (outcome.input_kind) {
        case FileKind::kDirectory:
          messages.say(input, "is a folder, not a help file");
          break;
        case FileKind::kNone:
          messages.say(input, "no such file");
          break;
        default:
          messages.say(input, "is not a regular file");
          break;
      }
      break;
    case RunStop::kInputIsOutput:
      // Writing the output over the help file would lose the help file.
      messages.say(input, options.split
                              ? "is the name given for the folder; give "
                                "another with --split"
                              : "is the " + std::string(edition.output) +
                                    "'s own name; give another with -o");
      break;
    case RunStop::kInputUnopened:
    case RunStop::kInputUnsized:
    case RunStop::kInputUnread:
      messages.say(input, "cannot be read");
      break;
    case RunStop::kInputChanged:
      messages.say(input, "changed while it was read");
      break;
    case RunStop::kOutOfMemory:
      messages.say(input, "does not fit in memory");
      break;
    case RunStop::kOutputUncreated:
      messages.say(output_name, "cannot be created");
      break;
    case RunStop::kOutputForeign:
      messages.say(output_name,
                   "is a folder that holds other files; give another");
      break;
    case RunStop::kCommitBroken:
      messages.say(output_name,
                   "cannot be written, and the earlier " +
                       std::string(options.split ? "edition" : edition.output) +
                       " could not be put back; the next run puts it back");
      break;
    case RunStop::kOutputsShared:  // one output cannot share with another
    case RunStop::kOutputsIncomplete:
    case RunStop::kCommitFailed:
      messages.say(to_standard_output ? "standard output" : output_name,
                   "cannot be written");
      break;
  }
  return kEditionFailed;
}

}  // namespace

std::string edition_file_name(std::string_view input,
                              std::string_view extension) {
  fs::path path{std::string(input)};
  path.replace_extension(std::string(extension));
  return path.string();
}

namespace {

int command_steps(const Edition& edition, std::span<char* const> args,
                  ByteSink& out, Messages& messages, Files& files,
                  StandardOutput standard_output) {
  const Parsed parsed = parse(args);
  if (!parsed.error.empty()) {
    messages.say(parsed.error + "; see " + std::string(edition.program) +
                 " --help");
    return kEditionUsage;
  }
  const Options& options = parsed.options;
  if (options.help || options.version) {
    const std::string version =
        std::string(edition.program) + " " + QUILLET_VERSION + "\n";
    const bool shown = out.write(options.help ? edition.help : version);
    return shown ? kEditionDone : kEditionFailed;
  }
  try {
    return make_output(edition, options, out, standard_output, messages, files);
  } catch (const std::bad_alloc&) {
    // What was made for the output is gone by now; an earlier one stands.
    messages.say(options.input, "does not fit in memory");
    return kEditionFailed;
  }
}

}  // namespace

int edition_command(const Edition& edition, std::span<char* const> args,
                    ByteSink& out, ByteSink& errors, Files& files,
                    StandardOutput standard_output) {
  Messages messages(edition.program, errors);
  try {
    return command_steps(edition, args, out, messages, files, standard_output);
  } catch (const std::bad_alloc&) {
    // Before the help file is known: its arguments or the help text.
    messages.say("out of memory");
    return kEditionFailed;
  }
}

int edition_command(const Edition& edition, std::span<char* const> args,
                    ByteSink& out, ByteSink& errors,
                    StandardOutput standard_output) {
  return edition_command(edition, args, out, errors, system_files(),
                         standard_output);
}

}  // namespace quillet
