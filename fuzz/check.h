// What a fuzz target does when a parser's answer breaks its own contract: say which promise
// broke and abort, so libFuzzer keeps the input as a crash.
#ifndef FRAMORA_FUZZ_CHECK_H_
#define FRAMORA_FUZZ_CHECK_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace framora::fuzz {

inline void check(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace framora::fuzz

#endif  // FRAMORA_FUZZ_CHECK_H_
