/*
 * Mounts a tmpfs over the TempDir's folder in three steps, each relying on the one before. The
 * first to fail records its reason and leaves mounted_ false.
 */
#include "small_disk.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

SmallDisk::SmallDisk(const std::string& size) {
  if (unshare(CLONE_NEWNS) != 0) {
    why_not_ = std::string("cannot make a mount namespace: ") + std::strerror(errno);
    return;
  }
  // Mounts made from here on stay in this namespace, whatever the system shares.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why_not_ = std::string("cannot make the mounts private: ") + std::strerror(errno);
    return;
  }
  const std::string options = "size=" + size + ",mode=0700";
  if (mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // This runs before folder_ is destroyed, so TempDir then removes the bare folder. MNT_DETACH
  // detaches the disk even while files on it are open.
  if (mounted_) umount2(folder_.path().c_str(), MNT_DETACH);
}
