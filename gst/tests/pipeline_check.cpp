// pipeline_check: drives kelmardec through real GStreamer pipelines in this one process, for
// what gst-launch-1.0 cannot do.
//   seek SONG OUT.pcm SECONDS...     pause, check the duration, seek (flushing) to each
//                                    SECONDS in turn while paused, then play from the last to
//                                    the end; OUT gets the raw S16LE PCM after the last seek
//   parallel SONG OUT.pcm [SONG OUT.pcm]...
//                                    one pipeline per song, all playing at once
//   hostile FILE...                  each file: an error on the bus, the end, or a play that
//                                    is still going after a while and stops cleanly
//   fails FILE...                    each file: an error on the bus, told with its kind
//   straight CAPS FILE...            as fails, each file straight into kelmardec with CAPS
//                                    ("none": no caps at all)
//   play SONG OUT.pcm [OPTION]...    pause, optionally seek once (flushing, accurate), play to
//                                    the end; OUT gets the PCM, standard output the decoder's
//                                    answers (see PlayOptions)
//   convert SONG FROM:VALUE:TO...    pause, then one CONVERT query to the decoder per argument
//                                    (formats: time, samples, bytes), each answer a line
//   max-song-bytes                   the most bytes a song file and its junk may have
// Exit status 0 when every check holds; each failure is told on standard error.
#include <gst/gst.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kelmar.h"

namespace {

constexpr GstClockTime kBusTimeout = 60 * GST_SECOND;
constexpr GstClockTime kHostilePlayTime = 3 * GST_SECOND;

std::string Quoted(const std::string& path) {
  gchar* quoted = g_strescape(path.c_str(), nullptr);
  std::string result = std::string("\"") + quoted + "\"";
  g_free(quoted);
  return result;
}

GstElement* Launch(const std::string& description) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error != nullptr) {
    std::fprintf(stderr, "cannot build '%s': %s\n", description.c_str(), error->message);
    g_error_free(error);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    return nullptr;
  }
  return pipeline;
}

// `route` "decodebin", or the caps to put the song straight into kelmardec with ("none": no
// caps at all).
GstElement* PcmPipeline(const std::string& song, const std::string& out,
                        const std::string& route = "decodebin") {
  std::string decoder = " ! decodebin";
  if (route == "none") {
    decoder = " ! kelmardec";
  } else if (route != "decodebin") {
    decoder = " ! capsfilter caps=" + Quoted(route) + " ! kelmardec";
  }
  return Launch("filesrc location=" + Quoted(song) + decoder +
                " ! audioconvert ! audio/x-raw,format=S16LE ! filesink location=" + Quoted(out));
}

// Plays the file as fast as it decodes, its sound thrown away.
GstElement* DiscardPipeline(const std::string& file) {
  return Launch("filesrc location=" + Quoted(file) +
                " ! decodebin ! audioconvert ! fakesink sync=false");
}

// Each file straight into the decoder, under `caps` or, for "none", without a caps event.
GstElement* StraightPipeline(const std::string& caps, const std::string& file) {
  const std::string filter = caps == "none" ? "" : " ! capsfilter caps=" + Quoted(caps);
  return Launch("filesrc location=" + Quoted(file) + filter + " ! kelmardec ! fakesink sync=false");
}

// Waits for one of `types` (or an error); returns the message (unref it), null on timeout.
GstMessage* WaitFor(GstElement* pipeline, GstMessageType types, GstClockTime timeout) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, timeout, static_cast<GstMessageType>(types | GST_MESSAGE_ERROR));
  gst_object_unref(bus);
  return message;
}

std::string ErrorText(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::string text = error->message;
  if (debug != nullptr) text += std::string(" (") + debug + ")";
  g_error_free(error);
  g_free(debug);
  return text;
}

// A stream error's kind by its short name ("wrong-type", "failed", "decode"...), any other
// error's by its domain and code.
std::string ErrorKind(GstMessage* message) {
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  const GEnumValue* stream_kind = nullptr;
  auto* stream_kinds = static_cast<GEnumClass*>(g_type_class_ref(GST_TYPE_STREAM_ERROR));
  if (error->domain == GST_STREAM_ERROR) stream_kind = g_enum_get_value(stream_kinds, error->code);
  gchar* kind = stream_kind != nullptr
                    ? g_strdup(stream_kind->value_nick)
                    : g_strdup_printf("%s %d", g_quark_to_string(error->domain), error->code);
  g_type_class_unref(stream_kinds);
  g_error_free(error);
  std::string result = kind;
  g_free(kind);
  return result;
}

// Waits for `type`; false (told) on an error or a timeout.
bool Expect(GstElement* pipeline, GstMessageType type, const char* what) {
  GstMessage* message = WaitFor(pipeline, type, kBusTimeout);
  if (message == nullptr) {
    std::fprintf(stderr, "%s: timed out\n", what);
    return false;
  }
  const bool ok = GST_MESSAGE_TYPE(message) == type;
  if (!ok) std::fprintf(stderr, "%s: error: %s\n", what, ErrorText(message).c_str());
  gst_message_unref(message);
  return ok;
}

void Stop(GstElement* pipeline) {
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

int Seek(const std::string& song, const std::string& out, const std::vector<double>& targets) {
  GstElement* pipeline = PcmPipeline(song, out);
  if (pipeline == nullptr) return 1;
  bool ok = gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
            Expect(pipeline, GST_MESSAGE_ASYNC_DONE, "preroll");
  gint64 duration = -1;
  if (ok && (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) || duration <= 0)) {
    std::fprintf(stderr, "no duration before playback\n");
    ok = false;
  }
  gint64 target = 0;
  for (const double seconds : targets) {
    if (!ok) break;
    target = static_cast<gint64>(seconds * GST_SECOND);
    ok = gst_element_seek_simple(
             pipeline, GST_FORMAT_TIME,
             static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), target) &&
         Expect(pipeline, GST_MESSAGE_ASYNC_DONE, "seek");
    if (!ok) std::fprintf(stderr, "the seek to %g s failed\n", seconds);
  }
  gint64 position = -1;
  if (ok && (!gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) ||
             position < target || position > target + GST_SECOND / 2)) {
    std::fprintf(stderr,
                 "position after the seek: %" G_GINT64_FORMAT " ns, asked %" G_GINT64_FORMAT "\n",
                 position, target);
    ok = false;
  }
  ok = ok && gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE &&
       Expect(pipeline, GST_MESSAGE_EOS, "play after the seek");
  if (ok) {
    std::printf("duration %" G_GINT64_FORMAT " ms, seek to %" G_GINT64_FORMAT
                " ms, position %" G_GINT64_FORMAT " ms\n",
                duration / GST_MSECOND, target / GST_MSECOND, position / GST_MSECOND);
  }
  Stop(pipeline);
  return ok ? 0 : 1;
}

int Parallel(const std::vector<std::string>& pairs) {
  std::vector<GstElement*> pipelines;
  bool ok = true;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    GstElement* pipeline = PcmPipeline(pairs[i], pairs[i + 1]);
    if (pipeline == nullptr) return 1;
    pipelines.push_back(pipeline);
  }
  for (GstElement* pipeline : pipelines) {
    ok &= gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  }
  for (size_t i = 0; i < pipelines.size(); ++i) {
    ok &= Expect(pipelines[i], GST_MESSAGE_EOS, pairs[2 * i].c_str());
  }
  for (GstElement* pipeline : pipelines) Stop(pipeline);
  return ok ? 0 : 1;
}

int OpenDescriptors() {
  int count = 0;
  GDir* dir = g_dir_open("/proc/self/fd", 0, nullptr);
  if (dir == nullptr) return -1;
  while (g_dir_read_name(dir) != nullptr) ++count;
  g_dir_close(dir);
  return count;
}

int Hostile(const std::vector<std::string>& files) {
  bool ok = true;
  int descriptors_after_first = -1;
  for (const std::string& file : files) {
    GstElement* pipeline = DiscardPipeline(file);
    if (pipeline == nullptr) return 1;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstMessage* message = WaitFor(pipeline, GST_MESSAGE_EOS, kHostilePlayTime);
    if (message == nullptr) {
      gint64 position = -1;
      gst_element_query_position(pipeline, GST_FORMAT_TIME, &position);
      if (position > 0) {
        std::printf("%s: still playing at %.1f s, stopped\n", file.c_str(),
                    static_cast<double>(position) / GST_SECOND);
      } else {
        std::fprintf(stderr, "%s: neither an error, nor an end, nor sound\n", file.c_str());
        ok = false;
      }
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      std::printf("%s: error: %s\n", file.c_str(), ErrorText(message).c_str());
    } else {
      std::printf("%s: played to its end\n", file.c_str());
    }
    if (message != nullptr) gst_message_unref(message);
    Stop(pipeline);
    // GStreamer opens some descriptors for good with its first pipeline; after that, every
    // decoder must close what it opened (its engine's socket above all).
    if (descriptors_after_first < 0) descriptors_after_first = OpenDescriptors();
  }
  if (OpenDescriptors() > descriptors_after_first) {
    std::fprintf(stderr, "descriptors left open: %d after the first file, %d at the end\n",
                 descriptors_after_first, OpenDescriptors());
    ok = false;
  }
  // Every decoder reaps its engine process when it stops: none may be left.
  if (waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD) {
    std::fprintf(stderr, "an engine process was left behind\n");
    ok = false;
  }
  return ok ? 0 : 1;
}

// `caps` empty: through decodebin; else straight into kelmardec (see StraightPipeline).
int Fails(const std::string& caps, const std::vector<std::string>& files) {
  bool ok = true;
  for (const std::string& file : files) {
    GstElement* pipeline = caps.empty() ? DiscardPipeline(file) : StraightPipeline(caps, file);
    if (pipeline == nullptr) return 1;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstMessage* message = WaitFor(pipeline, GST_MESSAGE_EOS, kBusTimeout);
    if (message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      std::printf("%s: error (%s): %s\n", file.c_str(), ErrorKind(message).c_str(),
                  ErrorText(message).c_str());
    } else {
      std::fprintf(stderr, "%s: no error on the bus\n", file.c_str());
      ok = false;
    }
    if (message != nullptr) gst_message_unref(message);
    Stop(pipeline);
  }
  return ok ? 0 : 1;
}

// The kelmardec inside a pipeline (decodebin makes it late, so it is looked up by factory).
GstElement* FindDecoder(GstElement* pipeline) {
  GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
  GValue item = G_VALUE_INIT;
  GstElement* found = nullptr;
  while (found == nullptr && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
    auto* element = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory != nullptr &&
        g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "kelmardec")) {
      found = GST_ELEMENT(gst_object_ref(element));
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(elements);
  return found;
}

// A query straight to the decoder's source pad, so that no other element answers it.
std::optional<gint64> DecoderAnswer(GstElement* pipeline, GstQuery* query) {
  GstElement* decoder = FindDecoder(pipeline);
  std::optional<gint64> answer;
  if (decoder != nullptr) {
    GstPad* src = gst_element_get_static_pad(decoder, "src");
    if (gst_pad_query(src, query)) {
      gint64 value = -1;
      if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION)
        gst_query_parse_duration(query, nullptr, &value);
      if (GST_QUERY_TYPE(query) == GST_QUERY_POSITION)
        gst_query_parse_position(query, nullptr, &value);
      if (GST_QUERY_TYPE(query) == GST_QUERY_CONVERT) {
        gst_query_parse_convert(query, nullptr, nullptr, nullptr, &value);
      }
      answer = value;
    }
    gst_object_unref(src);
    gst_object_unref(decoder);
  }
  gst_query_unref(query);
  return answer;
}

void PrintAnswer(const char* what, const std::optional<gint64>& answer) {
  if (answer) {
    std::printf("%s %" G_GINT64_FORMAT "\n", what, *answer);
  } else {
    std::printf("%s none\n", what);
  }
}

std::optional<GstFormat> FormatNamed(const std::string& name) {
  if (name == "time") return GST_FORMAT_TIME;
  if (name == "samples") return GST_FORMAT_DEFAULT;
  if (name == "bytes") return GST_FORMAT_BYTES;
  return std::nullopt;
}

// One end of a seek: "set:SECONDS" or "end:SECONDS" (from the end, so 0 or less).
struct SeekEnd {
  GstSeekType type = GST_SEEK_TYPE_NONE;
  gint64 time = 0;
};

std::optional<SeekEnd> ParseSeekEnd(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string type = text.substr(0, colon);
  SeekEnd end;
  end.time = static_cast<gint64>(std::atof(text.c_str() + colon + 1) * GST_SECOND);
  if (type == "set") {
    end.type = GST_SEEK_TYPE_SET;
  } else if (type == "end") {
    end.type = GST_SEEK_TYPE_END;
  } else {
    return std::nullopt;
  }
  return end;
}

// play's options:
//   --route decodebin|none|CAPS   how the song reaches kelmardec (see PcmPipeline)
//   --play-on                     the decoder's play-on property set as it is made
//   --start TYPE:SECONDS, --stop TYPE:SECONDS   the one seek's ends (see SeekEnd)
//   --refuse-rate RATE            before that seek, one at RATE that must be refused
//   --voices-when-playing MASK    the decoder's voices property set once the pipeline plays
// It prints duration-ms, duration-samples, seek-position-samples (after the seek, paused) and
// end-position-samples (at the end), each "none" where the decoder does not answer.
struct PlayOptions {
  std::string route = "decodebin";
  bool play_on = false;
  SeekEnd start;
  SeekEnd stop;
  std::vector<double> refused_rates;
  std::optional<guint> voices_when_playing;
};

std::optional<PlayOptions> ParsePlayOptions(const std::vector<std::string>& arguments) {
  PlayOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option == "--play-on") {
      options.play_on = true;
      continue;
    }
    if (i + 1 == arguments.size()) return std::nullopt;
    const std::string& value = arguments[++i];
    std::optional<SeekEnd> end;
    if (option == "--route") {
      options.route = value;
    } else if (option == "--voices-when-playing") {
      options.voices_when_playing = static_cast<guint>(std::strtoul(value.c_str(), nullptr, 0));
    } else if (option == "--refuse-rate") {
      options.refused_rates.push_back(std::atof(value.c_str()));
    } else if ((option == "--start" || option == "--stop") && (end = ParseSeekEnd(value))) {
      (option == "--start" ? options.start : options.stop) = *end;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

void SetPlayOn(GstBin* /*bin*/, GstBin* /*sub_bin*/, GstElement* element, gpointer /*unused*/) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (factory != nullptr &&
      g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "kelmardec")) {
    g_object_set(element, "play-on", TRUE, nullptr);
  }
}

bool SeekPipeline(GstElement* pipeline, double rate, const SeekEnd& start, const SeekEnd& stop) {
  return gst_element_seek(pipeline, rate, GST_FORMAT_TIME,
                          static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                          start.type, start.time, stop.type, stop.time);
}

int Play(const std::string& song, const std::string& out, const PlayOptions& options) {
  GstElement* pipeline = PcmPipeline(song, out, options.route);
  if (pipeline == nullptr) return 1;
  if (options.play_on) {
    if (GstElement* decoder = FindDecoder(pipeline)) {
      g_object_set(decoder, "play-on", TRUE, nullptr);
      gst_object_unref(decoder);
    }
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(SetPlayOn), nullptr);
  }
  bool ok = gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
            Expect(pipeline, GST_MESSAGE_ASYNC_DONE, "preroll");
  const SeekEnd from_start{GST_SEEK_TYPE_SET, 5 * GST_SECOND};
  for (const double rate : options.refused_rates) {
    if (ok && SeekPipeline(pipeline, rate, from_start, SeekEnd{})) {
      std::fprintf(stderr, "a seek at rate %g was taken\n", rate);
      ok = false;
    }
  }
  if (ok) {
    std::optional<gint64> duration =
        DecoderAnswer(pipeline, gst_query_new_duration(GST_FORMAT_TIME));
    if (duration) *duration /= static_cast<gint64>(GST_MSECOND);
    PrintAnswer("duration-ms", duration);
    PrintAnswer("duration-samples",
                DecoderAnswer(pipeline, gst_query_new_duration(GST_FORMAT_DEFAULT)));
  }
  if (ok && (options.start.type != GST_SEEK_TYPE_NONE || options.stop.type != GST_SEEK_TYPE_NONE)) {
    ok = SeekPipeline(pipeline, 1.0, options.start, options.stop) &&
         Expect(pipeline, GST_MESSAGE_ASYNC_DONE, "seek");
    if (!ok) std::fprintf(stderr, "the seek failed\n");
    if (ok) {
      PrintAnswer("seek-position-samples",
                  DecoderAnswer(pipeline, gst_query_new_position(GST_FORMAT_DEFAULT)));
    }
  }
  ok = ok && gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  if (ok && options.voices_when_playing) {
    if (GstElement* decoder = FindDecoder(pipeline)) {
      g_object_set(decoder, "voices", *options.voices_when_playing, nullptr);
      gst_object_unref(decoder);
    }
  }
  ok = ok && Expect(pipeline, GST_MESSAGE_EOS, "play");
  if (ok) {
    PrintAnswer("end-position-samples",
                DecoderAnswer(pipeline, gst_query_new_position(GST_FORMAT_DEFAULT)));
  }
  Stop(pipeline);
  return ok ? 0 : 1;
}

int Convert(const std::string& song, const std::vector<std::string>& conversions) {
  GstElement* pipeline = PcmPipeline(song, "/dev/null");
  if (pipeline == nullptr) return 1;
  bool ok = gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
            Expect(pipeline, GST_MESSAGE_ASYNC_DONE, "preroll");
  for (const std::string& conversion : conversions) {
    if (!ok) break;
    gchar** parts = g_strsplit(conversion.c_str(), ":", 3);
    const std::optional<GstFormat> from = parts[0] ? FormatNamed(parts[0]) : std::nullopt;
    const std::optional<GstFormat> to =
        parts[0] && parts[1] && parts[2] ? FormatNamed(parts[2]) : std::nullopt;
    if (from && to) {
      const gint64 value = g_ascii_strtoll(parts[1], nullptr, 10);
      PrintAnswer(conversion.c_str(),
                  DecoderAnswer(pipeline, gst_query_new_convert(*from, value, *to)));
    } else {
      std::fprintf(stderr, "not a conversion: %s\n", conversion.c_str());
      ok = false;
    }
    g_strfreev(parts);
  }
  Stop(pipeline);
  return ok ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: pipeline_check seek SONG OUT.pcm SECONDS...\n"
               "       pipeline_check parallel SONG OUT.pcm [SONG OUT.pcm]...\n"
               "       pipeline_check hostile FILE...\n"
               "       pipeline_check fails FILE...\n"
               "       pipeline_check straight CAPS FILE...\n"
               "       pipeline_check play SONG OUT.pcm [--route R] [--play-on] [--start T:S]\n"
               "                           [--stop T:S] [--refuse-rate RATE]...\n"
               "       pipeline_check convert SONG FROM:VALUE:TO...\n"
               "       pipeline_check max-song-bytes\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  if (argc == 2 && std::string(argv[1]) == "max-song-bytes") {
    std::printf("%u\n", KELMAR_MAX_SONG_BYTES);
    return 0;
  }
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::vector<std::string> arguments(argv + 2, argv + argc);
  int status = 2;
  if (command == "seek" && arguments.size() >= 3) {
    std::vector<double> targets;
    for (size_t i = 2; i < arguments.size(); ++i)
      targets.push_back(std::atof(arguments[i].c_str()));
    status = Seek(arguments[0], arguments[1], targets);
  } else if (command == "parallel" && arguments.size() % 2 == 0) {
    status = Parallel(arguments);
  } else if (command == "hostile") {
    status = Hostile(arguments);
  } else if (command == "fails") {
    status = Fails("", arguments);
  } else if (command == "straight" && arguments.size() >= 2) {
    status = Fails(arguments[0], std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  } else if (command == "play" && arguments.size() >= 2) {
    const std::optional<PlayOptions> options =
        ParsePlayOptions(std::vector<std::string>(arguments.begin() + 2, arguments.end()));
    if (!options) return Usage();
    status = Play(arguments[0], arguments[1], *options);
  } else if (command == "convert" && arguments.size() >= 2) {
    status =
        Convert(arguments[0], std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  } else {
    return Usage();
  }
  gst_deinit();
  return status;
}
