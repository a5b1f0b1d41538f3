/*
 * Builds the updater's settings from the values compiled into the program and the platform key of
 * build_target.h. Environment variables may replace the endpoint, public key and CA file, but only
 * in automation mode. Also extracts the host of an address that must be https, using libcurl's URL
 * parser.
 */
#include "update/update_settings.h"

#include <cstdlib>
#include <memory>

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include "platform/build_target.h"

namespace framora::update {
namespace {

// Where the configured values come from: the build's compile definitions.
#ifndef FRAMORA_UPDATE_ENDPOINT
#error "FRAMORA_UPDATE_ENDPOINT comes from src/update/CMakeLists.txt"
#endif
constexpr const char* kBuildEndpoint = FRAMORA_UPDATE_ENDPOINT;
constexpr const char* kBuildPublicKey = FRAMORA_UPDATE_PUBKEY;

// The value of an environment variable that is set and not empty.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to the empty string counts as unset, so it never blanks a built-in value.
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

UpdaterSettings build_settings(std::string current_version, RunMode mode) {
  UpdaterSettings settings;
  settings.endpoint = kBuildEndpoint;
  settings.public_key = kBuildPublicKey;
  settings.current_version = std::move(current_version);
  settings.platform_key = std::string(current_platform_key());
  // ca_file stays empty on this path, so a normal run uses the system's certificates.
  if (mode != RunMode::kAutomation) return settings;

  if (const char* endpoint = variable(kEndpointVariable)) {
    spdlog::warn("update: automation replaces the endpoint with {}", endpoint);
    settings.endpoint = endpoint;
  }
  if (const char* key = variable(kPublicKeyVariable)) {
    spdlog::warn("update: automation replaces the public key");
    settings.public_key = key;
  }
  if (const char* ca_file = variable(kCaFileVariable)) {
    spdlog::warn("update: automation trusts the certificates in {}", ca_file);
    settings.ca_file = ca_file;
  }
  return settings;
}

std::string_view current_platform_key() { return kPlatformKey; }

Result<std::string> https_host(std::string_view url) {
  const std::string text(url);
  const auto refused = [&] { return fail("only https addresses are allowed: " + text); };
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return refused();
  }
  char* scheme = nullptr;
  char* host = nullptr;
  std::string found;
  // The scheme must be exactly "https" and a host must be present; any other outcome leaves found
  // empty, which is refused below.
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      std::string_view(scheme) == "https" &&
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    found = host;
  }
  // Both strings are released before the result is decided, on the success and the failure path
  // alike.
  curl_free(scheme);
  curl_free(host);
  if (found.empty()) return refused();
  return found;
}

}  // namespace framora::update
