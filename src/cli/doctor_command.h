// `framora-cli doctor`: what this installation of the program finds, and where.
#ifndef FRAMORA_CLI_DOCTOR_COMMAND_H_
#define FRAMORA_CLI_DOCTOR_COMMAND_H_

#include <CLI/CLI.hpp>

namespace framora::cli {

// Prints one "name: value" line each for the version, the running program, the resource
// folder, FFmpeg (path and version), the FFmpeg libraries the in-process decoder runs with
// (each one's version), the upscaler (its path, or "not found: the CPU fallback
// will be used"), the upscaler's models folder, the Vulkan devices with their types (or why
// there are none: "no loader (...)" when libvulkan cannot be opened), and the way 2x-4x
// runs will enlarge: "GPU: NAME", "no GPU: the CPU fallback will be used", "no upscaler: ..."
// or, under FRAMORA_UPSCALER, what it forces. Exit status 0, or 1 when FFmpeg is not
// found, since no run can start without it.
void add_doctor_command(CLI::App& app, int* exit_status);

}  // namespace framora::cli

#endif  // FRAMORA_CLI_DOCTOR_COMMAND_H_
