// A disk of a few KiB to fill: a tmpfs mounted in a mount namespace of the test process's own,
// so that no other process sees it and it goes with the process, whatever becomes of the test.
// The kelmar processes the test starts share the namespace. It needs the right to mount (root
// here); without it mounted() is false and why_not() says what failed, for the skip message.
#pragma once
#include <string>
#include <vector>

#include "kelmar_run.h"

class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size);  // as tmpfs takes it: "64k"
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::string& path() const { return folder_.path(); }
  std::string operator/(const std::string& name) const { return folder_ / name; }
  std::vector<std::string> Files() const { return folder_.Files(); }

 private:
  TempDir folder_;
  bool mounted_ = false;
  std::string why_not_;
};
