// unpack_package ARCHIVE FOLDER: the self-updater's own unpacking of a package, for the
// package test to install the self-contained archive exactly as an update would.
#include <cstdio>

#include "update/package_archive.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: unpack_package ARCHIVE FOLDER\n");
    return 2;
  }
  const framora::Result<void> unpacked = framora::update::unpack_package(argv[1], argv[2]);
  if (!unpacked.ok()) {
    std::fprintf(stderr, "%s\n", unpacked.error().c_str());
    return 1;
  }
  return 0;
}
