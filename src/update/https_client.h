// HTTPS transfers for the updater, over libcurl: a small document into memory, and a large
// file streamed to disk with progress.
//
// Only https is spoken, redirects included; the server's certificate and name are always
// verified. Connecting is bounded, and so is the time a transfer may go without receiving
// a byte. Each call blocks its thread and calls its progress callback on it.
#ifndef FRAMORA_UPDATE_HTTPS_CLIENT_H_
#define FRAMORA_UPDATE_HTTPS_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/result.h"

namespace framora::update {

// How long connecting may take, and how long a transfer may go without receiving a byte,
// unless the caller says otherwise (UpdaterSettings starts from the same values).
inline constexpr std::chrono::seconds kDefaultConnectTimeout{15};
inline constexpr std::chrono::seconds kDefaultStallTimeout{30};

struct TransferOptions {
  std::filesystem::path ca_file;  // Certificates to trust instead of the system's; empty: those.
  std::chrono::seconds connect_timeout = kDefaultConnectTimeout;
  std::chrono::seconds stall_timeout = kDefaultStallTimeout;  // Without a byte (checked ~1/s).
  std::chrono::seconds total_timeout{0};  // For the whole transfer; 0: unbounded.
  std::uint64_t max_bytes = 0;            // A longer body fails the transfer; 0: unbounded.
};

// One step of a download, in this order: kStarted once, kProgress for every piece received,
// kFinished once when the whole body has arrived.
struct DownloadEvent {
  enum class Kind { kStarted, kProgress, kFinished };
  Kind kind = Kind::kStarted;
  std::optional<std::uint64_t> content_length;  // kStarted: the length the server announced.
  std::uint64_t chunk_length = 0;               // kProgress: the bytes in this piece.
};
using DownloadProgress = std::function<void(const DownloadEvent&)>;

// Fetches `url` (answered with status 200) into memory. Fails, saying why: not https, no
// connection, a bad certificate, another status, a stall, or a body over max_bytes.
Result<std::string> fetch(const std::string& url, const TransferOptions& options);

// Streams `url` into the open file `fd` (written from its current offset, not closed), with
// the events above. A failure after kStarted leaves part of the body in the file; the caller
// discards it. kFinished comes only when the transfer is complete (the announced length, or
// the chunked body's end).
Result<void> download(const std::string& url, int fd, const TransferOptions& options,
                      const DownloadProgress& progress);

}  // namespace framora::update

#endif  // FRAMORA_UPDATE_HTTPS_CLIENT_H_
