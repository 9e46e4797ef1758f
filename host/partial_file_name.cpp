#include "partial_file_name.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

constexpr char kSuffix[] = ".part";
constexpr size_t kSuffixLength = sizeof kSuffix - 1;
constexpr size_t kKeyDigits = 16;

std::string KeyText(uint64_t key) {
  char text[kKeyDigits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
  return text;
}

}  // namespace

// 64-bit FNV-1a: the key only tells outputs apart, it guards nothing.
uint64_t PartialNameKey(const std::string& host, const std::string& final_name) {
  uint64_t hash = 0xcbf29ce484222325u;
  auto add = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 0x100000001b3u;
  };
  for (const char c : host) add(static_cast<unsigned char>(c));
  add(0);  // so that host "ab", name "c" differs from host "a", name "bc"
  for (const char c : final_name) add(static_cast<unsigned char>(c));
  return hash;
}

std::string PartialFileName(const std::string& final_name, uint64_t key, pid_t pid,
                            size_t name_max) {
  const std::string tail = KeyText(key) + "-" + std::to_string(pid) + kSuffix;
  // The dot in front, and the one between the final name's share and the key.
  const size_t fixed = 2 + tail.size();
  size_t share = name_max > fixed ? std::min(final_name.size(), name_max - fixed) : 0;
  while (share > 0 && share < final_name.size() &&
         (static_cast<unsigned char>(final_name[share]) & 0xc0) == 0x80) {
    --share;  // not inside a UTF-8 character
  }
  std::string name(1, '.');
  if (share > 0) {
    name.append(final_name, 0, share);
    name += '.';
  }
  name += tail;
  return name;
}

std::optional<pid_t> PartialFileWriter(const std::string& name, uint64_t key) {
  if (name.size() < 1 + kKeyDigits + 2 + kSuffixLength || name.front() != '.' ||
      name.compare(name.size() - kSuffixLength, kSuffixLength, kSuffix) != 0) {
    return {};
  }
  const std::string stem = name.substr(0, name.size() - kSuffixLength);
  const size_t dot = stem.rfind('.');  // the first character at the least
  const std::string token = stem.substr(dot + 1);
  const size_t dash = token.find('-');
  if (dash != kKeyDigits || token.compare(0, kKeyDigits, KeyText(key)) != 0) return {};
  const std::string digits = token.substr(kKeyDigits + 1);
  if (digits.empty() || digits.size() > 10 || digits.front() == '0') return {};
  long long pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return {};
    pid = pid * 10 + (c - '0');
  }
  if (pid > INT_MAX) return {};
  return static_cast<pid_t>(pid);
}
