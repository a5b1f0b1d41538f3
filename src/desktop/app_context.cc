/*
 * Builds the desktop program's context from its fixed configuration, embedded page and permission
 * grant, and can build it on a new thread with an 8 MiB stack. That thread writes into a
 * ContextSlot that the caller reads only after joining, so no lock is needed. If the thread cannot
 * be made or building fails, the process ends with status 101.
 */
#include "desktop/app_context.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>

#include <pthread.h>

#include "desktop/page_script.h"
#include "platform/text.h"
#include "platform/version.h"

namespace framora::desktop {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr int kPanicStatus = 101;

// What the context thread hands back: the context, or the text of its failure.
struct ContextSlot {
  std::optional<AppContext> context;
  std::string failure;
};

// Catches everything, so no exception leaves the thread's entry function; one that did would end
// the process without the failure message.
void* build_on_thread(void* slot_pointer) {
  auto* slot = static_cast<ContextSlot*>(slot_pointer);
  try {
    Result<AppContext> built = build_app_context();
    if (built) {
      slot->context.emplace(std::move(built).value());
    } else {
      slot->failure = built.error();
    }
  } catch (const std::exception& error) {
    slot->failure = error.what();
  } catch (...) {
    slot->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

std::string AppConfig::page_origin() const { return page_scheme + "://" + page_host + "/"; }

std::string AppConfig::start_url() const {
  if (dev_page_url) return *dev_page_url;
  return page_origin() + window.page;
}

bool AppConfig::is_page_address(std::string_view uri) const {
  // This is a prefix match: any address under the development server or the embedded origin
  // counts.
  if (dev_page_url && uri.starts_with(*dev_page_url)) return true;
  return uri.starts_with(page_origin());
}

AppConfig program_config() {
  AppConfig config;
  config.version = kVersion;
#ifdef FRAMORA_DEV_PAGE_URL
  config.dev_page_url = FRAMORA_DEV_PAGE_URL;
#endif
  // The picture scheme is added to img-src so pictures it serves can load; every source not listed
  // falls back to 'none'.
  config.content_security_policy =
      std::string("default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' ") +
      kPictureScheme + ":; font-src 'self'; base-uri 'none'; form-action 'none'";
  return config;
}

Result<AppContext> build_app_context() {
  Result<PageAssets> page = PageAssets::embedded();
  if (!page) return fail(page.error());
  return AppContext{program_config(), std::move(page).value(), PermissionSet::program_grant()};
}

AppContext build_app_context_on_large_stack() {
  ContextSlot slot;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int status = pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  // The thread is created only if the stack size was accepted; either failure leaves a nonzero
  // status for the branch below.
  if (status == 0) status = pthread_create(&thread, &attributes, build_on_thread, &slot);
  pthread_attr_destroy(&attributes);
  if (status != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                 platform::system_message(status).c_str());
    std::exit(kPanicStatus);
  }
  // Joining orders the thread's writes to slot before the reads below.
  pthread_join(thread, nullptr);
  if (!slot.context) {
    std::fprintf(stderr, "the generated context panicked during creation: %s\n",
                 slot.failure.c_str());
    std::fflush(stderr);
    // std::_Exit skips atexit handlers and stream flushing, so stderr is flushed by hand first.
    std::_Exit(kPanicStatus);
  }
  return std::move(*slot.context);
}

}  // namespace framora::desktop
