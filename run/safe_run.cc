// The steps of the one safe run, in their fixed order.

#include "run/safe_run.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "commit/output_files.h"

namespace quillet {

namespace {

RunOutcome stopped(RunStop stop, std::size_t output = 0,
                   std::size_t other = 0) {
  RunOutcome outcome;
  outcome.stop = stop;
  outcome.output = output;
  outcome.other = other;
  return outcome;
}

RunOutcome run_steps(const std::string& input,
                     std::span<const RunOutput> outputs, Writer& writer,
                     Files& files, const RunHooks& hooks) {
  // Only a regular file is a help file. Its kind is checked before the open:
  // opening a named pipe waits for a writer that may never come.
  const FileKind kind = files.kind(input);
  if (kind != FileKind::kRegular) {
    RunOutcome outcome = stopped(RunStop::kInputNotRegular);
    outcome.input_kind = kind;
    return outcome;
  }
  const std::unique_ptr<InputFile> file = files.open_input(input);
  if (file == nullptr) return stopped(RunStop::kInputUnopened);

  // The outputs that are files, by their place among all outputs.
  std::vector<std::string> names;
  std::vector<std::size_t> place_of;
  // Not a std::vector<bool>, which holds no bools to make a span of.
  const std::unique_ptr<bool[]> folders =
      std::make_unique<bool[]>(outputs.size());
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    if (outputs[k].stream != nullptr) continue;
    folders[names.size()] = outputs[k].folder;
    names.push_back(outputs[k].name);
    place_of.push_back(k);
  }
  // Creating an output that is the input (by name, hard or symbolic link)
  // would empty the input before it is read: told by what the input's
  // descriptor and each output's place are.
  const std::string input_identity = file->identity();
  OutputFiles committed(names, files, input_identity,
                        std::span<const bool>(folders.get(), names.size()));
  if (const std::optional<std::size_t> same =
          committed.output_of(input_identity)) {
    return stopped(RunStop::kInputIsOutput, place_of[*same]);
  }
  // Two outputs written to one file would come out mixed.
  if (const auto shared = committed.shared_file()) {
    return stopped(RunStop::kOutputsShared, place_of[shared->first],
                   place_of[shared->second]);
  }

  const std::optional<std::uintmax_t> size = files.file_size(input);
  if (!size) return stopped(RunStop::kInputUnsized);
  if (hooks.sized) hooks.sized(*size);
  // A size past what memory can address cannot fit: reported as memory that
  // cannot be had. The bytes loaded may be fewer, from a file that shrank
  // since its size was taken; no byte past them is ever exposed.
  if (*size > SIZE_MAX) throw std::bad_alloc();
  const std::optional<std::span<const std::uint8_t>> bytes =
      file->load(static_cast<std::size_t>(*size));
  if (!bytes) return stopped(RunStop::kInputUnread);
  writer.prepare(*bytes);

  if (const std::optional<std::size_t> failed =
          committed.open(hooks.lock_wait)) {
    return stopped(committed.foreign_folder(*failed)
                       ? RunStop::kOutputForeign
                       : RunStop::kOutputUncreated,
                   place_of[*failed]);
  }
  std::vector<ByteSink*> sinks(outputs.size());
  for (std::size_t k = 0; k < outputs.size(); ++k) sinks[k] = outputs[k].stream;
  for (std::size_t f = 0; f < names.size(); ++f) {
    sinks[place_of[f]] = &committed.sink(f);
  }
  std::vector<bool> complete = writer.write(sinks);
  complete.resize(outputs.size(), false);
  const std::vector<bool> closed = committed.close();
  for (std::size_t f = 0; f < names.size(); ++f) {
    if (!closed[f]) complete[place_of[f]] = false;
  }
  // Outputs of bytes that changed under the run are outputs of no file.
  if (!file->intact()) return stopped(RunStop::kInputChanged);
  // An output that is not complete replaces nothing, and then neither do the
  // others: the outputs of one run belong together.
  RunOutcome outcome;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    if (!complete[k]) outcome.incomplete.push_back(k);
  }
  if (!outcome.incomplete.empty()) {
    outcome.stop = RunStop::kOutputsIncomplete;
    return outcome;
  }
  if (const std::optional<CommitFailure> failed = committed.commit()) {
    if (!failed->undone) {
      return stopped(RunStop::kCommitBroken, place_of[failed->output],
                     place_of[failed->not_restored]);
    }
    return stopped(RunStop::kCommitFailed, place_of[failed->output]);
  }
  return outcome;
}

}  // namespace

RunOutcome run_safely(const std::string& input,
                      std::span<const RunOutput> outputs, Writer& writer,
                      Files& files, const RunHooks& hooks) {
  try {
    return run_steps(input, outputs, writer, files, hooks);
  } catch (const std::bad_alloc&) {
    // Wherever memory ran out, what was made for the outputs is gone by
    // now, and the outputs of an earlier run stand as they were.
    return stopped(RunStop::kOutOfMemory);
  }
}

}  // namespace quillet
