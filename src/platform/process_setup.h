// Settings every program of ours makes once, first thing in main().
#ifndef FRAMORA_PLATFORM_PROCESS_SETUP_H_
#define FRAMORA_PLATFORM_PROCESS_SETUP_H_

namespace framora::platform {

// A write past the process's file-size limit (RLIMIT_FSIZE, `ulimit -f`) fails with "File too
// large", which the picture writers report like a full disk, instead of ending the program
// with SIGXFSZ and a half-written temporary file. Children get the default back (subprocess.h).
void set_up_process();

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_PROCESS_SETUP_H_
