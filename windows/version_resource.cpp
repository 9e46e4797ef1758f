/*
 * Reads the version resource of a DLL file into memory and compares it with fixed values: first
 * the binary version block, then the translation, then four strings. A resource that is absent or
 * cannot be read ends the check early, while a later mismatch is reported and the remaining parts
 * are still examined. The file is read by path, so the DLL need not be loaded for this.
 */
#include "version_resource.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "check.h"

namespace {

// MAKELONG takes the low word first, so 90 is the minor number and 0 the major one.
constexpr DWORD kVersionHigh = MAKELONG(90, 0);  // 0.90
constexpr DWORD kVersionLow = MAKELONG(2, 1);    // .1.2

struct StringEntry {
  const char* name;
  const char* value;
};

constexpr StringEntry kStrings[] = {
    {"FileDescription", "Kelmar plug-in for winamp"},
    {"InternalName", "in_kelmar.dll"},
    {"OriginalFilename", "in_kelmar.dll"},
    {"ProductName", "in_kelmar"},
};

}  // namespace

void CheckVersionResource(const char* dll_path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(dll_path, &ignored);
  if (!Check(size > 0, "the DLL has a version resource (error %lu)", GetLastError())) return;
  std::vector<char> data(size);
  if (!Check(GetFileVersionInfoA(dll_path, 0, size, data.data()) != 0,
             "GetFileVersionInfoA reads it"))
    return;

  // VerQueryValueA sets this to an address inside data, so it must not be freed and is valid only
  // as long as data is.
  void* value = nullptr;
  UINT length = 0;
  if (Check(VerQueryValueA(data.data(), "\\", &value, &length) != 0 &&
                length >= sizeof(VS_FIXEDFILEINFO),
            "the version resource has a fixed part")) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    Check(fixed->dwSignature == 0xFEEF04BD, "fixed version signature");
    Check(fixed->dwFileVersionMS == kVersionHigh && fixed->dwFileVersionLS == kVersionLow,
          "file version 0.90.1.2 (got %u.%u.%u.%u)", HIWORD(fixed->dwFileVersionMS),
          LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
          LOWORD(fixed->dwFileVersionLS));
    Check(fixed->dwProductVersionMS == kVersionHigh && fixed->dwProductVersionLS == kVersionLow,
          "product version 0.90.1.2");
    Check(fixed->dwFileType == VFT_DLL, "file type DLL");
  }

  // A translation takes 4 bytes, two words for language and code page, so a second one would make
  // the length 8.
  if (Check(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) != 0 &&
                length == 4,
            "the version resource names one translation")) {
    const auto* translation = static_cast<const WORD*>(value);
    Check(translation[0] == 0x0409 && translation[1] == 1252,
          "translation U.S. English, code page 1252 (got %04x, %u)", translation[0],
          translation[1]);
  }

  for (const StringEntry& entry : kStrings) {
    // The block name is the translation in hexadecimal: 0409 for the language and 04E4 for code
    // page 1252.
    const std::string key = std::string("\\StringFileInfo\\040904E4\\") + entry.name;
    char* text = nullptr;
    length = 0;
    const bool found =
        VerQueryValueA(data.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) != 0 &&
        text != nullptr;
    // A string that was not found fails before strcmp could be given a null pointer.
    Check(found && std::strcmp(text, entry.value) == 0, "%s is \"%s\" (got \"%s\")", entry.name,
          entry.value, found ? text : "(none)");
  }
}
