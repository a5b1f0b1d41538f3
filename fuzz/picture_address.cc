// The picture scheme's check from address to file: the address's path part decoded
// (desktop::picture_path_of), then opened through the PictureRegistry, exactly as the scheme
// does. The registry allows one run folder of a small tree that also holds a folder beside it
// with a longer name, a secret outside, links out and in, a link loop, a folder and a FIFO
// named like pictures. In the input, "{root}" stands for that tree's absolute path.
//
// Promises checked on every input: the decoding is GLib's g_uri_unescape_segment(), which the
// scheme used before; whatever opens is a regular picture file inside the run folder; and no
// descriptor is left open.
#include "desktop/picture_address.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check.h"
#include "desktop/picture_registry.h"

namespace {

namespace fs = std::filesystem;
using framora::desktop::PictureFile;
using framora::fuzz::check;

struct Tree {
  fs::path root;
  fs::path run;  // Resolved; the one allowed folder.
  framora::desktop::PictureRegistry registry;
  int lowest_free_fd = -1;
};

void write(const fs::path& path) { std::ofstream(path, std::ios::binary) << "picture"; }

Tree& tree() {
  static Tree* made = [] {
    auto* t = new Tree;
    std::string pattern = (fs::temp_directory_path() / "framora-picture-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "a temporary folder");
    t->root = fs::canonical(pattern);
    const fs::path run = t->root / "run";
    fs::create_directories(run / "sub");
    fs::create_directories(t->root / "run-other");
    fs::create_directories(t->root / "secret");
    fs::create_directories(run / "folder.jpg");
    write(run / "scene_001.jpg");
    write(run / "scene_002.PNG");
    write(run / "sub" / "scene_003.webp");
    write(run / "notes.txt");
    write(t->root / "run-other" / "scene.jpg");
    write(t->root / "secret" / "secret.jpg");
    fs::create_symlink("../secret/secret.jpg", run / "link-out.jpg");
    fs::create_symlink("scene_001.jpg", run / "link-in.jpg");
    fs::create_symlink("../secret", run / "secret-dir");
    fs::create_symlink("loop.jpg", run / "loop.jpg");
    check(::mkfifo((run / "fifo.jpg").c_str(), 0600) == 0, "a FIFO");
    t->run = fs::canonical(run);
    t->registry.allow_folder(run);
    t->lowest_free_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(t->lowest_free_fd);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(tree().root, ignored);
    });
    return t;
  }();
  return *made;
}

std::string with_root(std::string_view input, const std::string& root) {
  std::string text;
  for (std::size_t at = 0; at < input.size();) {
    if (input.substr(at).starts_with("{root}")) {
      text += root;
      at += 6;
    } else {
      text += input[at++];
    }
  }
  return text;
}

void check_same_as_glib(std::string_view address_path, const std::optional<std::string>& ours) {
  if (!address_path.starts_with('/')) return check(!ours, "only a path part beginning with /");
  const char* start = address_path.data() + 1;
  gchar* glib = g_uri_unescape_segment(start, address_path.data() + address_path.size(), "");
  check((glib != nullptr) == ours.has_value(), "refuses what GLib refuses");
  if (glib != nullptr) check(*ours == glib, "decodes as GLib does");
  g_free(glib);
}

void check_opened(const PictureFile& picture, const Tree& t) {
  if (picture.status != PictureFile::Access::kOk) return check(!picture.fd, "no descriptor");
  struct stat info {};
  check(::fstat(picture.fd.get(), &info) == 0 && S_ISREG(info.st_mode), "a regular file");
  std::error_code error;
  const fs::path opened =
      fs::read_symlink("/proc/self/fd/" + std::to_string(picture.fd.get()), error);
  check(!error, "the opened file has a name");
  const std::string run = t.run.string() + "/";
  check(opened.string().starts_with(run), "inside the run folder");
  const std::string extension = opened.extension().string();
  check(extension == ".jpg" || extension == ".PNG" || extension == ".webp", "a picture");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Tree& t = tree();
  const std::string address_path = with_root(framora::fuzz::text_of(data, size), t.root);
  const std::optional<std::string> path = framora::desktop::picture_path_of(address_path);
  check_same_as_glib(address_path, path);
  if (path) check_opened(t.registry.open(*path), t);

  const int next_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  check(next_fd == t.lowest_free_fd, "no descriptor left open");
  ::close(next_fd);
  return 0;
}
