/*
 * Compares extension lists found in other text with the table of formats, in both directions, so
 * that neither can gain or lose an extension unnoticed. A test cuts out the relevant passage,
 * picks the extensions from it by the characters that lead them, files them by format or all under
 * one empty key, and hands them to the comparison. Differences are added as non-fatal failures, so
 * one run names them all.
 */
#include "song_extension_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "song_formats.h"

ListedExtensions TableExtensions(bool by_format) {
  ListedExtensions table;
  // With by_format false every extension lands under the single key "", in table order.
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
      // With no list to compare, the one failure stands for the whole format instead of one for
      // each of its extensions.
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
  // The loop above visits only the table's formats, so a format that only the listing has would go
  // unseen without this second pass.
  for (const auto& [format, extensions] : listed) {
    if (table.count(format) == 0) {
      ADD_FAILURE() << where << " lists extensions for " << (format.empty() ? "no" : format)
                    << " format, which the table of formats does not have";
    }
  }
}

std::string TextBetween(const std::string& text, const std::string& where,
                        const std::string& marker, const std::string& end) {
  const size_t begin = text.find(marker);
  if (begin == std::string::npos) {
    ADD_FAILURE() << where << " has no '" << marker << "'";
    return "";
  }
  // The search starts behind the marker, so an end text that also occurs inside the marker doesn't
  // match there. For "a=[x]" with "[" and "]", begin is 2 and stop 4, which leaves one character,
  // "x".
  const size_t stop = text.find(end, begin + marker.size());
  if (stop == std::string::npos) {
    ADD_FAILURE() << where << " has no '" << end << "' after '" << marker << "'";
    return "";
  }
  return text.substr(begin + marker.size(), stop - begin - marker.size());
}

std::vector<std::string> WordsAfter(const std::string& text, const std::string& lead,
                                    const std::string& allowed_before) {
  std::vector<std::string> words;
  for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    if (!allowed_before.empty() && at > 0 &&
        allowed_before.find(text[at - 1]) == std::string::npos) {
      continue;
    }
    size_t end = at + lead.size();
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    // A lead with no letter or digit right after it, such as the dots of an ellipsis, adds no
    // word.
    if (end > at + lead.size())
      words.push_back(text.substr(at + lead.size(), end - at - lead.size()));
  }
  return words;
}

std::vector<std::string> DottedWords(const std::string& text) {
  // The characters allowed before the dot keep out file names and sentence ends: "see a.tmc."
  // gives nothing, while "(.tmc, .mpt)" gives tmc and mpt.
  return WordsAfter(text, ".", " \t\n(,`");
}

std::vector<std::string> GlobWords(const std::string& text) {
  return WordsAfter(text, "*.");
}
