/*
 * Runs one blocking HTTPS GET through a libcurl easy handle, with a Transfer record shared by the
 * body, header and progress callbacks. perform configures the handle, runs it, and turns the
 * callbacks' error, libcurl's code or a non-200 status into one failure message. fetch collects
 * the body in a string. download writes the body to a file descriptor and reports start, progress
 * and finish events.
 */
#include "update/https_client.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <string_view>

#include <curl/curl.h>
#include <unistd.h>

#include "platform/text.h"
#include "update/update_settings.h"

namespace framora::update {
namespace {

// What one transfer keeps between libcurl's callbacks. The sink stores a body piece and
// returns false, with `error` set, to stop the transfer.
struct Transfer {
  // Set by perform to its own handle and read by the callbacks only while curl_easy_perform runs.
  CURL* curl = nullptr;
  // 0 means no limit.
  std::uint64_t max_bytes = 0;
  std::function<bool(std::string_view piece, std::string& error)> sink;
  const DownloadProgress* progress = nullptr;  // May be null.
  // Keeps kStarted to a single emission, whether the first body piece or perform's end triggers
  // it.
  bool started = false;
  // Counts only the bytes the sink has accepted.
  std::uint64_t received = 0;
  std::string error;  // Why a callback stopped the transfer.
  // A stall: nothing at all received (headers or body) for stall_timeout.
  std::chrono::seconds stall_timeout{0};
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();

  // libcurl reports -1 when no length was announced; that case, and a failed query, both give
  // nothing.
  std::optional<std::uint64_t> announced_length() const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(length);
  }

  // Stays 0 when no response code is known yet.
  long status() const {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  // Skips both a null pointer and an empty function.
  void emit(const DownloadEvent& event) const {
    if (progress != nullptr && *progress) (*progress)(event);
  }

  void start() {
    if (started) return;
    started = true;
    emit({DownloadEvent::Kind::kStarted, announced_length(), 0});
  }
};

std::string status_error(long status) {
  return "the server answered HTTP " + std::to_string(status);
}

std::string too_large(std::uint64_t max_bytes) {
  return "the answer is larger than " + std::to_string(max_bytes) + " bytes";
}

// Returning anything other than `length` makes libcurl abort the transfer. The reason is stored in
// transfer.error so that perform reports it rather than libcurl's generic code.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Only the final answer's body arrives here; an error page is not the file.
  if (const long status = transfer.status(); status != 200) {
    transfer.error = status_error(status);
    return 0;
  }
  // The limit is checked before the sink sees the piece, so it never stores more than max_bytes.
  // For example, with a limit of 100 and 90 received, a 20-byte piece gives 110 and fails.
  if (transfer.max_bytes != 0 && transfer.received + length > transfer.max_bytes) {
    transfer.error = too_large(transfer.max_bytes);
    return 0;
  }
  transfer.last_activity = std::chrono::steady_clock::now();
  transfer.start();
  if (!transfer.sink(std::string_view(data, length), transfer.error)) return 0;
  transfer.received += length;
  transfer.emit({DownloadEvent::Kind::kProgress, std::nullopt, length});
  return length;
}

// Header bytes are discarded, but they count as activity, so headers arriving slowly keep the
// stall clock reset.
std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->last_activity = std::chrono::steady_clock::now();
  return size * count;
}

// Called about once a second while nothing arrives, and more often while data does.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  // A nonzero return aborts the transfer. For example, with a 30 s stall timeout and the last byte
  // 31 s ago, the transfer stops.
  if (std::chrono::steady_clock::now() - transfer.last_activity < transfer.stall_timeout) return 0;
  transfer.error =
      "the server sent nothing for " + std::to_string(transfer.stall_timeout.count()) + " s";
  return 1;
}

void initialise_curl_once() {
  static std::once_flag once;
  // libcurl's global init is not thread-safe, so it runs exactly once even when transfers start on
  // several threads.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Runs one GET of `url` into `transfer`. Succeeds only for a complete 200 answer.
Result<void> perform(const std::string& url, const TransferOptions& options, Transfer& transfer) {
  // A URL that https_host rejects fails with its error before libcurl is touched.
  if (auto https = https_host(url); !https) return fail(https.error());
  initialise_curl_once();
  // The handle is cleaned up on every return path.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("cannot start an HTTPS transfer");
  transfer.curl = curl.get();
  // The buffer is zero-filled so that an empty first byte means libcurl wrote no detail; it must
  // outlive curl_easy_perform.
  char detail[CURL_ERROR_SIZE] = {};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // Time-outs without SIGALRM; any thread.
  // https only, also after a redirect; certificate and host name checked (libcurl's
  // defaults, stated so that nobody turns them off by accident).
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) {
    // Only these certificates: neither the system's bundle nor its folder of them.
    curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
    // Clearing the folder leaves the given file as the only source of trusted certificates.
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Framora-updater");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
  // For libcurl a timeout of 0 means no limit, which matches total_timeout's 0.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(options.total_timeout.count()));
  transfer.stall_timeout = options.stall_timeout;
  // The stall clock starts here, so time spent connecting counts toward a stall.
  transfer.last_activity = std::chrono::steady_clock::now();
  // Without this, libcurl never calls on_progress and stalls go undetected.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  if (options.max_bytes != 0) {
    // Lets libcurl refuse early when the announced length is too large; on_body enforces the same
    // limit when no length was announced.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  }
  transfer.max_bytes = options.max_bytes;
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(c);
  const std::string prefix = "cannot download " + url + ": ";
  // A callback's own reason comes first, because its abort surfaces only as a generic libcurl
  // code.
  if (!transfer.error.empty()) return fail(prefix + transfer.error);
  // The first URL was already checked above, so this code comes from a redirect.
  if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    return fail(prefix + "the server redirected to an address that is not https");
  }
  if (code == CURLE_FILESIZE_EXCEEDED) return fail(prefix + too_large(options.max_bytes));
  if (code != CURLE_OK) {
    return fail(prefix + (detail[0] != '\0' ? detail : curl_easy_strerror(code)));
  }
  // An error status with an empty body never reaches on_body, so the status is checked again here.
  if (const long status = transfer.status(); status != 200) {
    return fail(prefix + status_error(status));
  }
  transfer.start();  // An empty body still starts before it finishes.
  return {};
}

}  // namespace

Result<std::string> fetch(const std::string& url, const TransferOptions& options) {
  std::string body;
  Transfer transfer;
  // Appending to a string cannot fail, so this sink always returns true.
  transfer.sink = [&body](std::string_view piece, std::string&) {
    body.append(piece);
    return true;
  };
  if (auto done = perform(url, options, transfer); !done) return fail(done.error());
  return body;
}

Result<void> download(const std::string& url, int fd, const TransferOptions& options,
                      const DownloadProgress& progress) {
  Transfer transfer;
  transfer.progress = &progress;
  // Loops because write may store only part of the piece, and it retries when a signal interrupts
  // it.
  transfer.sink = [fd](std::string_view piece, std::string& error) {
    while (!piece.empty()) {
      const ssize_t written = ::write(fd, piece.data(), piece.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) {
        error = "cannot write the download: " + platform::system_message(errno);
        return false;
      }
      piece.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  };
  // A failure returns at once, with no kFinished event.
  if (auto done = perform(url, options, transfer); !done) return done;
  // Reached only after perform has confirmed a complete 200 answer.
  transfer.emit({DownloadEvent::Kind::kFinished, std::nullopt, 0});
  return {};
}

}  // namespace framora::update
