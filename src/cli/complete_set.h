// The mark that a video's picture folder holds the complete set of an earlier run, which
// `framora-cli extract --skip-done` looks for.
//
// The mark is one small JSON file, kCompleteSetFileName, inside the folder. The command line
// writes it after a run that ended by itself (not cancelled) once every picture of the run
// is on disk, and writes it last and atomically (a temporary file renamed into place), so a
// folder is never marked before its pictures exist and a half-written mark never counts.
// It records what decides the pictures (the video's size in bytes, the sensitivity, the
// minimum scene length, the scale and the format) and the run's result, with each scene's
// frame number; a mark without them (from an older version) does not count. The pictures and
// their names are the same with or without it; the window's runs neither write nor read it.
#ifndef FRAMORA_CLI_COMPLETE_SET_H_
#define FRAMORA_CLI_COMPLETE_SET_H_

#include <filesystem>
#include <optional>
#include <string_view>

#include "extract/extraction_job.h"
#include "platform/result.h"

namespace framora::cli {

inline constexpr std::string_view kCompleteSetFileName = ".framora-complete.json";

// Marks the folder of `result` complete for `request`, replacing an earlier mark. Fails,
// writing nothing, when a picture the result names is not a file on disk, the video's size
// cannot be read, or the mark cannot be written.
Result<void> mark_complete(const extract::ExtractionRequest& request,
                           const extract::ExtractionResult& result);

// The earlier run's result when `final_dir` is marked complete for a video of the same size
// with the same settings as `request` and every picture it names is still there (their paths
// rebuilt inside `final_dir`). Nothing otherwise: no mark, a mark that cannot be read,
// another video size or setting, a picture gone.
std::optional<extract::ExtractionResult> find_complete_set(
    const std::filesystem::path& final_dir, const extract::ExtractionRequest& request);

}  // namespace framora::cli

#endif  // FRAMORA_CLI_COMPLETE_SET_H_
