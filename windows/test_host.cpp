// The Windows test host: loads in_kelmar.dll with LoadLibrary as the media player does, and
// drives it only through the record that winampGetInModule2 returns, with a real main window,
// its message loop and an output module that records the sound.
//
// Usage: kelmar_test_host --dll DLL --out DIR --scenario checks SONG...
//        kelmar_test_host --dll DLL --out DIR --scenario whole|seek SONG [--expect WAV]
//   checks: the record, the version resource, the message boxes, failing plays and the file
//           information of files that are not playing.
//   whole:  plays SONG to its end message; the sound is written to DIR/NAME.wine.pcm.
//   seek:   seeks to 2500 ms before the first block and keeps three seconds of sound, in
//           DIR/NAME.wine.seek2500.pcm; then pauses, seeks while paused, resumes and stops.
//   SONG.info.json beside each song gives its title, length and chips. With --expect, the
//   sound must equal the samples of that WAV byte for byte.
// The C library's random sequence starts afresh in each process and, on Windows, on each
// thread, so each playback whose sound is compared runs in a process of its own.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_format.h"
#include "check.h"
#include "golden_files.h"
#include "host_side.h"
#include "input_module.h"
#include "message_boxes.h"
#include "recording_output.h"
#include "version_resource.h"
#include "winamp_module.h"

namespace {

// The longest wait for the end message in PlayWholeSong, and also for the sound that
// SeekPauseAndStop collects after its first seek.
constexpr int kEndMessageTimeoutMs = 60000;
// The length, five minutes, that GetFileInfo must give for a file that is not playing, whether or
// not the file can be read.
constexpr int kPlaceholderLengthMs = 300000;
constexpr DWORD kStopLimitMs = 1000;  // a stop ends the decode thread within one pass

// One song from the command line with what its playback is checked against. An empty expected
// means that no sound is compared, so LoadSong refuses a WAV without samples.
struct Song {
  std::string path;  // as the host passes it to the module
  std::string name;  // the file name
  SongInfo info;
  std::vector<char> expected;  // the sound of the playback, when given
};

// Used when no expected sound is given. Three seconds are 44100 * 3 * 2 = 264600 bytes with one
// chip and 529200 with two.
constexpr int kSeekSeconds = 3;  // the sound kept after the seek

// Both kinds of slash count as separators, so "a\b/c.tmc" gives "c.tmc". A path without either is
// returned whole.
std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result has no slash at its end, so callers add their own before a file name. A bare file
// name gives ".", the current folder.
std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Compares the recording's first expected.size() bytes; reports the first differing frame.
void CheckSameSound(const std::vector<char>& recorded, const std::vector<char>& expected,
                    int channels, bool whole, const std::string& what) {
  // A frame is one 16-bit sample for each channel: 2 bytes with one channel, 4 with two.
  const size_t frame_bytes = 2 * static_cast<size_t>(channels);
  // A whole song must match in length too, but a wrong length does not end the check, so the first
  // difference is still looked for. A partial recording may be longer than the expected sound,
  // because the module can write on until it is paused, but a shorter one ends the check here.
  if (whole) {
    Check(recorded.size() == expected.size(), "%s: %u bytes recorded, %u expected", what.c_str(),
          static_cast<unsigned>(recorded.size()), static_cast<unsigned>(expected.size()));
  } else if (!Check(recorded.size() >= expected.size(), "%s: only %u bytes recorded, %u expected",
                    what.c_str(), static_cast<unsigned>(recorded.size()),
                    static_cast<unsigned>(expected.size()))) {
    return;
  }
  // Limits the scan to bytes that both sides have, since the lengths can still differ when whole
  // is set.
  const size_t common = std::min(recorded.size(), expected.size());
  size_t at = 0;
  while (at < common && recorded[at] == expected[at]) ++at;
  // Reaching common means that no byte differed. Otherwise the byte offset is turned into a frame
  // number: with two channels, a difference at byte 4098 is in frame 1024.
  Check(at == common, "%s: differs from frame %u on", what.c_str(),
        static_cast<unsigned>(at / frame_bytes));
}

// Loading the module and its record through the host kit, before the host has filled anything
// in; then what the kit does not look at: the export's name and the record staying the same.
In_Module* LoadModule(const char* dll_path, InputModule& dll) {
  // Passed through "%s" below, so a percent sign in the error text is not taken as a format.
  std::string error;
  if (!Check(LoadInputModule(dll_path, dll, error), "%s", error.c_str())) return nullptr;
  // Looks up the name with a leading underscore and with an "@0" suffix, the marks that 32-bit
  // calling conventions can add to an exported name. A host that asks for the plain name would not
  // find an export decorated that way.
  Check(OsLibraryFunction(dll.library, "_winampGetInModule2") == nullptr &&
            OsLibraryFunction(dll.library, "winampGetInModule2@0") == nullptr,
        "the export is not decorated");
  auto get_module =
      reinterpret_cast<GetInModule2Function>(OsLibraryFunction(dll.library, "winampGetInModule2"));
  // The host writes its handles and output module into this record, so a second call must not hand
  // out another one without them.
  Check(get_module() == dll.record, "winampGetInModule2 returns the same record every time");
  return dll.record;
}

// The file types of the record's list, each an extension and its description, in its order;
// `well_formed` tells whether the list is there and every extension has a description. The
// checks take the file types from here, so that the host tests whatever the module offers;
// the list's exact words are checked on Linux (tests/plugin/module_record_test.cpp).
struct FileType {
  std::string extension;
  std::string description;
};

std::vector<FileType> ListedFileTypes(const In_Module* mod, bool* well_formed = nullptr) {
  std::vector<FileType> types;
  bool complete = mod->FileExtensions != nullptr;
  for (const char* entry = mod->FileExtensions; complete && *entry != '\0';) {
    FileType type{entry, ""};
    entry += type.extension.size() + 1;
    complete = *entry != '\0';
    type.description = entry;
    entry += type.description.size() + 1;
    if (complete) types.push_back(type);
  }
  if (well_formed != nullptr) *well_formed = complete;
  return types;
}

std::string Extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void CheckRecord(const In_Module* mod, const std::vector<std::string>& song_paths) {
  Check(mod->version == 0x100, "version 0x100 (got 0x%x)", mod->version);
  Check(mod->description != nullptr &&
            std::strcmp(mod->description, "tobrik_lum Kelmar input plug-in") == 0,
        "description (got \"%s\")", mod->description != nullptr ? mod->description : "(null)");
  bool well_formed = false;
  const std::vector<FileType> types = ListedFileTypes(mod, &well_formed);
  Check(well_formed && !types.empty(),
        "the extension list: pairs of an extension and its description, ended by an empty string");
  for (const FileType& type : types) {
    const bool plain = std::all_of(type.extension.begin(), type.extension.end(), [](char c) {
      return std::islower(static_cast<unsigned char>(c)) ||
             std::isdigit(static_cast<unsigned char>(c));
    });
    Check(plain, "extension \"%s\" (%s): lowercase letters and digits, without a dot",
          type.extension.c_str(), type.description.c_str());
  }
  for (const std::string& path : song_paths) {
    const std::string extension = Extension(path);
    const bool listed = std::any_of(types.begin(), types.end(), [&](const FileType& type) {
      return Upper(type.extension) == Upper(extension);
    });
    Check(listed, "the list has the type of %s", FileName(path).c_str());
  }
  Check(mod->is_seekable == 1, "is_seekable 1");
  Check(mod->UsesOutputPlug == 1, "UsesOutputPlug 1");
  Check(mod->hMainWindow == nullptr && mod->hDllInstance == nullptr && mod->outMod == nullptr,
        "the host's handles and output module are left for the host");
  Check(mod->Config && mod->About && mod->Init && mod->Quit && mod->GetFileInfo && mod->InfoBox &&
            mod->IsOurFile && mod->Play && mod->Pause && mod->UnPause && mod->IsPaused &&
            mod->Stop && mod->GetLength && mod->GetOutputTime && mod->SetOutputTime &&
            mod->SetVolume && mod->SetPan && mod->EQSet,
        "every module operation is filled in");
}

// Splits at line feeds and drops them. A line feed at the end adds no empty line, so "a\nb" and
// "a\nb\n" both give two lines, while an empty line in the middle is kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Exactly one OK box with the caption and owner; returns its text.
std::string OneBox(const char* caption, HWND owner, const char* when) {
  // Boxes left over from earlier checks would be counted here as well, so callers clear them
  // before the action under test.
  const std::vector<CaughtMessageBox> boxes = TakeCaughtMessageBoxes();
  // With no box or several, the returned text is empty, so the caller's comparison of the text
  // fails too.
  if (!Check(boxes.size() == 1, "%s: one message box (got %u)", when,
             static_cast<unsigned>(boxes.size()))) {
    return {};
  }
  const CaughtMessageBox& box = boxes[0];
  Check(box.caption == caption, "%s: caption \"%s\" (got \"%s\")", when, caption,
        box.caption.c_str());
  Check(box.owner == owner, "%s: the box is owned by the given window", when);
  Check(box.has_ok && !box.has_cancel, "%s: the box has an OK button only", when);
  return box.text;
}

void CheckAboutAndConfiguration(In_Module* mod) {
  TakeCaughtMessageBoxes();
  mod->About(MainWindow);
  const std::string about = OneBox("About Kelmar plug-in", MainWindow, "About");
  std::string about_text =
      "Kelmar WinAmp input plug-in ver 0.90\nPlays POKEY chip music of the 8-bit computers\n\n"
      "Pokey emulation ver 0.95\ntmc v1 format unit ver 0.90\nmpt v2.4 format unit ver 0.80\n\n"
      "currently suported extensions: ";
  for (const FileType& type : ListedFileTypes(mod)) about_text += type.extension + " ";
  about_text += "\n";
  Check(about == about_text,
        "About: the text with the four versions and the record's extensions (got \"%s\")",
        about.c_str());

  mod->Config(MainWindow);
  const std::vector<std::string> config =
      Lines(OneBox("Kelmar plug-in Configuration", MainWindow, "Config"));
  Check(config.size() == 2 && config[0] == "No configuration window yet" &&
            config[1] == "try sometime later",
        "Config: the two lines of the configuration message");
  ReportGroup("About and configuration message boxes");
}

void CheckPlayFailures(In_Module* mod, const Song& song) {
  TakeCaughtMessageBoxes();
  ResetRecordingOutput(false);
  mod->outMod = nullptr;
  Check(mod->Play(song.path.c_str()) == 1, "Play without an output module fails");
  Check(OneBox("Error", MainWindow, "no output module") == "No output plug-in",
        "no output module: \"No output plug-in\"");
  mod->outMod = &RecordingOutput;

  const std::string foreign = Folder(song.path) + "\\README.md";
  Check(mod->Play(foreign.c_str()) == 1, "Play of a foreign file fails");
  Check(OneBox("Error", MainWindow, "foreign file") == "unrecognized file extension",
        "foreign file: \"unrecognized file extension\"");

  for (const FileType& type : ListedFileTypes(mod)) {
    const std::string missing = Folder(song.path) + "\\no_such_song." + type.extension;
    Check(mod->Play(missing.c_str()) == 1, "Play of a missing .%s song fails",
          type.extension.c_str());
    Check(TakeCaughtMessageBoxes().empty(), "a .%s song that cannot be loaded shows no message box",
          type.extension.c_str());
  }
  Check(SnapshotOutput().open_calls == 0, "a failed Play does not open the output");

  Check(mod->IsOurFile(song.path.c_str()) == 0, "IsOurFile leaves the decision to the host");
  Check(mod->InfoBox(song.path.c_str(), MainWindow) == 0 && TakeCaughtMessageBoxes().empty(),
        "InfoBox shows nothing");
  ReportGroup("Play failures");
}

// The title and length of the playing (or last played) song.
void CheckPlayingSongInfo(In_Module* mod, const Song& song, const char* when) {
  // Songs with two chips must report the title from their info file. The others must report the
  // path, exactly as it was given to Play.
  const std::string expected_title = song.info.chips == 2 ? song.info.title : song.path;
  // A null name and an empty name must both mean the current song. The cast gives both elements of
  // the list the same type, without which the loop would not compile.
  for (const char* playing : {static_cast<const char*>(nullptr), ""}) {
    // Start values that no correct answer equals, so a call that leaves the title or the length
    // unwritten fails the checks below.
    char title[2048] = "untouched";
    int length = -1;
    mod->GetFileInfo(playing, title, &length);
    Check(expected_title == title, "%s: title of the playing song \"%s\" (got \"%s\")", when,
          expected_title.c_str(), title);
    Check(length == song.info.length_ms, "%s: length %d (got %d)", when, song.info.length_ms,
          length);
  }
  Check(mod->GetLength() == song.info.length_ms, "%s: GetLength %d (got %d)", when,
        song.info.length_ms, mod->GetLength());
}

// Stops playback and checks what that leaves behind. The counts of one hold only if both logs were
// reset before the Play that is being stopped and Stop has not been called since.
void CheckStopped(In_Module* mod, const char* when) {
  const ULONGLONG start = GetTickCount64();
  mod->Stop();
  const ULONGLONG took = GetTickCount64() - start;
  Check(took < kStopLimitMs, "%s: Stop took %u ms", when, static_cast<unsigned>(took));
  Check(SnapshotOutput().close_calls == 1, "%s: Stop closes the output once", when);
  Check(SnapshotHost().savsa_deinit_calls == 1, "%s: Stop ends the visualisation once", when);
}

void PlayWholeSong(In_Module* mod, const Song& song, const std::string& out_dir) {
  const int chips = song.info.chips;
  const std::string what = song.name + " whole";
  // The logs are reset before Play because the checks below expect exactly one Open, one SetInfo
  // and so on for this playback.
  ResetRecordingOutput(false);
  ResetHostLog();
  TakeCaughtMessageBoxes();
  if (!Check(mod->Play(song.path.c_str()) == 0, "%s: Play starts", what.c_str())) return;
  Check(mod->IsPaused() == 0, "%s: not paused after Play", what.c_str());
  // The end message goes to the main window, which belongs to this thread, so messages have to be
  // dispatched here while the song plays.
  Check(PumpMessagesUntil([] { return SnapshotHost().end_messages > 0; }, kEndMessageTimeoutMs),
        "%s: the end message 0x402 arrives", what.c_str());
  // Leaves time for a second end message or a stray one to arrive before the counts are read.
  PumpMessagesFor(100);
  // Both snapshots are taken before Stop, so the checks below describe the playback alone.
  const OutputLog output = SnapshotOutput();
  const HostLog host = SnapshotHost();
  Check(host.end_messages == 1, "%s: one end message (got %d)", what.c_str(), host.end_messages);
  Check(host.output_drained_at_end,
        "%s: the end message comes after the output has played everything", what.c_str());
  Check(host.other_user_messages == 0, "%s: no other messages", what.c_str());

  Check(output.open_calls == 1 && output.open_rate == 44100 && output.open_channels == chips &&
            output.open_bits == 16 && output.open_buffer_ms == -1 && output.open_prebuffer_ms == -1,
        "%s: Open(44100, %d, 16, -1, -1)", what.c_str(), chips);
  Check(output.volume_calls == 1 && output.last_volume == -666, "%s: SetVolume(-666)",
        what.c_str());
  Check(output.flush_positions.empty(), "%s: no flush", what.c_str());
  Check(output.writes_beyond_room == 0, "%s: no write beyond the room reported", what.c_str());
  // The size of a full block in bytes: 16-bit samples, one for each chip in every frame.
  const int full_block = kBlockFrames * 2 * chips;
  // Starts as false when nothing was written, so a silent failure to play does not pass as a run
  // of correct blocks.
  bool blocks_ok = !output.write_sizes.empty();
  for (size_t i = 0; blocks_ok && i < output.write_sizes.size(); ++i) {
    const int size = output.write_sizes[i];
    // Every block but the last must be full. The last may be shorter, but not empty, and must end
    // on a whole frame, a multiple of 2 bytes with one chip or 4 with two.
    blocks_ok = i + 1 < output.write_sizes.size()
                    ? size == full_block
                    : size > 0 && size <= full_block && size % (2 * chips) == 0;
  }
  Check(blocks_ok, "%s: whole blocks of %d bytes, a shorter last one", what.c_str(), full_block);
  // Compares addresses and not contents: the data shown must be the very buffer that is written to
  // the output.
  Check(output.writes_from_one_buffer && host.sa_from_one_buffer &&
            output.write_buffer == host.sa_pcm,
        "%s: the visualisation and the output get the same block buffer", what.c_str());

  // One channel has 44100 * 16 = 705600 bits a second. The product is divided last, so two chips
  // give 1411200 / 1000 = 1411, not twice the 705 of one chip.
  Check(host.set_info_calls == 1 && host.bitrate == chips * 705600 / 1000 &&
            host.sample_rate_khz == 44 && host.channels == chips && host.synched == 1,
        "%s: SetInfo(%d, 44, %d, 1)", what.c_str(), chips * 705600 / 1000, chips);
  // The latency must be the value that Open returned, 37 ms from the recording output, handed on
  // unchanged.
  Check(host.savsa_init_calls == 1 && host.savsa_latency == kRecordingLatencyMs &&
            host.savsa_rate == 44100,
        "%s: SAVSAInit(latency of Open, 44100)", what.c_str());
  Check(host.vsa_set_info_calls == 1 && host.vsa_rate == 44100 && host.vsa_channels == chips,
        "%s: VSASetInfo(44100, %d)", what.c_str(), chips);
  Check(host.pcm_calls_with_other_format == 0, "%s: visualisation data has %d channels, 16 bits",
        what.c_str(), chips);
  // There must be as many stamps as blocks written, and both visualisation calls must have had the
  // same ones. The sizes are compared first, so the loop has a stamp for each write.
  bool timestamps_ok = host.sa_timestamps.size() == output.write_sizes.size() &&
                       host.vsa_timestamps == host.sa_timestamps;
  // The stamps are exact multiples of 13 with no fraction carried over, so the hundredth block has
  // 99 * 13 = 1287.
  for (size_t i = 0; timestamps_ok && i < host.sa_timestamps.size(); ++i) {
    timestamps_ok = host.sa_timestamps[i] == 13 * static_cast<int>(i);
  }
  Check(timestamps_ok, "%s: one visualisation call per block, stamped 0, 13, 26, ...",
        what.c_str());
  Check(TakeCaughtMessageBoxes().empty(), "%s: no message box", what.c_str());

  CheckPlayingSongInfo(mod, song, what.c_str());
  // This is the whole song because no flush took place, which was checked above. A flush would
  // make the recording start later.
  const std::vector<char> pcm = RecordedPcm();
  // Written before the comparison, so the file is there to look at when the sound differs.
  Check(WriteWholeFile(out_dir + "\\" + song.name + ".wine.pcm", pcm), "%s: recording written",
        what.c_str());
  if (!song.expected.empty()) CheckSameSound(pcm, song.expected, chips, true, what);
  // The song has reached its end by itself, but the output and the visualisation must still be
  // closed by Stop, once each.
  CheckStopped(mod, what.c_str());
  ReportGroup(what.c_str());
}

// Seeks (before the first block, while playing, while paused), pause and stop.
void SeekPauseAndStop(In_Module* mod, const Song& song, const std::string& out_dir) {
  const int chips = song.info.chips;
  const std::string what = song.name + " seek, pause, stop";
  // The output reports no room until it is flushed, so the decode thread cannot write before the
  // seek below, however the two threads are scheduled. The checks for no earlier block and a first
  // stamp of 2000 depend on this.
  ResetRecordingOutput(true);
  ResetHostLog();
  if (!Check(mod->Play(song.path.c_str()) == 0, "%s: Play starts", what.c_str())) return;
  mod->SetOutputTime(2500);
  // Waits for as much sound as there is to compare, or for kSeekSeconds of it when no WAV was
  // given.
  const size_t wanted =
      !song.expected.empty() ? song.expected.size() : size_t{44100} * kSeekSeconds * 2 * chips;
  PumpMessagesUntil([&] { return RecordedPcm().size() >= wanted; }, kEndMessageTimeoutMs);
  // Paused before the snapshots so that the output stops playing. The decode thread may still
  // write until the buffer is full, so the recording can be longer than wanted.
  mod->Pause();
  OutputLog output = SnapshotOutput();
  HostLog host = SnapshotHost();
  // A seek goes to the start of its second: 2500 ms becomes 2000.
  Check(output.flush_positions == std::vector<int>{2000}, "%s: a seek to 2500 flushes at 2000",
        what.c_str());
  Check(output.written_before_flush == 0, "%s: no block before the seek", what.c_str());
  Check(!host.sa_timestamps.empty() && host.sa_timestamps[0] == 2000,
        "%s: the first block after the seek is stamped 2000", what.c_str());
  // Starts at the flush, so its first byte is the sound at 2000 ms.
  const std::vector<char> pcm = RecordedPcm();
  Check(WriteWholeFile(out_dir + "\\" + song.name + ".wine.seek2500.pcm", pcm),
        "%s: recording written", what.c_str());
  if (!song.expected.empty()) CheckSameSound(pcm, song.expected, chips, false, what);

  // Paused: the output plays nothing, fills up, and the decode thread writes no more.
  Check(mod->IsPaused() == 1, "%s: IsPaused after Pause", what.c_str());
  Check(output.paused, "%s: Pause pauses the output", what.c_str());
  // Gives the decode thread time to fill the paused output. The byte count and the time are then
  // read twice, 150 ms apart, and must not change.
  PumpMessagesFor(100);
  const size_t written_paused = SnapshotOutput().total_written;
  const int time_paused = mod->GetOutputTime();
  PumpMessagesFor(150);
  Check(SnapshotOutput().total_written == written_paused,
        "%s: nothing written while the paused output is full", what.c_str());
  Check(mod->GetOutputTime() == time_paused, "%s: the time stands still while paused",
        what.c_str());

  // A seek while paused is taken at once; the time restarts at the whole second.
  mod->SetOutputTime(1200);
  // The second position is read after the wait has succeeded, since && stops at a failure and the
  // element would not exist.
  Check(PumpMessagesUntil([] { return SnapshotOutput().flush_positions.size() == 2; }, 5000) &&
            SnapshotOutput().flush_positions[1] == 1000,
        "%s: a seek to 1200 while paused flushes at 1000", what.c_str());
  // Waits until the first sound after the flush is written. The output is still paused and has
  // played none of it, so the time must be exactly 1000.
  PumpMessagesUntil([] { return !RecordedPcm().empty(); }, 5000);
  Check(mod->GetOutputTime() == 1000, "%s: GetOutputTime 1000 after the seek (got %d)",
        what.c_str(), mod->GetOutputTime());

  mod->UnPause();
  Check(mod->IsPaused() == 0, "%s: IsPaused 0 after UnPause", what.c_str());
  // total_written counts on across a flush. While paused, the emptied output can take at most its
  // 65536 bytes more, so passing that mark shows that it is playing again.
  Check(PumpMessagesUntil([&] { return SnapshotOutput().total_written > written_paused + 65536; },
                          5000) &&
            mod->GetOutputTime() > 1000,
        "%s: playback goes on after UnPause", what.c_str());
  host = SnapshotHost();
  bool stamps_ok = true;
  // Covers the blocks from before and after the second seek, for example 2000, 2013, 2026, 1000,
  // 1013. Each stamp is compared with the one before it, so the loop starts at the second.
  for (size_t i = 1; i < host.sa_timestamps.size(); ++i) {
    stamps_ok = stamps_ok && (host.sa_timestamps[i] == host.sa_timestamps[i - 1] + 13 ||
                              host.sa_timestamps[i] == 1000);
  }
  Check(stamps_ok, "%s: blocks stamped 13 ms apart, restarting at the seek", what.c_str());

  // Stopping while paused is a case of its own, because the decode thread is not being given room
  // to write. It must still end within kStopLimitMs.
  mod->Pause();
  CheckStopped(mod, (what + ", stopped while paused").c_str());
  // An end message posted by mistake would still be in the queue, so it gets time to arrive before
  // the count is read.
  PumpMessagesFor(50);
  Check(SnapshotHost().end_messages == 0, "%s: a stopped song posts no end message", what.c_str());

  // A new Play is not paused, although the last song was stopped while paused.
  ResetRecordingOutput(false);
  ResetHostLog();
  if (Check(mod->Play(song.path.c_str()) == 0, "%s: Play again", what.c_str())) {
    Check(mod->IsPaused() == 0, "%s: not paused after a new Play", what.c_str());
    // Waits for the first block, so that the Stop which follows meets a song that is really
    // playing.
    PumpMessagesUntil([] { return SnapshotOutput().total_written > 0; }, 5000);
    CheckStopped(mod, (what + ", stopped while playing").c_str());
  }
  ReportGroup(what.c_str());
}

void CheckOtherFilesInfo(In_Module* mod, const std::vector<Song>& songs) {
  const std::string folder = Folder(songs[0].path);
  struct Case {
    std::string file;
    std::string title_before;
    std::string title_after;
  };
  std::vector<Case> cases = {{folder + "\\README.md", "x", "unrecognized extension"}};
  // A missing file of each listed type, in either case, is taken for a song of its format,
  // which is that of a given song whose type the list describes alike: a TMC file says that it
  // cannot be read, an MPT file leaves the title as it was.
  const std::vector<FileType> types = ListedFileTypes(mod);
  const auto description_of = [&](const std::string& extension) {
    for (const FileType& type : types) {
      if (Upper(type.extension) == Upper(extension)) return type.description;
    }
    return std::string();
  };
  for (const FileType& type : types) {
    const auto like = std::find_if(songs.begin(), songs.end(), [&](const Song& song) {
      return description_of(Extension(song.path)) == type.description;
    });
    if (!Check(like != songs.end(), "a song of the format of .%s is given",
               type.extension.c_str())) {
      continue;
    }
    const char* title_after = like->info.chips == 2 ? "can't read file" : "x";
    for (const std::string& extension : {type.extension, Upper(type.extension)}) {
      cases.push_back({folder + "\\no_such_song." + extension, "x", title_after});
    }
  }
  for (const Song& song : songs) {
    // A TMC file that is not loaded gives the first 29 bytes of its name; an MPT file none.
    cases.push_back(
        {song.path, "kept", song.info.chips == 2 ? song.info.title.substr(0, 29) : "kept"});
  }
  for (const Case& c : cases) {
    char title[2048];
    std::strcpy(title, c.title_before.c_str());
    int length = -1;
    mod->GetFileInfo(c.file.c_str(), title, &length);
    Check(c.title_after == title, "GetFileInfo(%s): title \"%s\" (got \"%s\")", c.file.c_str(),
          c.title_after.c_str(), title);
    Check(length == kPlaceholderLengthMs, "GetFileInfo(%s): length 300000 (got %d)", c.file.c_str(),
          length);
    length = -1;
    mod->GetFileInfo(c.file.c_str(), nullptr, &length);
    Check(length == kPlaceholderLengthMs, "GetFileInfo(%s) without a title buffer: length",
          c.file.c_str());
  }
  ReportGroup("file information of files that are not playing");
}

bool LoadSong(const std::string& path, const std::string& expected_wav, Song& song) {
  song.path = path;
  song.name = FileName(path);
  // The suffix is added to the full name, so "a.tmc" has its information in "a.tmc.info.json".
  bool ok = Check(ReadSongInfo(path + ".info.json", song.info), "%s: info read", path.c_str());
  if (!expected_wav.empty()) {
    // Check stands before "&& ok" so that the WAV is read and reported even if the song
    // information has already failed.
    ok = Check(ReadWavData(expected_wav, song.expected) && !song.expected.empty(),
               "%s: expected sound read", expected_wav.c_str()) &&
         ok;
  }
  return ok;
}

// The module as the media player sets it up: loaded, given the host's side, initialised.
In_Module* StartModule(const char* dll_path, InputModule& dll, bool check_record,
                       const std::vector<std::string>& song_paths) {
  In_Module* mod = LoadModule(dll_path, dll);
  if (mod == nullptr) return nullptr;
  if (check_record) {
    CheckRecord(mod, song_paths);
    ReportGroup("module record");
  }
  if (!Check(CreateMainWindow(GetModuleHandleA(nullptr)), "the main window is created") ||
      !Check(StartCatchingMessageBoxes(), "message boxes can be caught")) {
    return nullptr;
  }
  ResetRecordingOutput(false);
  ResetHostLog();
  ConnectTestHost(mod, static_cast<HINSTANCE>(dll.library), &RecordingOutput);
  mod->Init();
  return mod;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dll_path, out_dir, scenario, expected_wav;
  std::vector<std::string> song_paths;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--dll" && i + 1 < argc) {
      dll_path = argv[++i];
    } else if (argument == "--out" && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (argument == "--scenario" && i + 1 < argc) {
      scenario = argv[++i];
    } else if (argument == "--expect" && i + 1 < argc) {
      expected_wav = argv[++i];
    } else {
      song_paths.push_back(argument);
    }
  }
  const bool one_song = scenario == "whole" || scenario == "seek";
  if (dll_path.empty() || out_dir.empty() || song_paths.empty() ||
      (one_song && song_paths.size() != 1) || (!one_song && scenario != "checks")) {
    std::fprintf(stderr,
                 "usage: kelmar_test_host --dll DLL --out DIR --scenario checks SONG...\n"
                 "       kelmar_test_host --dll DLL --out DIR --scenario whole|seek SONG "
                 "[--expect WAV]\n");
    return 2;
  }

  std::vector<Song> songs(song_paths.size());
  for (size_t i = 0; i < songs.size(); ++i) {
    if (!LoadSong(song_paths[i], expected_wav, songs[i])) return 1;
  }

  InputModule dll;
  In_Module* mod = StartModule(dll_path.c_str(), dll, scenario == "checks", song_paths);
  if (mod == nullptr) return 1;
  if (scenario == "checks") {
    CheckVersionResource(dll_path.c_str());
    ReportGroup("version resource");
    CheckAboutAndConfiguration(mod);
    CheckPlayFailures(mod, songs[0]);
    CheckOtherFilesInfo(mod, songs);
  } else if (scenario == "whole") {
    PlayWholeSong(mod, songs[0], out_dir);
  } else {
    SeekPauseAndStop(mod, songs[0], out_dir);
  }

  // The module quits while its main window still exists, as in the player.
  Check(FreeInputModule(dll), "FreeLibrary");
  DestroyWindow(MainWindow);
  if (FailureCount() > 0) {
    std::printf("%d checks FAILED\n", FailureCount());
    return 1;
  }
  return 0;
}
