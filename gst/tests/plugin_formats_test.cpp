// The plug-in's type finders and kelmardec's sink caps, loaded from libgstkelmar.so, against the
// table of formats: for each format "audio/x-NAME" and "kelmar-NAME-by-name" register exactly
// its extensions, and kelmardec takes audio/x-NAME; the plug-in registers no other finder.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <string>

#include "song_extension_lists.h"
#include "song_formats.h"

namespace {

// GStreamer with the plug-in alone: no system plug-ins, a registry of this process's own.
class PluginFormats : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time from sharing one registry
    // file.
    registry_ = testing::TempDir() + "/plugin_formats_registry." + std::to_string(getpid());
    // The environment has to be complete before gst_init, which reads these variables while it
    // sets up the registry.
    setenv("GST_PLUGIN_SYSTEM_PATH_1_0", "", 1);
    setenv("GST_PLUGIN_PATH_1_0", "", 1);
    setenv("GST_REGISTRY_1_0", registry_.c_str(), 1);
    // Any plug-in scan then runs inside this process instead of in a helper child.
    setenv("GST_REGISTRY_FORK", "no", 1);
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    plugin_ = gst_plugin_load_file(KELMAR_GST_PLUGIN_PATH, &error);
    // ADD_FAILURE records the failure without ending the run, so plugin_ stays null and each test
    // asserts on it before it looks anything up.
    if (plugin_ == nullptr) {
      ADD_FAILURE() << "cannot load " << KELMAR_GST_PLUGIN_PATH << ": " << error->message;
      g_error_free(error);
    }
  }
  static void TearDownTestSuite() {
    if (plugin_ != nullptr) gst_object_unref(plugin_);
    unlink(registry_.c_str());
  }

  static std::string registry_;
  static GstPlugin* plugin_;
};

std::string PluginFormats::registry_;
GstPlugin* PluginFormats::plugin_ = nullptr;

// The extensions a type finder registers, or none when the plug-in registers no such finder.
std::vector<std::string> FinderExtensions(const std::string& name) {
  std::vector<std::string> extensions;
  GstPluginFeature* feature =
      gst_registry_find_feature(gst_registry_get(), name.c_str(), GST_TYPE_TYPE_FIND_FACTORY);
  // A missing finder and one registered without extensions both come back as an empty list.
  if (feature == nullptr) return extensions;
  const gchar* const* listed = gst_type_find_factory_get_extensions(GST_TYPE_FIND_FACTORY(feature));
  // The null-terminated array belongs to the factory, so its strings are copied before the feature
  // is released.
  for (; listed != nullptr && *listed != nullptr; ++listed) extensions.emplace_back(*listed);
  gst_object_unref(feature);
  return extensions;
}

TEST_F(PluginFormats, TypeFindersRegisterExactlyEachFormatsExtensions) {
  ASSERT_NE(plugin_, nullptr);
  for (const char* finder : {"audio/x-", "kelmar-"}) {
    ListedExtensions listed;
    for (size_t f = 0; f < SongFormatCount(); ++f) {
      const std::string format = SongFormats()[f].name;
      // For "tmc" the first pass looks up "audio/x-tmc" and the second "kelmar-tmc-by-name".
      listed[format] = FinderExtensions(
          finder == std::string("audio/x-") ? finder + format : finder + format + "-by-name");
    }
    ExpectListsTheTable(std::string("the plug-in's type finders ") + finder + "...", listed, true);
  }
  // Lookups by name cannot notice a surplus finder, so the plug-in's own finders are counted too:
  // two formats must give four names. A format without an entry in kHeaderChecks gets only its
  // by-name finder, and the count falls short.
  std::set<std::string> finders;
  GList* features = gst_registry_get_feature_list_by_plugin(gst_registry_get(), "kelmar");
  for (GList* item = features; item != nullptr; item = item->next) {
    if (GST_IS_TYPE_FIND_FACTORY(item->data)) {
      finders.insert(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(item->data)));
    }
  }
  gst_plugin_feature_list_free(features);
  EXPECT_EQ(finders.size(), 2 * SongFormatCount()) << "type finders beyond two per format";
}

TEST_F(PluginFormats, DecoderTakesEveryFormatsCaps) {
  ASSERT_NE(plugin_, nullptr);
  GstElementFactory* factory = gst_element_factory_find("kelmardec");
  ASSERT_NE(factory, nullptr);
  std::set<std::string> taken;
  // The template list stays the factory's and is not freed here, so the factory is released only
  // after the loop.
  for (const GList* item = gst_element_factory_get_static_pad_templates(factory); item != nullptr;
       item = item->next) {
    auto* pad = static_cast<GstStaticPadTemplate*>(item->data);
    if (pad->direction != GST_PAD_SINK) continue;
    // This call hands over a reference to the caps, which each round gives back.
    GstCaps* caps = gst_static_pad_template_get_caps(pad);
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
      taken.insert(gst_structure_get_name(gst_caps_get_structure(caps, i)));
    }
    gst_caps_unref(caps);
  }
  gst_object_unref(factory);
  std::set<std::string> formats;
  for (size_t f = 0; f < SongFormatCount(); ++f) {
    formats.insert(std::string("audio/x-") + SongFormats()[f].name);
  }
  // Comparing whole sets fails both for a format the decoder does not take and for a sink type
  // that no format has.
  EXPECT_EQ(taken, formats) << "kelmardec's sink caps";
}

}  // namespace
