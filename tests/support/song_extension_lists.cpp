#include "song_extension_lists.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "song_formats.h"

ListedExtensions TableExtensions(bool by_format) {
  ListedExtensions table;
  ForEachExtension([&](const SongFormat& format, const SongExtension& extension) {
    table[by_format ? format.name : ""].push_back(extension.name);
  });
  return table;
}

void ExpectListsTheTable(const std::string& where, const ListedExtensions& listed, bool by_format) {
  const ListedExtensions table = TableExtensions(by_format);
  for (const auto& [format, extensions] : table) {
    const std::string which = format.empty() ? "" : " for " + format;
    const auto found = listed.find(format);
    if (found == listed.end()) {
      ADD_FAILURE() << where << " lists no extensions" << which;
      continue;
    }
    for (const std::string& extension : extensions) {
      const auto count = std::count(found->second.begin(), found->second.end(), extension);
      if (count == 0) ADD_FAILURE() << where << " lacks the extension " << extension << which;
      if (count > 1) ADD_FAILURE() << where << " lists the extension " << extension << " twice";
    }
    for (const std::string& extension : found->second) {
      if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) {
        ADD_FAILURE() << where << " lists the extension " << extension << which
                      << ", which the table of formats does not";
      }
    }
  }
  for (const auto& [format, extensions] : listed) {
    if (table.count(format) == 0) {
      ADD_FAILURE() << where << " lists extensions for " << (format.empty() ? "no" : format)
                    << " format, which the table of formats does not have";
    }
  }
}
