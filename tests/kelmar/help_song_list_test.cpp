// The help of `kelmar info` names the song files it reads by the table's extensions.
#include <gtest/gtest.h>

#include "kelmar_run.h"
#include "song_extension_lists.h"

namespace {

TEST(KelmarHelp, InfoNamesExactlyTheTablesExtensions) {
  const HostRun run = RunKelmar({"info", "--help"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string where = "kelmar info --help";
  ExpectListsTheTable(where, {{"", DottedWords(TextBetween(run.out, where, "Songs (", ")"))}},
                      false);
}

}  // namespace
