// The decoder element. Upstream sends the whole file; at its end the element writes it to a
// private temporary file, starts an engine process on it and plays from a task of its own on
// the source pad. Every seek starts a fresh engine on the same file and moves it before its
// first block, exactly as `kelmar render --start` does, then drops the frames up to the
// requested position, so that a seek sounds the same however often the user moved before.
#include "kelmar_dec.h"

#include <glib/gstdio.h>
#include <gst/audio/audio.h>

#include <algorithm>
#include <climits>
#include <string>

#include "engine.h"
#include "engine_process.h"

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

// A TMC module or an MPT image fills at most the 8-bit computer's 64 KiB; this leaves room
// for trailing bytes and refuses anything that cannot be a song before it fills memory.
constexpr size_t kMaxSongBytes = 1 << 20;
// Stays within the 16 blocks the engine serves per request; asking for more would just leave the
// rest of each buffer empty.
constexpr uint32_t kBlocksPerBuffer = 8;

enum class SongFormat : uint8_t { kUnknown, kTmc, kMpt };

// Everything one element knows about its song. `loaded`, `info` and `segment` are also read by
// queries, so while the element plays they are written under the object lock. The engine and the
// frame counters belong to whoever holds the source pad's stream lock.
struct DecoderState {
  SongFormat format = SongFormat::kUnknown;  // from the sink caps
  std::string song;                          // the file's bytes, as upstream sent them
  std::string temp_dir;                      // holds the song file while the element plays
  std::string song_path;
  EngineProcess engine;
  EngineSongInfo info;
  // Set once an engine has opened the song; further upstream data is then ignored and a seek
  // restarts the engine.
  bool loaded = false;
  bool failed = false;  // upstream data could not be played; further data is ignored
  GstSegment segment{};
  guint32 segment_seqnum = 0;  // of the seek that made the segment, or 0
  // The three need_ flags mark events that are due. PlayLoop sends them before its next buffer, so
  // that they leave from the streaming thread and in order.
  bool need_caps = false;
  bool need_segment = false;
  bool need_tags = false;
  guint64 next_frame = 0;   // song position of the engine's next frame
  guint64 drop_frames = 0;  // frames still to drop up to the requested position
};

// An unknown format would come out as "MPT", so call this only when the format is known, or go
// through SongKind.
const char* FormatName(SongFormat format) {
  return format == SongFormat::kTmc ? "TMC" : "MPT";
}

// "TMC song", "MPT song", or just "song" while no caps have told the format.
std::string SongKind(SongFormat format) {
  return format == SongFormat::kUnknown ? "song" : std::string(FormatName(format)) + " song";
}

// The words of every refusal of the file itself.
std::string NotASong(SongFormat format) {
  return format == SongFormat::kTmc ? "not a TMC song" : "not an MPT song";
}

// Whether a start failed on the file itself (a wrong type), not on the engine.
bool RefusesTheFile(EngineStartResult result) {
  return result == EngineStartResult::kUnknownExtension || result == EngineStartResult::kNotASong;
}

GstClockTime FramesToTime(guint64 frames) {
  // Rounds down, while the way back from time to frames rounds up, so that a frame survives the
  // round trip. At 44100 Hz frame 1 is at 22675 ns, and 22675 ns give 0.99997 frames, which round
  // up to 1 again.
  return gst_util_uint64_scale_int(frames, GST_SECOND, kSampleRate);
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

// SinkEvent tells just these two types apart; a third one added here would be taken for MPT there.
GstStaticPadTemplate SinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-tmc; audio/x-mpt"));

// The channel count follows the song's chips: two for TMC, one for MPT.
GstStaticPadTemplate SrcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, layout = (string) interleaved, "
                    "rate = (int) 44100, channels = (int) [ 1, 2 ]"));

void RemoveSongFile(DecoderState& state) {
  // The file goes first, as g_rmdir removes only an empty directory. Clearing both paths makes a
  // second call do nothing.
  if (!state.song_path.empty()) g_unlink(state.song_path.c_str());
  if (!state.temp_dir.empty()) g_rmdir(state.temp_dir.c_str());
  state.song_path.clear();
  state.temp_dir.clear();
}

// Brings the element back to having no song. It takes no lock, so PlayLoop must not be running;
// ChangeState sees to that by its order of calls.
void ResetState(DecoderState& state) {
  // The engine ends before its song file is removed.
  EngineProcessStop(state.engine);
  RemoveSongFile(state);
  state.song.clear();
  state.song.shrink_to_fit();
  state.info = EngineSongInfo{};
  state.loaded = false;
  state.failed = false;
  gst_segment_init(&state.segment, GST_FORMAT_TIME);
  state.segment_seqnum = 0;
  state.need_caps = state.need_segment = state.need_tags = false;
  state.next_frame = state.drop_frames = 0;
}

bool WriteSongFile(DecoderState& state, std::string& error) {
  GError* failure = nullptr;
  gchar* dir = g_dir_make_tmp("kelmar-gst-XXXXXX", &failure);
  if (dir == nullptr) {
    error = failure->message;
    g_error_free(failure);
    return false;
  }
  // Stored before the file is written, so that RemoveSongFile also cleans up after a write that
  // failed.
  state.temp_dir = dir;
  g_free(dir);
  // The engine gets nothing but this path and chooses its player by the extension, so the
  // extension must follow the caps.
  state.song_path = state.temp_dir + (state.format == SongFormat::kTmc ? "/song.tmc" : "/song.mpt");
  if (!g_file_set_contents(state.song_path.c_str(), state.song.data(),
                           static_cast<gssize>(state.song.size()), &failure)) {
    error = failure->message;
    g_error_free(failure);
    return false;
  }
  return true;
}

// Starts a fresh engine on the song file and moves it to the segment's start: the whole
// second at or before it by the engine, the rest by dropping frames. A failed seek of the
// engine is an engine fault.
EngineStartResult StartEngineAtSegment(GstKelmarDec* self, std::string& error) {
  // The caller holds the source pad's stream lock. EngineProcessStart ends the previous engine, so
  // a seek needs no stop of its own.
  DecoderState& state = *self->state;
  EngineSongInfo info;
  const EngineStartResult started = EngineProcessStart(state.engine, state.song_path, info, error);
  // For a refused file EngineProcessStart leaves `error` unset, so the words come from here.
  if (RefusesTheFile(started)) error = NotASong(state.format);
  if (started != EngineStartResult::kOpened) return started;
  GST_OBJECT_LOCK(self);
  state.info = info;
  GST_OBJECT_UNLOCK(self);
  // The first frame at or after the position: 1.5 s give frame 66150, and 1 ns already gives frame
  // 1.
  const guint64 target_frame =
      gst_util_uint64_scale_int_ceil(state.segment.position, kSampleRate, GST_SECOND);
  state.next_frame = 0;
  state.drop_frames = 0;
  // A fresh engine already stands at frame 0.
  if (target_frame == 0) return EngineStartResult::kOpened;
  // Rounded down, so the engine never lands behind the target: frame 44099 gives 999 ms, thus
  // second 0. The cap is there because the protocol carries a signed 32-bit number.
  const guint64 target_ms = std::min<guint64>(target_frame * 1000 / kSampleRate, INT32_MAX);
  int32_t reached_ms = 0;
  if (!EngineProcessSeek(state.engine, static_cast<int32_t>(target_ms), reached_ms, error)) {
    return EngineStartResult::kEngineFault;
  }
  // The engine answers with a whole second, so the division loses nothing. For frame 66150 it is
  // asked for 1500 ms and reaches 1000, which sets next_frame to 44100 and leaves 22050 frames to
  // drop.
  state.next_frame = static_cast<guint64>(reached_ms) / 1000 * kSampleRate;
  state.drop_frames = target_frame > state.next_frame ? target_frame - state.next_frame : 0;
  return EngineStartResult::kOpened;
}

GstTagList* SongTags(const DecoderState& state) {
  GstTagList* tags = gst_tag_list_new_empty();
  const char* codec =
      state.format == SongFormat::kTmc ? "TMC (Theta Music Composer)" : "MPT (Music Protracker)";
  // The duration tag counts nanoseconds: a length of 90000 ms becomes 90000000000.
  gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_AUDIO_CODEC, codec, GST_TAG_DURATION,
                   static_cast<guint64>(state.info.length_ms) * GST_MSECOND, nullptr);
  if (!state.info.title.empty()) {
    // The song name is 8-bit text of the old computer, taken as Latin-1 as `kelmar info` does.
    gchar* title = g_convert(state.info.title.data(), static_cast<gssize>(state.info.title.size()),
                             "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
    // g_convert returns null when it fails; the song then goes without a title tag.
    if (title != nullptr) {
      gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title, nullptr);
      g_free(title);
    }
  }
  return tags;
}

void PushCapsSegmentAndTags(GstKelmarDec* self) {
  DecoderState& state = *self->state;
  // Downstream needs caps before the segment and both before the first buffer, so keep this order.
  // StartPlaying asks for all three events, a seek for a new segment alone.
  if (state.need_caps) {
    GstAudioInfo audio;
    gst_audio_info_set_format(&audio, GST_AUDIO_FORMAT_S16LE, kSampleRate, state.info.chips,
                              nullptr);
    GstCaps* caps = gst_audio_info_to_caps(&audio);
    gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
    // The event holds its own reference to the caps; this one is ours to give back.
    gst_caps_unref(caps);
    state.need_caps = false;
  }
  if (state.need_segment) {
    GstEvent* segment = gst_event_new_segment(&state.segment);
    // Carrying the seek's number lets the application tell which seek an event results from. 0
    // means that no seek made the segment, and the event keeps the number it was created with.
    if (state.segment_seqnum != 0) gst_event_set_seqnum(segment, state.segment_seqnum);
    gst_pad_push_event(self->srcpad, segment);
    state.need_segment = false;
  }
  if (state.need_tags) {
    // The event takes over the tag list, so it is not freed here.
    gst_pad_push_event(self->srcpad, gst_event_new_tag(SongTags(state)));
    state.need_tags = false;
  }
}

void EndOfSegment(GstKelmarDec* self) {
  DecoderState& state = *self->state;
  // A segment seek asks for a segment-done message and event in place of EOS, so that the
  // application can follow with another seek, for example to loop, without the stream having
  // ended.
  if (state.segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
    const gint64 stop = static_cast<gint64>(FramesToTime(state.next_frame));
    GstMessage* done = gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, stop);
    if (state.segment_seqnum != 0) gst_message_set_seqnum(done, state.segment_seqnum);
    gst_element_post_message(GST_ELEMENT(self), done);
    GstEvent* event = gst_event_new_segment_done(GST_FORMAT_TIME, stop);
    if (state.segment_seqnum != 0) gst_event_set_seqnum(event, state.segment_seqnum);
    gst_pad_push_event(self->srcpad, event);
  } else {
    GstEvent* eos = gst_event_new_eos();
    if (state.segment_seqnum != 0) gst_event_set_seqnum(eos, state.segment_seqnum);
    gst_pad_push_event(self->srcpad, eos);
  }
  // The task stays paused, not stopped; a later seek starts it again.
  gst_pad_pause_task(self->srcpad);
}

// The source pad's task: one buffer of up to kBlocksPerBuffer engine blocks per pass.
void PlayLoop(gpointer data) {
  auto* self = static_cast<GstKelmarDec*>(data);
  DecoderState& state = *self->state;
  PushCapsSegmentAndTags(self);

  // Samples are 16 bits wide, so a frame takes 2 bytes in mono and 4 in stereo.
  const gsize frame_bytes = 2 * static_cast<gsize>(state.info.chips);
  // Allocated at the largest size the request can return, as EngineProcessNextBlocks requires, and
  // cut to the real size below.
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kBlocksPerBuffer * kMaxBlockBytes, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  uint32_t bytes = 0;
  bool ended = false;
  std::string error;
  const bool got =
      EngineProcessNextBlocks(state.engine, kBlocksPerBuffer, map.data, bytes, ended, error);
  gst_buffer_unmap(buffer, &map);
  if (!got) {
    gst_buffer_unref(buffer);
    // The error is posted before EOS, so that the application does not take the failure for a
    // normal end.
    GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The %s engine failed.", FormatName(state.format)),
                      ("%s", error.c_str()));
    EngineProcessStop(state.engine);
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
    gst_pad_pause_task(self->srcpad);
    return;
  }

  guint64 frames = bytes / frame_bytes;
  // Frames before the requested position are cut from the front. With 1000 frames received and 300
  // to drop, 700 remain and next_frame moves on by 300. A longer drop uses up whole buffers over
  // several passes.
  const guint64 dropped = std::min(frames, state.drop_frames);
  state.drop_frames -= dropped;
  state.next_frame += dropped;
  frames -= dropped;
  if (GST_CLOCK_TIME_IS_VALID(state.segment.stop)) {
    const guint64 stop_frame =
        gst_util_uint64_scale_int_ceil(state.segment.stop, kSampleRate, GST_SECOND);
    // The frames left before the stop. With stop_frame 44100 and next_frame 43700 the room is 400,
    // so 700 frames are cut to 400 and the segment ends. It is 0 when the stop has already been
    // passed, because the unsigned subtraction would wrap.
    const guint64 room = stop_frame > state.next_frame ? stop_frame - state.next_frame : 0;
    // An exact fit ends the segment too; otherwise one more pass would render sound just to
    // discard it.
    if (frames >= room) {
      frames = room;
      ended = true;
    }
  }
  // Nothing is left when the whole buffer was dropped or nothing came. Unless the segment has
  // ended, the task's next pass asks for more.
  if (frames == 0) {
    gst_buffer_unref(buffer);
  } else {
    // Moves the start past the dropped frames and cuts off the unused end without copying.
    gst_buffer_resize(buffer, static_cast<gssize>(dropped * frame_bytes),
                      static_cast<gssize>(frames * frame_bytes));
    GST_BUFFER_PTS(buffer) = FramesToTime(state.next_frame);
    // Taken as the difference of two rounded times, so that each buffer ends exactly where the
    // next begins and rounding errors do not add up.
    GST_BUFFER_DURATION(buffer) = FramesToTime(state.next_frame + frames) - GST_BUFFER_PTS(buffer);
    GST_BUFFER_OFFSET(buffer) = state.next_frame;
    GST_BUFFER_OFFSET_END(buffer) = state.next_frame + frames;
    if (state.next_frame == 0 || dropped > 0) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    state.next_frame += frames;
    GST_OBJECT_LOCK(self);
    // Position queries read this, so it is set before the push, which may block for long. It names
    // the end of the buffer being pushed.
    state.segment.position = FramesToTime(state.next_frame);
    GST_OBJECT_UNLOCK(self);
    // The push takes over the buffer, even when it fails.
    const GstFlowReturn flow = gst_pad_push(self->srcpad, buffer);
    if (flow != GST_FLOW_OK) {
      GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(flow));
      // Downstream wants no more, for example because it has reached the stop itself; this ends
      // the segment the same way as the song's end.
      if (flow == GST_FLOW_EOS) {
        EndOfSegment(self);
        return;
      }
      // Flow values below EOS are real errors, and an unlinked pad leaves nobody to play to. What
      // remains is flushing, caused by a seek or a shutdown, where the task just pauses without an
      // error.
      if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        GST_ELEMENT_FLOW_ERROR(self, flow);
        gst_pad_push_event(self->srcpad, gst_event_new_eos());
      }
      gst_pad_pause_task(self->srcpad);
      return;
    }
  }
  // Comes after the push, so that the last frames go out before EOS.
  if (ended) EndOfSegment(self);
}

// At the end of upstream's data: the song is whole; open it and start playing.
bool StartPlaying(GstKelmarDec* self) {
  DecoderState& state = *self->state;
  std::string error;
  // Failures before any engine runs: without caps or a file to write, the element cannot play.
  EngineStartResult result = EngineStartResult::kEngineFault;
  // Keeps a seek from starting an engine at the same time. The task needs this lock too, so
  // PlayLoop cannot begin its first pass before everything below is set.
  GST_PAD_STREAM_LOCK(self->srcpad);
  if (state.format == SongFormat::kUnknown) {
    error = "no TMC or MPT caps";
  } else if (state.song.empty()) {
    result = EngineStartResult::kNotASong;
    error = NotASong(state.format) + " (empty)";
  } else if (WriteSongFile(state, error)) {
    result = StartEngineAtSegment(self, error);
  }
  const bool started = result == EngineStartResult::kOpened;
  if (started) {
    // Queries and HandleSeek read `loaded` under the object lock.
    GST_OBJECT_LOCK(self);
    state.loaded = true;
    GST_OBJECT_UNLOCK(self);
    // From here on the file on disk is the source, for every later seek as well, so the copy in
    // memory can go.
    state.song.clear();
    state.song.shrink_to_fit();
    state.need_caps = state.need_segment = state.need_tags = true;
    gst_pad_start_task(self->srcpad, PlayLoop, self, nullptr);
  }
  GST_PAD_STREAM_UNLOCK(self->srcpad);
  if (!started) {
    // Further data and a second EOS are now ignored until ResetState.
    state.failed = true;
    if (RefusesTheFile(result)) {
      GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("This file is %s.", error.c_str()),
                        ("%s", error.c_str()));
    } else {  // the file may be fine: the engine could not be started or broke off
      GST_ELEMENT_ERROR(self, STREAM, FAILED,
                        ("Cannot play this %s.", SongKind(state.format).c_str()),
                        ("%s", error.c_str()));
    }
    return false;
  }
  // Duration queries were refused until now; this tells the application to ask again.
  gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
  return true;
}

GstFlowReturn SinkChain(GstPad* /*pad*/, GstObject* parent, GstBuffer* buffer) {
  auto* self = GST_KELMAR_DEC(parent);
  DecoderState& state = *self->state;
  if (state.loaded || state.failed) {
    gst_buffer_unref(buffer);
    // Tells upstream to stop sending. The buffer belongs to this function, so each way out gives
    // it back.
    return GST_FLOW_EOS;
  }
  const gsize size = gst_buffer_get_size(buffer);
  // Checked before the string grows. Exactly 1048576 bytes in total still pass, one more is
  // refused.
  if (state.song.size() + size > kMaxSongBytes) {
    gst_buffer_unref(buffer);
    state.failed = true;
    GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE,
                      ("This file is too large for a %s.", SongKind(state.format).c_str()),
                      ("more than %zu bytes", kMaxSongBytes));
    return GST_FLOW_ERROR;
  }
  const size_t old_size = state.song.size();
  state.song.resize(old_size + size);
  gst_buffer_extract(buffer, 0, state.song.data() + old_size, size);
  gst_buffer_unref(buffer);
  return GST_FLOW_OK;
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  auto* self = GST_KELMAR_DEC(parent);
  DecoderState& state = *self->state;
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      const gchar* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
      // The pad template lets no third type through, so whatever is not TMC is MPT.
      state.format = g_str_equal(name, "audio/x-tmc") ? SongFormat::kTmc : SongFormat::kMpt;
      gst_event_unref(event);
      return TRUE;
    }
    // Upstream's EOS is not passed on: it marks the end of the file, while the sound is just
    // starting. PlayLoop sends one of its own at the end.
    case GST_EVENT_EOS:
      gst_event_unref(event);
      if (state.loaded || state.failed) return TRUE;
      return StartPlaying(self);
    case GST_EVENT_SEGMENT:      // the element makes its own, in time
    case GST_EVENT_FLUSH_START:  // upstream is never seeked: its data is read once, whole
    case GST_EVENT_FLUSH_STOP:
    case GST_EVENT_TAG:
      gst_event_unref(event);
      return TRUE;
    default:
      // Other events, such as stream-start, travel on downstream by the default handling.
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
  // The engine renders forward and positions are counted in time, so reverse playback and other
  // formats are refused before anything is disturbed.
  if (format != GST_FORMAT_TIME || rate <= 0.0) {
    GST_DEBUG_OBJECT(self, "refusing a seek that is not forward in time");
    return FALSE;
  }
  const guint32 seqnum = gst_event_get_seqnum(event);
  const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
  if (flush) {
    // Flushing makes a push that is blocked downstream return at once. Without it, the stream lock
    // below comes free only when the current push has finished.
    GstEvent* flush_start = gst_event_new_flush_start();
    gst_event_set_seqnum(flush_start, seqnum);
    gst_pad_push_event(self->srcpad, flush_start);
  }
  // Paused before the lock is taken, so that the task does not begin another pass in between.
  gst_pad_pause_task(self->srcpad);
  GST_PAD_STREAM_LOCK(self->srcpad);

  GST_OBJECT_LOCK(self);
  gboolean update = FALSE;
  // The seek is worked out on a copy, so a refused one leaves the playing segment as it was.
  GstSegment segment = state.segment;
  // Resolves relative seeks and, for a forward rate, puts the position at the new start, which is
  // where StartEngineAtSegment reads it.
  const bool done =
      gst_segment_do_seek(&segment, rate, format, flags, start_type, static_cast<guint64>(start),
                          stop_type, static_cast<guint64>(stop), &update);
  if (done) {
    state.segment = segment;
    state.segment_seqnum = seqnum;
  }
  const bool loaded = state.loaded;
  GST_OBJECT_UNLOCK(self);

  bool restarted = !loaded;  // before the song is whole, its start waits for the segment
  std::string error;
  if (done && loaded) restarted = StartEngineAtSegment(self, error) == EngineStartResult::kOpened;
  if (flush) {
    // Must follow every flush-start, also when the seek was refused or the engine failed, or
    // downstream would go on rejecting data. TRUE starts the running time from zero again.
    GstEvent* flush_stop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flush_stop, seqnum);
    gst_pad_push_event(self->srcpad, flush_stop);
  }
  state.need_segment = true;
  // Without an engine the task stays paused.
  if (done && loaded && !restarted) {
    GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The %s engine failed.", FormatName(state.format)),
                      ("%s", error.c_str()));
  } else if (loaded) {
    // Also reached when the segment refused the seek: the old engine is untouched and playing goes
    // on from where it was paused.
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

gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  auto* self = GST_KELMAR_DEC(parent);
  DecoderState& state = *self->state;
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_duration(query, &format, nullptr);
      GST_OBJECT_LOCK(self);
      // The length is known once an engine has opened the song; before that the query fails.
      const bool known = state.loaded && format == GST_FORMAT_TIME;
      const gint64 duration = static_cast<gint64>(state.info.length_ms) * GST_MSECOND;
      GST_OBJECT_UNLOCK(self);
      if (known) gst_query_set_duration(query, GST_FORMAT_TIME, duration);
      return known;
    }
    case GST_QUERY_POSITION: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_position(query, &format, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      GST_OBJECT_LOCK(self);
      const gint64 position = static_cast<gint64>(state.segment.position);
      GST_OBJECT_UNLOCK(self);
      gst_query_set_position(query, GST_FORMAT_TIME, position);
      return TRUE;
    }
    case GST_QUERY_SEEKING: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      GST_OBJECT_LOCK(self);
      // -1 stands for an unknown end. Seeking is reported as possible even then, because
      // HandleSeek keeps the segment for StartPlaying to begin at.
      const gint64 end =
          state.loaded ? static_cast<gint64>(state.info.length_ms) * GST_MSECOND : -1;
      GST_OBJECT_UNLOCK(self);
      gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0, end);
      return TRUE;
    }
    case GST_QUERY_SEGMENT: {
      GST_OBJECT_LOCK(self);
      const GstSegment segment = state.segment;
      GST_OBJECT_UNLOCK(self);
      // Without a stop the segment's duration is reported; when that is unset as well, the cast
      // turns it into -1, which means unknown.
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
  // On the way up the state is cleared before the parent class activates the pads, so no data can
  // arrive in between.
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) ResetState(*self->state);
  const GstStateChangeReturn result =
      GST_ELEMENT_CLASS(gst_kelmar_dec_parent_class)->change_state(element, transition);
  // On the way down the parent class goes first: it deactivates the pads, which ends the task.
  // Resetting earlier would stop the engine and clear the state under a running PlayLoop.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) ResetState(*self->state);
  return result;
}

void Finalize(GObject* object) {
  auto* self = GST_KELMAR_DEC(object);
  // Ends an engine and removes a song file that may still be there, before the state that names
  // them is deleted.
  ResetState(*self->state);
  delete self->state;
  // The parent's finalize comes last, since it takes down the object itself.
  G_OBJECT_CLASS(gst_kelmar_dec_parent_class)->finalize(object);
}

}  // namespace

static void gst_kelmar_dec_class_init(GstKelmarDecClass* klass) {
  // Runs once for the type, before the first element exists, so the category is ready for every
  // log call.
  GST_DEBUG_CATEGORY_INIT(kelmar_dec_debug, "kelmardec", 0, "TMC and MPT chip-music decoder");
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  element->change_state = ChangeState;
  gst_element_class_add_static_pad_template(element, &SinkTemplate);
  gst_element_class_add_static_pad_template(element, &SrcTemplate);
  gst_element_class_set_static_metadata(
      element, "TMC and MPT chip-music decoder", "Codec/Decoder/Audio",
      "Plays POKEY chip music: TMC songs for two chips (stereo), MPT songs for one (mono)",
      "The in_kelmar developers");
}

static void gst_kelmar_dec_init(GstKelmarDec* self) {
  self->state = new DecoderState;
  // A segment of all zeros is not a valid one, and queries or seeks may come before ResetState has
  // run for the first time.
  gst_segment_init(&self->state->segment, GST_FORMAT_TIME);
  self->sinkpad = gst_pad_new_from_static_template(&SinkTemplate, "sink");
  gst_pad_set_chain_function(self->sinkpad, SinkChain);
  gst_pad_set_event_function(self->sinkpad, SinkEvent);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  self->srcpad = gst_pad_new_from_static_template(&SrcTemplate, "src");
  gst_pad_set_event_function(self->srcpad, SrcEvent);
  gst_pad_set_query_function(self->srcpad, SrcQuery);
  gst_pad_set_activatemode_function(self->srcpad, SrcActivateMode);
  // Once caps are set, the pad offers just those: the song decides the channel count, and
  // downstream cannot negotiate another.
  gst_pad_use_fixed_caps(self->srcpad);
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
}
