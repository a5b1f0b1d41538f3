#include "extract/extraction_job.h"

#include "media/ffmpeg_locator.h"
#include "platform/paths.h"

namespace framora::extract {

CancelFlag& process_cancel_flag() {
  static CancelFlag flag;
  return flag;
}

JobEnvironment JobEnvironment::of_this_process(ProgressSink* progress) {
  JobEnvironment env;
  env.progress = progress;
  env.cancel = &process_cancel_flag();
  env.executable_dir = platform::executable_dir();
  env.resource_dir = platform::resource_dir();
  return env;
}

// The pipeline is not built yet: a run answers a plain error, never a made-up result.
Result<ExtractionResult> run_extraction(const ExtractionRequest& /*request*/,
                                        JobEnvironment& /*env*/) {
  return fail("extraction is not available in this build yet");
}

}  // namespace framora::extract
