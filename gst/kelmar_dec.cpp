// The decoder element. Upstream sends the whole file, which the element keeps in memory; at its
// end the element opens it as a libkelmar song and plays it from a task of its own on the
// source pad. Every seek starts a fresh song on the same bytes and moves it to the exact frame
// before its first block, as `kelmar render --start` does, so that a seek sounds the same
// however often the user moved before.
#include "kelmar_dec.h"

#include <gst/audio/audio.h>

#include <cstring>
#include <string>

#include "format_caps.h"
#include "kelmar.h"
#include "playing_song.h"
#include "upstream_name.h"

// Decodes a whole song file into timed PCM buffers. SinkChain gathers upstream's bytes, and the
// EOS event makes StartPlaying write them to a file, start an engine and launch PlayLoop as the
// source pad's task. PlayLoop sends the pending events, then pushes one buffer per pass until the
// song or segment ends. HandleSeek pauses that task, changes the segment, starts a new engine and
// lets the task go on. The source pad's stream lock, which the task holds during a pass, keeps
// these from using the engine at once; the object lock covers what queries read from other
// threads.
GST_DEBUG_CATEGORY_STATIC(kelmar_dec_debug);
// GST_DEBUG_OBJECT logs to the category this names.
#define GST_CAT_DEFAULT kelmar_dec_debug

namespace {

// Frames per buffer: eight of the players' 576-frame blocks, some 0.1 s of sound.
constexpr size_t kFramesPerBuffer = 8 * 576;

enum Property : guint { kPropertyPlayOn = 1, kPropertyVoices };

struct DecoderState {
  const kelmar_format* caps_format = nullptr;  // from the sink caps
  bool name_asked = false;
  std::string upstream_name;  // the file upstream reads, if it has a name
  PlayingSong song;
  bool failed = false;  // upstream data could not be played; further data is ignored
  guint64 next_frame = 0;
  bool discont = false;  // the next buffer follows a start or a seek
  bool need_caps = false;
  bool need_segment = false;
  bool need_tags = false;
  // Under the object lock: what the queries and the property read from other threads.
  bool loaded = false;
  int channels = 0;
  int32_t length_ms = 0;
  bool ends = true;  // the song ends by itself
  guint64 position_frame = 0;
  GstSegment segment{};
  guint32 segment_seqnum = 0;  // of the seek that made the segment, or 0
  bool play_on = false;
  guint voices = KELMAR_ALL_VOICES;
};

// "TMC song", "MPT song", or just "song" while no caps have told the format.
std::string SongKind(const kelmar_format* format) {
  return format != nullptr ? std::string(format->label) + " song" : "song";
}

// A label is said letter by letter: "an" before a letter whose name starts with a vowel sound.
const char* ArticleFor(const char* label) {
  return label[0] != '\0' && std::strchr("AEFHILMNORSX", label[0]) != nullptr ? "an" : "a";
}

// "a TMC song", "an MPT song", or "a song".
std::string SongKindWithArticle(const kelmar_format* format) {
  return std::string(format != nullptr ? ArticleFor(format->label) : "a") + " " + SongKind(format);
}

// The name a song is opened by when upstream's name has no song extension: one with the
// format's first extension, which makes the library take the format of the caps; empty
// while no caps have told the format.
std::string CapsFileName(const kelmar_format* format) {
  if (format == nullptr) return "";
  const char* extensions = format->extensions;
  return "song." + std::string(extensions, std::strcspn(extensions, " "));
}

GstClockTime FramesToTime(guint64 frames) {
  return gst_util_uint64_scale_int(frames, GST_SECOND, KELMAR_SAMPLE_RATE);
}

// The first frame that starts at or after `time`: the one a seek to `time` plays first.
guint64 TimeToFrame(GstClockTime time) {
  return gst_util_uint64_scale_int_ceil(time, KELMAR_SAMPLE_RATE, GST_SECOND);
}

// The frames of a song's length, where the library cuts a song that never ends.
gint64 LengthFrames(int32_t length_ms) {
  return static_cast<gint64>(length_ms) * KELMAR_SAMPLE_RATE / 1000;
}

GstClockTime LengthTime(int32_t length_ms) {
  return static_cast<GstClockTime>(length_ms) * GST_MSECOND;
}

// A seek's end given from the end of the song, as one from its start: before the start is the
// start.
gint64 FromTheStart(int32_t length_ms, gint64 from_the_end) {
  const gint64 length = static_cast<gint64>(LengthTime(length_ms));
  return from_the_end < -length ? 0 : length + from_the_end;
}

// Why a song cannot play, as the bus tells it.
struct Refusal {
  GstStreamError code = GST_STREAM_ERROR_FAILED;
  std::string text;
  std::string debug;
};

// A file the player does not take is of a wrong type; anything else (no memory) is a failure
// to play a file that may be fine.
Refusal RefusalOf(const kelmar_error& error, const kelmar_format* format) {
  if (error.status == KELMAR_ERROR_NOT_A_SONG) {
    return {GST_STREAM_ERROR_WRONG_TYPE, std::string("This file is ") + error.text + ".",
            error.text};
  }
  return {GST_STREAM_ERROR_FAILED, std::string("Cannot play this ") + SongKind(format) + ".",
          error.text};
}

}  // namespace

// GObject allocates this struct as raw zeroed memory and runs no C++ constructors, so the C++
// members live behind `state`, created in the init function and deleted in Finalize. `parent` must
// stay first, because GObject casts between the two types.
struct _GstKelmarDec {
  GstElement parent;
  GstPad* sinkpad;
  GstPad* srcpad;
  DecoderState* state;
};

// Defines the type function and gst_kelmar_dec_parent_class, and declares the static class_init
// and init functions at global scope. That is why those two stand outside the unnamed namespace.
G_DEFINE_TYPE(GstKelmarDec, gst_kelmar_dec, GST_TYPE_ELEMENT)

namespace {

// The library renders samples in the machine's byte order.
GstStaticPadTemplate SrcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("audio/x-raw, format = (string) " GST_AUDIO_NE(
                                S16) ", "
                                     "layout = (string) interleaved, rate = (int) 44100, "
                                     "channels = (int) [ 1, 2 ]"));

void PostStreamError(GstKelmarDec* self, GstStreamError code, const std::string& text,
                     const std::string& debug) {
  GST_ERROR_OBJECT(self, "%s (%s)", text.c_str(), debug.c_str());
  gst_element_message_full(GST_ELEMENT(self), GST_MESSAGE_ERROR, GST_STREAM_ERROR, code,
                           g_strdup(text.c_str()), g_strdup(debug.c_str()), __FILE__, GST_FUNCTION,
                           __LINE__);
}

void ResetState(GstKelmarDec* self) {
  DecoderState& state = *self->state;
  state.caps_format = nullptr;
  state.name_asked = false;
  state.upstream_name.clear();
  state.song.Clear();
  state.failed = false;
  state.next_frame = 0;
  state.discont = false;
  state.need_caps = state.need_segment = state.need_tags = false;
  GST_OBJECT_LOCK(self);
  state.loaded = false;
  state.channels = 0;
  state.length_ms = 0;
  state.ends = true;
  state.position_frame = 0;
  gst_segment_init(&state.segment, GST_FORMAT_TIME);
  state.segment_seqnum = 0;
  GST_OBJECT_UNLOCK(self);
}

// The codec in words, "TMC (Theta Music Composer)", and the title of a format whose files hold
// one.
GstTagList* SongTags(const kelmar_info& info, const kelmar_format& format) {
  GstTagList* tags = gst_tag_list_new_empty();
  const std::string codec = std::string(format.label) + " (" + format.full_name + ")";
  gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_AUDIO_CODEC, codec.c_str(),
                   GST_TAG_DURATION, LengthTime(info.length_ms), nullptr);
  // Any other song's title is only the name it was opened by; players show the file name
  // instead.
  if (format.stores_title != 0 && info.title_utf8[0] != '\0') {
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, info.title_utf8, nullptr);
  }
  return tags;
}

void PushCapsSegmentAndTags(GstKelmarDec* self) {
  DecoderState& state = *self->state;
  if (state.need_caps) {
    GstAudioInfo audio;
    gst_audio_info_set_format(&audio, GST_AUDIO_FORMAT_S16, KELMAR_SAMPLE_RATE,
                              state.song.Info().channels, nullptr);
    GstCaps* caps = gst_audio_info_to_caps(&audio);
    GST_DEBUG_OBJECT(self, "source caps %" GST_PTR_FORMAT, static_cast<gpointer>(caps));
    gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
    gst_caps_unref(caps);
    state.need_caps = false;
  }
  if (state.need_segment) {
    GST_OBJECT_LOCK(self);
    GstEvent* segment = gst_event_new_segment(&state.segment);
    if (state.segment_seqnum != 0) gst_event_set_seqnum(segment, state.segment_seqnum);
    GST_OBJECT_UNLOCK(self);
    gst_pad_push_event(self->srcpad, segment);
    state.need_segment = false;
  }
  if (state.need_tags) {
    gst_pad_push_event(self->srcpad,
                       gst_event_new_tag(SongTags(state.song.Info(), state.song.Format())));
    state.need_tags = false;
  }
}

void EndOfSegment(GstKelmarDec* self) {
  DecoderState& state = *self->state;
  GST_OBJECT_LOCK(self);
  const bool segment_seek = (state.segment.flags & GST_SEGMENT_FLAG_SEGMENT) != 0;
  const guint32 seqnum = state.segment_seqnum;
  GST_OBJECT_UNLOCK(self);
  if (segment_seek) {
    GST_INFO_OBJECT(self, "segment done at frame %" G_GUINT64_FORMAT, state.next_frame);
    const gint64 stop = static_cast<gint64>(FramesToTime(state.next_frame));
    GstMessage* done = gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, stop);
    if (seqnum != 0) gst_message_set_seqnum(done, seqnum);
    gst_element_post_message(GST_ELEMENT(self), done);
    GstEvent* event = gst_event_new_segment_done(GST_FORMAT_TIME, stop);
    if (seqnum != 0) gst_event_set_seqnum(event, seqnum);
    gst_pad_push_event(self->srcpad, event);
  } else {
    GST_INFO_OBJECT(self, "EOS at frame %" G_GUINT64_FORMAT, state.next_frame);
    GstEvent* eos = gst_event_new_eos();
    if (seqnum != 0) gst_event_set_seqnum(eos, seqnum);
    gst_pad_push_event(self->srcpad, eos);
  }
  gst_pad_pause_task(self->srcpad);
}

// The source pad's task: one buffer of up to kFramesPerBuffer frames per pass.
void PlayLoop(gpointer data) {
  auto* self = static_cast<GstKelmarDec*>(data);
  DecoderState& state = *self->state;
  PushCapsSegmentAndTags(self);

  GST_OBJECT_LOCK(self);
  const bool play_on = state.play_on;
  const guint voices = state.voices;
  const GstClockTime stop = state.segment.stop;
  GST_OBJECT_UNLOCK(self);
  state.song.SetPlayOn(play_on);
  state.song.SetVoices(voices);

  const gsize frame_bytes = sizeof(int16_t) * static_cast<gsize>(state.song.Info().channels);
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kFramesPerBuffer * frame_bytes, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  guint64 frames = state.song.Render(reinterpret_cast<int16_t*>(map.data), kFramesPerBuffer);
  gst_buffer_unmap(buffer, &map);

  bool ended = frames == 0;  // the song's end, or its length
  if (GST_CLOCK_TIME_IS_VALID(stop)) {
    const guint64 stop_frame = TimeToFrame(stop);
    const guint64 room = stop_frame > state.next_frame ? stop_frame - state.next_frame : 0;
    if (frames >= room) {
      frames = room;
      ended = true;
    }
  }
  if (frames == 0) {
    gst_buffer_unref(buffer);
  } else {
    gst_buffer_resize(buffer, 0, static_cast<gssize>(frames * frame_bytes));
    GST_BUFFER_PTS(buffer) = FramesToTime(state.next_frame);
    GST_BUFFER_DURATION(buffer) = FramesToTime(state.next_frame + frames) - GST_BUFFER_PTS(buffer);
    GST_BUFFER_OFFSET(buffer) = state.next_frame;
    GST_BUFFER_OFFSET_END(buffer) = state.next_frame + frames;
    if (state.discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    state.discont = false;
    state.next_frame += frames;
    GST_OBJECT_LOCK(self);
    state.segment.position = FramesToTime(state.next_frame);
    state.position_frame = state.next_frame;
    GST_OBJECT_UNLOCK(self);
    const GstFlowReturn flow = gst_pad_push(self->srcpad, buffer);
    if (flow != GST_FLOW_OK) {
      GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(flow));
      if (flow == GST_FLOW_EOS) {
        EndOfSegment(self);
        return;
      }
      if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        GST_ERROR_OBJECT(self, "streaming stopped: %s", gst_flow_get_name(flow));
        GST_ELEMENT_FLOW_ERROR(self, flow);
        gst_pad_push_event(self->srcpad, gst_event_new_eos());
      }
      gst_pad_pause_task(self->srcpad);
      return;
    }
  }
  if (ended) EndOfSegment(self);
}

// The segment's duration bounds its seeks: the song's length, or none for a song that never
// ends while it plays on past it. Called under the object lock.
GstClockTime SegmentDuration(const DecoderState& state) {
  return state.ends || !state.play_on ? LengthTime(state.length_ms) : GST_CLOCK_TIME_NONE;
}

// Opens the song by upstream's file name when its extension is a song's, else by the caps.
bool OpenSong(GstKelmarDec* self, Refusal& refusal) {
  DecoderState& state = *self->state;
  kelmar_error error{};
  if (!state.upstream_name.empty()) {
    if (state.song.Open(state.upstream_name, error)) return true;
    if (error.status != KELMAR_ERROR_UNKNOWN_EXTENSION) {
      refusal = RefusalOf(error, state.caps_format);
      return false;
    }
    GST_DEBUG_OBJECT(self, "'%s' has no song extension: the caps tell the format",
                     state.upstream_name.c_str());
  }
  const std::string caps_name = CapsFileName(state.caps_format);
  if (caps_name.empty()) {
    refusal = {GST_STREAM_ERROR_FAILED, "Cannot play this song.",
               "no TMC or MPT caps, and no file name with a song extension"};
    return false;
  }
  if (state.song.Open(caps_name, error)) return true;
  refusal = RefusalOf(error, state.caps_format);
  return false;
}

// At the end of upstream's data: the song is whole; open it and start playing.
bool StartPlaying(GstKelmarDec* self) {
  DecoderState& state = *self->state;
  GST_PAD_STREAM_LOCK(self->srcpad);
  GST_OBJECT_LOCK(self);
  const guint64 start_frame = TimeToFrame(state.segment.position);
  GST_OBJECT_UNLOCK(self);
  Refusal refusal;
  kelmar_error error{};
  bool started = OpenSong(self, refusal);
  if (started && !state.song.StartAt(start_frame, error)) {
    refusal = RefusalOf(error, state.caps_format);
    started = false;
  }
  if (started) {
    const kelmar_info& info = state.song.Info();
    GST_INFO_OBJECT(self,
                    "opened %zu bytes as a %s song (%d channels, %d ms, %s) from frame "
                    "%" G_GUINT64_FORMAT,
                    state.song.ByteCount(), info.format, info.channels, info.length_ms,
                    info.ends != 0 ? "ends by itself" : "never ends", start_frame);
    GST_OBJECT_LOCK(self);
    state.loaded = true;
    state.channels = info.channels;
    state.length_ms = info.length_ms;
    state.ends = info.ends != 0;
    state.position_frame = start_frame;
    state.segment.duration = SegmentDuration(state);
    GST_OBJECT_UNLOCK(self);
    state.next_frame = start_frame;
    state.discont = true;
    state.need_caps = state.need_segment = state.need_tags = true;
    gst_pad_start_task(self->srcpad, PlayLoop, self, nullptr);
  }
  GST_PAD_STREAM_UNLOCK(self->srcpad);
  if (!started) {
    state.failed = true;
    PostStreamError(self, refusal.code, refusal.text, refusal.debug);
    return false;
  }
  gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
  return true;
}

void AskUpstreamName(GstKelmarDec* self) {
  DecoderState& state = *self->state;
  if (state.name_asked) return;
  state.name_asked = true;
  state.upstream_name = UpstreamFileName(self->sinkpad);
  GST_DEBUG_OBJECT(self, "upstream file name: '%s'", state.upstream_name.c_str());
}

GstFlowReturn SinkChain(GstPad* /*pad*/, GstObject* parent, GstBuffer* buffer) {
  auto* self = GST_KELMAR_DEC(parent);
  DecoderState& state = *self->state;
  if (state.loaded || state.failed) {
    gst_buffer_unref(buffer);
    return GST_FLOW_EOS;
  }
  AskUpstreamName(self);
  GstMapInfo map;
  bool kept = false;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    kept = state.song.Append(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
  }
  gst_buffer_unref(buffer);
  if (!kept) {
    state.failed = true;
    PostStreamError(self, GST_STREAM_ERROR_WRONG_TYPE,
                    "This file is too large for " + SongKindWithArticle(state.caps_format) + ".",
                    "more than " + std::to_string(KELMAR_MAX_SONG_BYTES) + " bytes");
    return GST_FLOW_ERROR;
  }
  return GST_FLOW_OK;
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  auto* self = GST_KELMAR_DEC(parent);
  DecoderState& state = *self->state;
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      GST_DEBUG_OBJECT(self, "sink caps %" GST_PTR_FORMAT, static_cast<gpointer>(caps));
      const gchar* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
      state.caps_format = FormatOfCapsName(name);
      gst_event_unref(event);
      return TRUE;
    }
    case GST_EVENT_EOS:
      gst_event_unref(event);
      if (state.loaded || state.failed) return TRUE;
      AskUpstreamName(self);  // an empty file brings no buffer that asked
      return StartPlaying(self);
    case GST_EVENT_SEGMENT:      // the element makes its own, in time
    case GST_EVENT_FLUSH_START:  // upstream is never seeked: its data is read once, whole
    case GST_EVENT_FLUSH_STOP:
    case GST_EVENT_TAG:
      gst_event_unref(event);
      return TRUE;
    default:
      return gst_pad_event_default(pad, parent, event);
  }
}

gboolean HandleSeek(GstKelmarDec* self, GstEvent* event) {
  DecoderState& state = *self->state;
  gdouble rate = 1.0;
  GstFormat format = GST_FORMAT_UNDEFINED;
  GstSeekFlags flags = GST_SEEK_FLAG_NONE;
  GstSeekType start_type = GST_SEEK_TYPE_NONE;
  GstSeekType stop_type = GST_SEEK_TYPE_NONE;
  gint64 start = 0;
  gint64 stop = 0;
  gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  GST_DEBUG_OBJECT(self,
                   "seek: rate %g, %s, flags 0x%x, start %d %" G_GINT64_FORMAT
                   ", stop %d %" G_GINT64_FORMAT,
                   rate, gst_format_get_name(format), flags, start_type, start, stop_type, stop);
  if (rate != 1.0) {
    GST_INFO_OBJECT(self, "refusing a seek at rate %g: songs play at their own speed only", rate);
    return FALSE;
  }
  if (format != GST_FORMAT_TIME) {
    GST_INFO_OBJECT(self, "refusing a seek in %s: seeks are in time", gst_format_get_name(format));
    return FALSE;
  }
  GST_OBJECT_LOCK(self);
  const bool loaded = state.loaded;
  GST_OBJECT_UNLOCK(self);
  if (!loaded && (start_type == GST_SEEK_TYPE_END || stop_type == GST_SEEK_TYPE_END)) {
    GST_INFO_OBJECT(self, "refusing a seek from the end before the song's length is known");
    return FALSE;
  }

  const guint32 seqnum = gst_event_get_seqnum(event);
  const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
  if (flush) {
    GstEvent* flush_start = gst_event_new_flush_start();
    gst_event_set_seqnum(flush_start, seqnum);
    gst_pad_push_event(self->srcpad, flush_start);
  }
  gst_pad_pause_task(self->srcpad);
  GST_PAD_STREAM_LOCK(self->srcpad);

  GST_OBJECT_LOCK(self);
  gboolean update = FALSE;
  GstSegment segment = state.segment;
  segment.duration = SegmentDuration(state);
  // The segment would clamp a place before the start to the end; the song's length places
  // them as the user means them.
  if (start_type == GST_SEEK_TYPE_END) {
    start = FromTheStart(state.length_ms, start);
    start_type = GST_SEEK_TYPE_SET;
  }
  if (stop_type == GST_SEEK_TYPE_END) {
    stop = FromTheStart(state.length_ms, stop);
    stop_type = GST_SEEK_TYPE_SET;
  }
  const bool done =
      gst_segment_do_seek(&segment, rate, format, flags, start_type, static_cast<guint64>(start),
                          stop_type, static_cast<guint64>(stop), &update);
  if (done) {
    state.segment = segment;
    state.segment_seqnum = seqnum;
    state.position_frame = TimeToFrame(segment.position);
  }
  GST_OBJECT_UNLOCK(self);
  if (done) {
    GST_DEBUG_OBJECT(self, "segment %" GST_SEGMENT_FORMAT, static_cast<gpointer>(&segment));
  } else {
    GST_INFO_OBJECT(self, "the seek does not fit the segment %" GST_SEGMENT_FORMAT,
                    static_cast<gpointer>(&segment));
  }

  bool restarted = !loaded;  // before the song is whole, its start waits for the segment
  kelmar_error error{};
  if (done && loaded) {
    restarted = state.song.StartAt(TimeToFrame(segment.position), error);
    state.next_frame = TimeToFrame(segment.position);
    state.discont = true;
  }
  if (flush) {
    GstEvent* flush_stop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flush_stop, seqnum);
    gst_pad_push_event(self->srcpad, flush_stop);
  }
  state.need_segment = true;
  if (done && loaded && !restarted) {
    const Refusal refusal = RefusalOf(error, state.caps_format);
    PostStreamError(self, refusal.code, refusal.text, refusal.debug);
  } else if (loaded) {
    gst_pad_start_task(self->srcpad, PlayLoop, self, nullptr);
  }
  GST_PAD_STREAM_UNLOCK(self->srcpad);
  return done && restarted;
}

gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  auto* self = GST_KELMAR_DEC(parent);
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    // Answered here and not sent upstream, which has delivered its file once and is not needed
    // again. HandleSeek only reads the event, so it is released here.
    const gboolean handled = HandleSeek(self, event);
    gst_event_unref(event);
    return handled;
  }
  return gst_pad_event_default(pad, parent, event);
}

// Time, samples (frames) and bytes, once the song has told its channels.
gboolean Convert(GstKelmarDec* self, GstQuery* query) {
  GstFormat from = GST_FORMAT_UNDEFINED;
  GstFormat to = GST_FORMAT_UNDEFINED;
  gint64 value = 0;
  gst_query_parse_convert(query, &from, &value, &to, nullptr);
  GST_OBJECT_LOCK(self);
  const int channels = self->state->channels;
  GST_OBJECT_UNLOCK(self);
  if (channels == 0) return FALSE;
  GstAudioInfo audio;
  gst_audio_info_set_format(&audio, GST_AUDIO_FORMAT_S16, KELMAR_SAMPLE_RATE, channels, nullptr);
  gint64 converted = 0;
  if (!gst_audio_info_convert(&audio, from, value, to, &converted)) return FALSE;
  gst_query_set_convert(query, from, value, to, converted);
  return TRUE;
}

gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  auto* self = GST_KELMAR_DEC(parent);
  DecoderState& state = *self->state;
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_duration(query, &format, nullptr);
      if (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT) return FALSE;
      GST_OBJECT_LOCK(self);
      const bool known = state.loaded;
      const int32_t length_ms = state.length_ms;
      GST_OBJECT_UNLOCK(self);
      if (!known) return FALSE;
      gst_query_set_duration(query, format,
                             format == GST_FORMAT_TIME ? static_cast<gint64>(LengthTime(length_ms))
                                                       : LengthFrames(length_ms));
      return TRUE;
    }
    case GST_QUERY_POSITION: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_position(query, &format, nullptr);
      if (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT) return FALSE;
      GST_OBJECT_LOCK(self);
      const gint64 position = format == GST_FORMAT_TIME
                                  ? static_cast<gint64>(state.segment.position)
                                  : static_cast<gint64>(state.position_frame);
      GST_OBJECT_UNLOCK(self);
      gst_query_set_position(query, format, position);
      return TRUE;
    }
    case GST_QUERY_CONVERT:
      return Convert(self, query);
    case GST_QUERY_SEEKING: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      GST_OBJECT_LOCK(self);
      const gint64 end = state.loaded ? static_cast<gint64>(LengthTime(state.length_ms)) : -1;
      GST_OBJECT_UNLOCK(self);
      gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0, end);
      return TRUE;
    }
    case GST_QUERY_SEGMENT: {
      GST_OBJECT_LOCK(self);
      const GstSegment segment = state.segment;
      GST_OBJECT_UNLOCK(self);
      gst_query_set_segment(
          query, segment.rate, GST_FORMAT_TIME, static_cast<gint64>(segment.start),
          GST_CLOCK_TIME_IS_VALID(segment.stop) ? static_cast<gint64>(segment.stop)
                                                : static_cast<gint64>(segment.duration));
      return TRUE;
    }
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

gboolean SrcActivateMode(GstPad* pad, GstObject* /*parent*/, GstPadMode mode, gboolean active) {
  if (mode != GST_PAD_MODE_PUSH) return FALSE;
  // Waits until the task's thread has left PlayLoop. Activation starts no task, because there is
  // no song yet; StartPlaying does that later.
  if (!active) return gst_pad_stop_task(pad);
  return TRUE;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  auto* self = GST_KELMAR_DEC(element);
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) ResetState(self);
  const GstStateChangeReturn result =
      GST_ELEMENT_CLASS(gst_kelmar_dec_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) ResetState(self);
  return result;
}

// The properties are read by the streaming thread once per buffer, so a change while playing
// is heard from the next buffer on.
void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
  auto* self = GST_KELMAR_DEC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case kPropertyPlayOn:
      self->state->play_on = g_value_get_boolean(value) != FALSE;
      break;
    case kPropertyVoices:
      self->state->voices = g_value_get_uint(value);
      GST_DEBUG_OBJECT(self, "voices heard: 0x%02x", self->state->voices);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  auto* self = GST_KELMAR_DEC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case kPropertyPlayOn:
      g_value_set_boolean(value, self->state->play_on);
      break;
    case kPropertyVoices:
      g_value_set_uint(value, self->state->voices);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

void Finalize(GObject* object) {
  auto* self = GST_KELMAR_DEC(object);
  delete self->state;
  G_OBJECT_CLASS(gst_kelmar_dec_parent_class)->finalize(object);
}

}  // namespace

static void gst_kelmar_dec_class_init(GstKelmarDecClass* klass) {
  GST_DEBUG_CATEGORY_INIT(kelmar_dec_debug, "kelmardec", 0, "TMC and MPT chip-music decoder");
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->finalize = Finalize;
  object->set_property = SetProperty;
  object->get_property = GetProperty;
  g_object_class_install_property(
      object, kPropertyPlayOn,
      g_param_spec_boolean("play-on", "Play on",
                           "Play a song that never ends on past its length, instead of ending "
                           "it there as kelmar render does",
                           FALSE,
                           static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                    GST_PARAM_MUTABLE_PLAYING)));
  g_object_class_install_property(
      object, kPropertyVoices,
      g_param_spec_uint("voices", "Voices",
                        "The voices heard, one bit each: bit 0 to 7 are L1-L4 and R1-R4 of a "
                        "TMC song, bit 0 to 3 voices 1-4 of an MPT song; a muted voice adds "
                        "nothing to the mix and changes no other voice",
                        0, KELMAR_ALL_VOICES, KELMAR_ALL_VOICES,
                        static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                 GST_PARAM_MUTABLE_PLAYING)));
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  element->change_state = ChangeState;
  // Every format of the library's.
  GstCaps* sink_caps = AllFormatsCaps();
  gst_element_class_add_pad_template(
      element, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink_caps));
  gst_caps_unref(sink_caps);
  gst_element_class_add_static_pad_template(element, &SrcTemplate);
  gst_element_class_set_static_metadata(
      element, "TMC and MPT chip-music decoder", "Codec/Decoder/Audio",
      "Plays POKEY chip music: TMC songs for two chips (stereo), MPT songs for one (mono)",
      "The in_kelmar developers");
}

static void gst_kelmar_dec_init(GstKelmarDec* self) {
  self->state = new DecoderState;
  gst_segment_init(&self->state->segment, GST_FORMAT_TIME);
  self->sinkpad = gst_pad_new_from_template(
      gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(self), "sink"), "sink");
  gst_pad_set_chain_function(self->sinkpad, SinkChain);
  gst_pad_set_event_function(self->sinkpad, SinkEvent);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  self->srcpad = gst_pad_new_from_static_template(&SrcTemplate, "src");
  gst_pad_set_event_function(self->srcpad, SrcEvent);
  gst_pad_set_query_function(self->srcpad, SrcQuery);
  gst_pad_set_activatemode_function(self->srcpad, SrcActivateMode);
  gst_pad_use_fixed_caps(self->srcpad);
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
}
