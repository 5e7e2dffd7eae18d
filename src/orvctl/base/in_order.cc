#include "orvctl/base/in_order.h"

#include <sched.h>

namespace orvctl::base {

unsigned UsableCpus() {
  // The affinity mask, not the machine's count: a container or taskset may allow fewer.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

}  // namespace orvctl::base
