/*
 * Gives the page's status word: "saving" for kSaving, otherwise "processing".
 */
#include "extract/progress.h"

namespace framora::extract {

const char* status_text(ProgressStatus status) {
  return status == ProgressStatus::kSaving ? "saving" : "processing";
}

}  // namespace framora::extract
