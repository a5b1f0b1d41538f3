// What the updater needs to know: where the manifest is, which key signs packages, which
// version runs and where it is installed.
//
// The endpoint and the key are fixed when the program is built (the CMake cache variables
// FRAMORA_UPDATE_ENDPOINT and FRAMORA_UPDATE_PUBKEY). Automated tests may replace them, and
// the certificate that the server must present, through the environment — but only a
// program started for automation reads it; a normal start never does.
#ifndef FRAMORA_UPDATE_UPDATE_SETTINGS_H_
#define FRAMORA_UPDATE_UPDATE_SETTINGS_H_

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "update/https_client.h"

namespace framora::update {

// Whether the program runs for an automated test (the desktop program's --automation).
enum class RunMode { kNormal, kAutomation };

struct UpdaterSettings {
  // The manifest's address; only https is accepted.
  std::string endpoint;
  // The Base64 text of a minisign public-key file; every package must verify against it.
  std::string public_key;
  // A PEM file of the certificates to trust instead of the system's; empty: the system's.
  std::filesystem::path ca_file;
  // The running program's version, a semantic version ("1.0.6").
  std::string current_version;
  // The running program's folder, the one holding bin/framora; empty: the folder of this
  // process's executable's parent.
  std::filesystem::path program_dir;
  // The key of this system in the manifest's "platforms" object.
  std::string platform_key;
  // What the user may add to a version's folder and an install carries into the new one:
  // paths relative to that folder (a file, a link or a folder), such as the GPU upscaler
  // beside the program and its models. Empty: nothing is carried.
  std::vector<std::filesystem::path> kept_paths;
  // How long connecting may take, and how long a transfer may go without receiving a byte
  // before it fails. Whole seconds, at least 1.
  std::chrono::seconds connect_timeout = kDefaultConnectTimeout;
  std::chrono::seconds stall_timeout = kDefaultStallTimeout;
};

// The environment variables that replace endpoint, key and certificate under automation.
inline constexpr const char* kEndpointVariable = "FRAMORA_UPDATE_ENDPOINT";
inline constexpr const char* kPublicKeyVariable = "FRAMORA_UPDATE_PUBKEY";
inline constexpr const char* kCaFileVariable = "FRAMORA_UPDATE_CA_FILE";

// The settings of this build for a program of `current_version`. With RunMode::kAutomation,
// each of the three variables above that is set and not empty replaces its setting (and a
// warning says so); with RunMode::kNormal the environment is not read.
UpdaterSettings build_settings(std::string current_version, RunMode mode);

// This system's key in a manifest: the operating system and the processor the program was
// built for, "linux-x86_64", "windows-x86_64", "darwin-aarch64" (kPlatformKey of
// platform/build_target.h).
std::string_view current_platform_key();

// The host of an https address ("updates.framora.invalid"); fails, naming the address, for
// anything that is not an https address with a host.
Result<std::string> https_host(std::string_view url);

}  // namespace framora::update

#endif  // FRAMORA_UPDATE_UPDATE_SETTINGS_H_
