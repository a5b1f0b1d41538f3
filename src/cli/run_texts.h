// Small texts the command line words its runs with.
#ifndef FRAMORA_CLI_RUN_TEXTS_H_
#define FRAMORA_CLI_RUN_TEXTS_H_

#include <cstdint>
#include <string>

namespace framora::cli {

// "1:05" for 65 seconds, "1:01:05" from an hour on; "--" when unknown (negative, not a
// number, or 100 hours and more).
std::string clock_text(double seconds);

// "1 scene", "3 scenes".
std::string scenes_text(std::uint64_t count);

}  // namespace framora::cli

#endif  // FRAMORA_CLI_RUN_TEXTS_H_
