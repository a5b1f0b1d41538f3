#include "platform/file.h"

#include <random>
#include <utility>

namespace framora::platform {

namespace {

// 12 hex digits from a generator seeded once per thread: names that two processes, or two
// threads, are most unlikely to pick at once; O_EXCL settles the rest.
std::string random_hex() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::uint64_t bits = random(); text.size() < 12; bits >>= 4) text += kHex[bits & 15];
  return text;
}

}  // namespace

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(std::exchange(other.fd_, -1));
  return *this;
}

int UniqueFd::release() noexcept { return std::exchange(fd_, -1); }

std::string temporary_file_name(std::string_view name) {
  return "." + std::string(name) + "." + random_hex() + ".tmp";
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view text,
                          int* error_code) {
  return replace_file(
      path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error_code);
}

}  // namespace framora::platform
