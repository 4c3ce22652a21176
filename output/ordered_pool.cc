// The one policy of how many workers a writer starts.

#include "output/ordered_pool.h"

#include <algorithm>

namespace quillet {

unsigned worker_threads(const ThreadTuning& tuning, std::size_t work_bytes,
                        unsigned cpus) {
  if (work_bytes < tuning.threads_from || cpus <= tuning.cpus_kept) return 0;
  const unsigned workers =
      std::min(cpus - tuning.cpus_kept, tuning.most_workers);
  return workers == 1 && work_bytes < tuning.lone_worker_from ? 0 : workers;
}

}  // namespace quillet
