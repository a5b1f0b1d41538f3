// The grant a run gives its surroundings before it writes: the folder its pictures will be
// in, so that a front end which shows pictures (the window's picture scheme) may show these
// and no others. Apart from progress: a run reports progress to anyone, but only a front end
// that guards what it shows needs the folder.
#ifndef FRAMORA_EXTRACT_FOLDER_GRANT_H_
#define FRAMORA_EXTRACT_FOLDER_GRANT_H_

#include <filesystem>

namespace framora::extract {

// Told each run's folder. Implementations are thread-safe (runs go on side by side) and
// return quickly.
class FolderGrant {
 public:
  virtual ~FolderGrant() = default;
  // Called once per run, on the run's thread, after its folders exist and before it reads
  // its first picture: every picture the run writes lies inside `folder` (its final folder)
  // or a subfolder of it, and no event names one of them before this call.
  virtual void allow(const std::filesystem::path& folder) = 0;
};

}  // namespace framora::extract

#endif  // FRAMORA_EXTRACT_FOLDER_GRANT_H_
