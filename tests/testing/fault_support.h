// Support for the fault tests: a small disk that fills up, a count of what this process holds
// (descriptors, threads, children), and the children of a process by name. Waiting is
// test_support.h's wait_until(), which this header brings in. POSIX only (fault_support_posix.cc):
// the tests that use it are left out of the Windows build.
#ifndef FRAMORA_TESTS_TESTING_FAULT_SUPPORT_H_
#define FRAMORA_TESTS_TESTING_FAULT_SUPPORT_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace framora::testing {

// A folder where a file that does not fit fails to be written: a tmpfs of `disk_bytes`
// mounted on a fresh folder when this process may mount (it runs as root), else a plain
// folder with this process's file-size limit (RLIMIT_FSIZE) lowered to `file_bytes` and
// SIGXFSZ ignored, so that a larger file fails with "File too large" instead of ending the
// process. Children started meanwhile inherit both. A test writes small files first and then
// larger ones that fit neither way. Everything is put back when the object goes away.
class SmallDisk {
 public:
  SmallDisk(std::filesystem::path folder, std::size_t disk_bytes, std::size_t file_bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const std::filesystem::path& path() const { return folder_; }
  // Whether a tmpfs is mounted (else the file-size limit is in force).
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  rlimit saved_limit_{};
  struct sigaction saved_action_ {};
};

// What this process holds at one moment.
struct ProcessCensus {
  std::size_t descriptors = 0;  // Entries of /proc/self/fd.
  std::size_t threads = 0;      // Entries of /proc/self/task.
  std::vector<pid_t> children;  // Processes whose parent is this one, reaped or not.

  static ProcessCensus now();
};

// The processes whose parent is `parent` and whose command name (/proc/PID/comm) is `name`.
std::vector<pid_t> children_named(pid_t parent, const std::string& name);

// Whether `pid` names a process that has not ended (a zombie has ended).
bool process_alive(pid_t pid);

}  // namespace framora::testing

#endif  // FRAMORA_TESTS_TESTING_FAULT_SUPPORT_H_
