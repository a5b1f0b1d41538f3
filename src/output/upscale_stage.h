// Enlarging a run's pictures 2x to 4x: the external GPU upscaler, with a Lanczos3 CPU fallback.
#ifndef FRAMORA_OUTPUT_UPSCALE_STAGE_H_
#define FRAMORA_OUTPUT_UPSCALE_STAGE_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "output/image_format.h"
#include "output/output_folders.h"
#include "platform/paths.h"
#include "platform/result.h"
#include "platform/stop_request.h"

namespace framora::output {

// Where the upscaler's executable is looked for: `dirs.executable_dir` /
// "realesrgan-ncnn-vulkan". Nothing when that folder is unknown. Does not look at the disk.
std::optional<std::filesystem::path> upscaler_path(const platform::ProgramDirs& dirs);

// Where the upscaler is told to find its models: `dirs.resource_dir` / "bin" / "models".
// Nothing when the resource folder is unknown. Does not look at the disk.
std::optional<std::filesystem::path> upscaler_models_dir(const platform::ProgramDirs& dirs);

// Enlarges every picture of folders.raw_dir by `scale_factor` into folders.final_dir, then
// removes raw_dir. Sends no event; failures are logged.
// The upscaler (upscaler_path, with its models in upscaler_models_dir) runs once over the
// whole folder. When it cannot
// start or does not exit 0, every picture is enlarged on the CPU (Lanczos3, one picture at a
// time); when it exits 0 but left some pictures out, those are. A picture that nothing could
// enlarge is moved into final_dir at its own size with a warning, so no picture is lost;
// raw_dir is removed only when every picture in it was listed and has its counterpart in
// final_dir (a listing that fails, even part-way, keeps it).
//
// `cancelled` is asked while the upscaler runs and before each picture the CPU enlarges. When
// it answers true the upscaler is ended with its process group, nothing more is enlarged, a
// picture the upscaler left unfinished in final_dir is removed, and raw_dir stays with every
// picture at its own size, as after a cancel earlier in the run.
//
// Fails, with the system's message, only when a picture could not be written for want of
// room; every picture is still kept, at its own size where nothing could enlarge it.
// REQUIRES: folders.raw_dir is present and scale_factor > 1. Blocks the calling thread.
Result<void> run_upscale_stage(const OutputFolders& folders, std::uint32_t scale_factor,
                               ImageKind image_format, const platform::ProgramDirs& dirs,
                               const platform::StopRequest& cancelled = {});

}  // namespace framora::output

#endif  // FRAMORA_OUTPUT_UPSCALE_STAGE_H_
