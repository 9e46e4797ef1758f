// The record as the host reads it, the library's exports, and the About and configuration
// message boxes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "test_host.h"

namespace {

TEST(PluginRecord, HoldsTheVersionDescriptionAndExtensionList) {
  In_Module* module = FreshModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->version, 0x100);
  EXPECT_STREQ(module->description, "tobrik_lum Kelmar input plug-in");
  EXPECT_EQ(module->is_seekable, 1);
  EXPECT_EQ(module->UsesOutputPlug, 1);
  std::vector<std::string> extensions;
  // The list is a run of zero-terminated strings closed by an empty one. Each step skips a string
  // and its zero: from "tmc" at 0 to its description at 4.
  for (const char* p = module->FileExtensions; *p != '\0'; p += std::strlen(p) + 1) {
    extensions.push_back(p);
  }
  // Extensions and descriptions alternate, so the order and the repeated description both matter.
  EXPECT_EQ(extensions, (std::vector<std::string>{"tmc", "theta music composer file", "tm8",
                                                  "theta music composer file", "mpt",
                                                  "music protracker file"}));
  // The operations have different signatures; casting them to void* lets one loop check them all.
  for (auto operation :
       {reinterpret_cast<void*>(module->Config), reinterpret_cast<void*>(module->About),
        reinterpret_cast<void*>(module->Init), reinterpret_cast<void*>(module->Quit),
        reinterpret_cast<void*>(module->GetFileInfo), reinterpret_cast<void*>(module->InfoBox),
        reinterpret_cast<void*>(module->IsOurFile), reinterpret_cast<void*>(module->Play),
        reinterpret_cast<void*>(module->Pause), reinterpret_cast<void*>(module->UnPause),
        reinterpret_cast<void*>(module->IsPaused), reinterpret_cast<void*>(module->Stop),
        reinterpret_cast<void*>(module->GetLength), reinterpret_cast<void*>(module->GetOutputTime),
        reinterpret_cast<void*>(module->SetOutputTime), reinterpret_cast<void*>(module->SetVolume),
        reinterpret_cast<void*>(module->SetPan), reinterpret_cast<void*>(module->EQSet)}) {
    EXPECT_NE(operation, nullptr);
  }
  // Quit and EQSet do nothing.
  char bands[10] = {};
  module->EQSet(1, bands, 0);
  module->Quit();
  EXPECT_TRUE(Events().empty());
}

// Lists the dynamic symbols the built library defines, then confirms through dlsym that internal
// names cannot be looked up. A new exported function makes this test fail.
TEST(PluginRecord, TheLibraryExportsOnlyTheRecordGetter) {
  ASSERT_NE(FreshModule(), nullptr);
  FILE* nm = popen("nm -D --defined-only '" KELMAR_PLUGIN_PATH "'", "r");
  ASSERT_NE(nm, nullptr);
  std::vector<std::string> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::string text(line);
    // The name is what follows the last space, without the newline. In "0000 T abc" the last space
    // is at 6 and the last character at 9, giving a length of 3.
    symbols.push_back(
        text.substr(text.rfind(' ') + 1, text.find_last_not_of("\n") - text.rfind(' ')));
  }
  // A failing nm must not pass for a library with few symbols, so its exit status is checked
  // before the list.
  ASSERT_EQ(pclose(nm), 0);
  EXPECT_EQ(symbols, std::vector<std::string>{"winampGetInModule2"});
  for (const char* hidden : {"tmc_LoadFile", "mpt_LoadFile", "get_576_samples", "mod"}) {
    EXPECT_EQ(dlsym(ModuleLibrary(), hidden), nullptr) << hidden;
  }
}

// Values arrive unchanged and in call order, including a negative pan. The exact count shows that
// neither call causes a second one.
TEST(PluginRecord, VolumeAndPanReachTheOutputModule) {
  In_Module* module = FreshModule();
  module->SetVolume(200);
  module->SetPan(-50);
  const std::vector<Event> events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].call, Call::kSetVolume);
  EXPECT_EQ(events[0].a, 200);
  EXPECT_EQ(events[1].call, Call::kSetPan);
  EXPECT_EQ(events[1].a, -50);
}

TEST(PluginMessages, AboutShowsTheVersionsFormattedWithTwoDecimals) {
  In_Module* module = FreshModule();
  // A copy has its own address, so the check on the box's window proves that the parent passed in
  // is used and not TestWindow itself.
  KelmarWindow parent = TestWindow;
  module->About(&parent);
  const std::vector<Event> boxes = EventsOf(Call::kMessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "About Kelmar plug-in");
  EXPECT_EQ(boxes[0].window, &parent);
  // Compared as a whole, including the space before the final newline, so any change of a version
  // number or of the wording must be repeated here.
  EXPECT_EQ(
      boxes[0].text,
      "Kelmar WinAmp input plug-in ver 0.90\nPlays POKEY chip music of the 8-bit computers\n\n"
      "Pokey emulation ver 0.95\ntmc v1 format unit ver 0.90\nmpt v2.4 format unit ver 0.80\n\n"
      "currently suported extensions: tmc tm8 mpt \n");
}

TEST(PluginMessages, ConfigSaysThereIsNoConfigurationWindow) {
  In_Module* module = FreshModule();
  // Again a copy, to tell the passed parent from the host's main window.
  KelmarWindow parent = TestWindow;
  module->Config(&parent);
  const std::vector<Event> boxes = EventsOf(Call::kMessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Kelmar plug-in Configuration");
  EXPECT_EQ(boxes[0].text, "No configuration window yet\ntry sometime later");
  EXPECT_EQ(boxes[0].window, &parent);
}

TEST(PluginMessages, WithoutAWindowMessageBoxesGoToStandardError) {
  In_Module* module = FreshModule();
  // Capture has to start before Config is called, or the text would go to the real standard error.
  // The line is the caption, a colon and the text, and no message box event is recorded.
  testing::internal::CaptureStderr();
  module->Config(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Kelmar plug-in Configuration: No configuration window yet\ntry sometime later\n");
  EXPECT_TRUE(Events().empty());
}

}  // namespace
