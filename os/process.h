// What the programs ask of the operating system besides files: the process
// made ready, the console's bytes, the processors the process may run on.
// Each platform's file (files.h says which) defines these.

#ifndef QUILLET_OS_PROCESS_H_
#define QUILLET_OS_PROCESS_H_

#include <cstdio>
#include <memory>
#include <string_view>

#include "os/files.h"

namespace quillet {

// The console, standard output, as an output whose writes never wait for its
// reader: bytes that it cannot take at once (a pipe that nobody reads, a
// terminal stopped) are kept, in order, and written, waiting for the reader
// then, at its close, once the run has let go of its locks. Where the
// platform cannot tell whether a write would wait, the stream written as it
// is. Takes the stream, which is open.
std::unique_ptr<OutputFile> console_output(std::FILE* stream);

// Which platform's calls this build uses: "posix", "windows" or "std". For
// the tests of what one platform promises and another does not.
std::string_view platform_name();

// What prepare_process() found.
struct PreparedProcess {
  // Standard output was closed: what is written there now goes to the null
  // device, for no one to read.
  bool output_closed = false;
};

// Run first. Standard input, output or error that the caller left closed is
// opened on the null device, so that no output opened later takes its
// descriptor (and the console's lines with it). A console pipe whose reader
// has gone makes a write fail instead of ending the process, and so does an
// output that grows past the file size limit (ulimit -f). Where the
// platform has no such descriptors or signals, nothing, and nothing found
// closed.
PreparedProcess prepare_process();

// Makes `stream` (standard output) pass bytes unchanged, where the platform
// would otherwise turn LF into CR LF in it: for a page written there.
// Nothing elsewhere.
void binary_output(std::FILE* stream);

// How many processors this process may run on at once, at least 1: those
// of its affinity mask, fewer where a CPU quota (Linux control groups)
// allows less time than they have; where the platform tells neither, the
// machine's. What worker threads are counted from.
unsigned usable_cpus();

// The processors' worth of time that a control group allows by its line
// "QUOTA PERIOD" (cgroup v2's cpu.max, or v1's quota and period joined by a
// space), rounded up: "150000 100000" allows 2. 0 for no limit ("max" or a
// negative quota) and for a line that is neither.
unsigned cpus_of_cpu_max(std::string_view line);

}  // namespace quillet

#endif  // QUILLET_OS_PROCESS_H_
