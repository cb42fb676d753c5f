// A small file system of its own for a program run by a test, seen only by
// that program: the child leaves the machine's mount namespace and mounts
// a tmpfs over a folder of the test. Nothing of it outlives the child.
// Needs root (CAP_SYS_ADMIN); tests skip when the child could not do it.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <functional>
#include <string>

namespace keeper::cli::testing {

// For RunProgram's in_child: `folder` becomes a tmpfs of `size` ("64k"),
// read-only when `read_only`. The texts are made here: the child must not
// allocate.
inline std::function<bool()> PrivateTmpfs(std::string folder, const std::string& size,
                                          bool read_only = false) {
  return [folder = std::move(folder), options = "size=" + size + ",mode=0777", read_only] {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    unsigned long flags = read_only ? MS_RDONLY : 0;
    return ::mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) == 0;
  };
}

}  // namespace keeper::cli::testing
