// The name under which a render writes a file until it is complete, in the final file's folder:
//   .ember_lane.tmc.wav.3f2a9c0d11e4b7a8-12345.part
// a dot, as much of the final name as fits, a key made of the final name and the machine, and
// the writer's process id. Any final name that fits the folder has a temporary name that fits
// too, and a later render of the same output tells its leftovers (a crash, a signal that cannot
// be caught) by the key and removes those whose process is gone; the leftovers of other
// outputs, or of renders on other machines sharing the folder, have other keys.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

// The key of final_name as written from the machine named host.
uint64_t PartialNameKey(const std::string& host, const std::string& final_name);
// The temporary name of final_name for the process pid: at most name_max bytes, its share of
// the final name cut where no UTF-8 character is split.
std::string PartialFileName(const std::string& final_name, uint64_t key, pid_t pid,
                            size_t name_max);
// The writer's process id, when name is a temporary name made with key; nothing otherwise.
std::optional<pid_t> PartialFileWriter(const std::string& name, uint64_t key);
