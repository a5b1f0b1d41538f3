/*
 * Gives the fault tests a folder where oversized writes fail, a count of this process's
 * descriptors, threads and children, and a lookup of child processes by name, all read from /proc.
 * SmallDisk tries a tmpfs mount first and falls back to a lowered file-size limit, undoing
 * whichever it applied when destroyed. The census and the child lookups share children_of(), which
 * finds children by the parent id in field 4 of each /proc/PID/stat. process_alive() reads field
 * 3, the state, through the same stat_field() parser.
 */
#include "testing/fault_support.h"

#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace framora::testing {

namespace fs = std::filesystem;

namespace {

// Field `index` (1-based, as proc(5) numbers them) of /proc/PID/stat, or "".
std::string stat_field(pid_t pid, int index) {
  // A process that is gone leaves no stat file, so the line stays empty, no ')' is found and ""
  // comes back.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The command name (field 2) is in parentheses and may hold spaces.
  const std::size_t close = line.rfind(')');
  // Searching from the end for ')' stays correct when the command name itself holds ')' or spaces.
  if (close == std::string::npos) return {};
  // Skipping ") " puts the stream at field 3, so index 4 reads field 3 and then field 4, the
  // parent id. An index below 3 reads nothing and gives "".
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  for (int i = 3; i <= index && rest >> field; ++i) {
  }
  return field;
}

// Any error ends the count early, so a folder that cannot be read counts 0. The descriptor the
// iteration holds open is itself counted, the same in every census.
std::size_t entries_of(const fs::path& folder) {
  std::size_t count = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    ++count;
  }
  return count;
}

// Only all-digit entries of /proc are processes. One that ends mid-scan gives an empty field and
// is not listed.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (stat_field(pid, 4) == std::to_string(parent)) children.push_back(pid);
  }
  return children;
}

}  // namespace

SmallDisk::SmallDisk(fs::path folder, std::size_t disk_bytes, std::size_t file_bytes)
    : folder_(std::move(folder)) {
  fs::create_directories(folder_);
  const std::string options = "size=" + std::to_string(disk_bytes) + ",mode=0777";
  // The mount succeeds only for a process allowed to mount; otherwise the file-size limit below
  // applies instead.
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
    return;
  }
  ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &saved_action_);
  rlimit limit = saved_limit_;
  limit.rlim_cur = file_bytes;
  // Only the soft limit is lowered, so the hard limit stays and the destructor can raise it back.
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

SmallDisk::~SmallDisk() {
  if (mounted_) {
    EXPECT_EQ(::umount2(folder_.c_str(), MNT_DETACH), 0);
    return;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
  ::sigaction(SIGXFSZ, &saved_action_, nullptr);
}

ProcessCensus ProcessCensus::now() {
  ProcessCensus census;
  census.descriptors = entries_of("/proc/self/fd");
  census.threads = entries_of("/proc/self/task");
  census.children = children_of(::getpid());
  return census;
}

std::vector<pid_t> children_named(pid_t parent, const std::string& name) {
  std::vector<pid_t> named;
  for (const pid_t pid : children_of(parent)) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string comm;
    std::getline(in, comm);
    if (comm == name) named.push_back(pid);
  }
  return named;
}

bool process_alive(pid_t pid) {
  const std::string state = stat_field(pid, 3);
  // "Z" is a zombie and "X" a dead process; an empty state means no such process.
  return !state.empty() && state != "Z" && state != "X";
}

}  // namespace framora::testing
