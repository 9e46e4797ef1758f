/* libkelmar: POKEY chip music (TMC songs for two chips, MPT songs for one) rendered to 16-bit
 * PCM at 44100 Hz, sample for sample as the players drive the chip.
 *
 * Contract:
 * - Any number of songs (and emulators) may exist at once, in any threads. One song is used
 *   from one thread at a time; different songs need no locking at all.
 * - Every song has a random generator of its own, glibc's default generator as a fresh process
 *   starts it, for the chip's noise and the players' random effects. So a song gives the same
 *   samples however many songs the process has played before or plays at once, on every
 *   platform. Nothing the library does touches the process's rand() or srand().
 * - The library never writes past the sizes it is given and never reads outside a song's bytes.
 *
 * Plain C; all types are opaque or plain structures; symbols start with kelmar_. */
#ifndef KELMAR_H
#define KELMAR_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) && !defined(_WIN32)
#define KELMAR_API __attribute__((visibility("default")))
#else
#define KELMAR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KELMAR_VERSION_MAJOR 0
#define KELMAR_VERSION_MINOR 92
#define KELMAR_VERSION_PATCH 0
#define KELMAR_VERSION_STRING "0.92.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in the preprocessor. */
#define KELMAR_VERSION_NUMBER \
  (KELMAR_VERSION_MAJOR * 10000 + KELMAR_VERSION_MINOR * 100 + KELMAR_VERSION_PATCH)

/* The version of the library that is loaded, as KELMAR_VERSION_STRING spells it. */
KELMAR_API const char* kelmar_version(void);
/* KELMAR_VERSION_NUMBER of the library that is loaded. */
KELMAR_API int kelmar_version_number(void);

/* ---------------------------------------------------------------------------------------
 * Songs */

#define KELMAR_SAMPLE_RATE 44100
#define KELMAR_MAX_VOICES 8

typedef struct kelmar_song kelmar_song;

typedef enum kelmar_status {
  KELMAR_OK = 0,
  KELMAR_ERROR_UNKNOWN_EXTENSION = 1, /* the name's extension is not .tmc, .tm8 or .mpt */
  KELMAR_ERROR_NOT_A_SONG = 2,        /* the player could not load the bytes */
  KELMAR_ERROR_UNREADABLE = 3,        /* the file is missing or cannot be read (os_error) */
  KELMAR_ERROR_OUT_OF_MEMORY = 4,
  KELMAR_ERROR_INVALID_ARGUMENT = 5, /* a null pointer or a size past what a song can be */
} kelmar_status;

/* Why an open failed. text is one line without a trailing newline, such as "not a TMC song",
 * "unrecognised extension" or "no such file". */
typedef struct kelmar_error {
  kelmar_status status;
  int os_error; /* errno for KELMAR_ERROR_UNREADABLE, 0 otherwise */
  char text[128];
} kelmar_error;

/* The general text of a status ("not a song", ...); never NULL. */
KELMAR_API const char* kelmar_error_text(kelmar_status status);

/* Opens the song in a file; the name's extension tells the format. On failure returns NULL
 * and, when error is not NULL, fills it in. */
KELMAR_API kelmar_song* kelmar_open_file(const char* path, kelmar_error* error);

/* Opens the song that a file of these bytes called file_name would hold (only the name's
 * extension and, for MPT, the name as the title are taken from it). The bytes are copied during
 * the call; a song file and any junk after it may be up to KELMAR_MAX_SONG_BYTES. */
#define KELMAR_MAX_SONG_BYTES (16u * 1024u * 1024u)
KELMAR_API kelmar_song* kelmar_open_memory(const void* bytes, size_t size, const char* file_name,
                                           kelmar_error* error);

/* Frees the song; NULL is allowed. */
KELMAR_API void kelmar_close(kelmar_song* song);

typedef struct kelmar_info {
  const char* format;     /* "tmc" (also for .tm8) or "mpt" */
  int chips;              /* 2 for TMC, 1 for MPT */
  int channels;           /* output channels: 2 (stereo) for TMC, 1 (mono) for MPT */
  int voices;             /* chip channels: 8 for TMC (L1-L4, R1-R4), 4 for MPT */
  int calls_per_frame;    /* player calls per 50 Hz frame */
  const char* title;      /* TMC: the name stored in the song, its bytes as stored (Latin-1);
                             MPT: the path or file name the song was opened by */
  const char* title_utf8; /* the title as UTF-8 */
  int32_t length_ms;      /* the song's length, found by a dry run at load */
  int ends;               /* 1 if the song ends by itself, 0 if it repeats for ever */
} kelmar_info;

/* Fills in the song's information; the strings live as long as the song. Returns 0, or -1 for
 * a NULL argument. */
KELMAR_API int kelmar_song_info(const kelmar_song* song, kelmar_info* info);

/* ---------------------------------------------------------------------------------------
 * Formats: one record for each format the library reads, the same the engine tells songs
 * apart by. The records and their strings live as long as the library and never change, so a
 * program may keep the pointers. */

typedef struct kelmar_format {
  const char* name;       /* "tmc", "mpt": as kelmar_info.format gives it */
  const char* label;      /* "TMC", "MPT": the format in words for people */
  const char* full_name;  /* "Theta Music Composer", "Music Protracker" */
  const char* extensions; /* "tmc tm8", "mpt": lowercase, without dots, one space between */
  int chips;              /* POKEY chips a song drives, one output channel each */
  int voices;             /* chip channels, 4 per chip */
  int stores_title;       /* 1 if the file holds the song's name; 0 if the title is the path */
} kelmar_format;

/* The number of formats; kelmar_format_at takes 0 to this less one. */
KELMAR_API int kelmar_format_count(void);

/* The format at index, in the order of the extension lists; NULL out of range. */
KELMAR_API const kelmar_format* kelmar_format_at(int index);

/* The format of an open song (a .tm8 song is "tmc"); NULL for a NULL song. */
KELMAR_API const kelmar_format* kelmar_song_format(const kelmar_song* song);

/* The format that kelmar_open_file and kelmar_open_memory would take a file of this name for,
 * by its extension in any case; NULL for a NULL name or one with no song extension. Nothing is
 * opened or read. */
KELMAR_API const kelmar_format* kelmar_file_name_format(const char* file_name);

/* Renders up to max_frames frames of interleaved signed 16-bit samples (native byte order;
 * channels per frame as kelmar_info.channels) into frames. Returns the frames written; 0 at the
 * end of the song or at the render limit. */
KELMAR_API size_t kelmar_render(kelmar_song* song, int16_t* frames, size_t max_frames);

/* The render limit, in frames from the song's start:
 * KELMAR_LIMIT_AT_LENGTH (the default): a song that ends by itself plays to its end, one that
 *   does not is cut at its length, as `kelmar render` cuts it;
 * KELMAR_LIMIT_NONE: play on for ever (a song that ends still ends);
 * any other value >= 0: stop after that many frames, or at the song's end if sooner. */
#define KELMAR_LIMIT_AT_LENGTH (-1)
#define KELMAR_LIMIT_NONE (-2)
KELMAR_API int kelmar_set_limit(kelmar_song* song, int64_t frames);

/* The next frame to be rendered, counted from the song's start. */
KELMAR_API int64_t kelmar_position(const kelmar_song* song);

/* Moves to ms (0 or more) exactly to the frame: the player moves to the whole second at or
 * before the target, then the frames up to ceil(ms * 44100 / 1000) are rendered and dropped.
 * Returns 0, or -1 for a NULL song, a negative position or a song opened for its player alone. */
KELMAR_API int kelmar_seek_ms(kelmar_song* song, int64_t ms);

/* ---------------------------------------------------------------------------------------
 * Voices: a voice is one channel of a chip, 4 per chip: voice v is channel v % 4 + 1 of chip
 * v / 4. TMC has 8 (named L1-L4 on the left chip, R1-R4 on the right), MPT 4 (named 1-4).
 * Muting is output only: a muted voice adds nothing to its chip's sum, which then sits at the
 * chip's rest level where the voice would have sounded; the emulation of every channel, the
 * random draws and the player calls run exactly as with every voice heard, so the register
 * values, the length and every other voice's samples never change. */

#define KELMAR_ALL_VOICES 0xFFu

/* Sets the voices heard in what kelmar_render and kelmar_render_voices' mix give, bit v for
 * voice v (bits past the song's voices are ignored). It takes effect at the next frame handed
 * out, and stays until it is set again; a song starts with every voice heard. Returns 0, or -1
 * for a NULL song. */
KELMAR_API int kelmar_set_voices(kelmar_song* song, uint32_t heard);

/* The voices heard, one bit each, only the song's own bits (0xFF for TMC, 0x0F for MPT when
 * all are heard); 0 for a NULL song. */
KELMAR_API uint32_t kelmar_voices(const kelmar_song* song);

/* The name of voice v of the song ("L1" ... "R4" for TMC, "1" ... "4" for MPT); NULL for a
 * NULL song or a voice it does not have. */
KELMAR_API const char* kelmar_voice_name(const kelmar_song* song, int voice);

/* Renders as kelmar_render does into mix (the heard voices, interleaved as kelmar_info.channels
 * says), and in the same pass each voice alone into voices[v], mono, one sample per frame: the
 * voice's own chip with that voice alone heard, whatever the heard voices are. voices holds
 * kelmar_info.voices pointers; mix, voices or any of its entries may be NULL for output not
 * wanted. Every buffer given receives the same number of frames, the number returned. */
KELMAR_API size_t kelmar_render_voices(kelmar_song* song, int16_t* mix, int16_t* const* voices,
                                       size_t max_frames);

typedef struct kelmar_registers {
  int chips;
  uint8_t audctl[2];
  uint8_t audf[8];
  uint8_t audc[8];
} kelmar_registers;

/* The register values of the last player call (before the first: what the player holds after
 * its reset). Returns 0, or -1 for a NULL argument. */
KELMAR_API int kelmar_song_registers(const kelmar_song* song, kelmar_registers* registers);

/* ---------------------------------------------------------------------------------------
 * A song's player alone, for register traces: no emulator is prepared and nothing is rendered,
 * so the only random draws are the player's own random effects, from the song's generator as in
 * a song opened for rendering. A trace is then the same whatever the chips' noise would draw. */

/* Opens the song in a file as kelmar_open_file does (the same checks and errors) and resets its
 * player, ready for kelmar_step_player. kelmar_song_info, kelmar_song_registers and kelmar_close
 * work as for any song; kelmar_render gives no frames and kelmar_seek_ms returns -1. */
KELMAR_API kelmar_song* kelmar_open_file_player_only(const char* path, kelmar_error* error);

/* Makes the next player call of a song opened by kelmar_open_file_player_only; its register
 * values are then kelmar_song_registers'. Returns 1 for a call made, 0 once the player has
 * reported the song's end (and for every call after), -1 for a NULL song or one opened for
 * rendering, whose player calls belong to kelmar_render. */
KELMAR_API int kelmar_step_player(kelmar_song* song);

/* ---------------------------------------------------------------------------------------
 * The emulator alone, for programs that drive the chips from register streams of their own.
 * The same contract: any number at once, each with its own generator, one thread at a time. */

typedef struct kelmar_pokey kelmar_pokey;

#define KELMAR_MACHINE_CLOCK 1773447 /* machine cycles per second */

#define KELMAR_MIX_STEREO 0     /* chip 0 left, chip 1 right */
#define KELMAR_MIX_MONO 1       /* chip 0 alone */
#define KELMAR_MIX_MONO_MIXED 2 /* both chips halved and added */

/* One or two chips rendering at sample_rate (8000 to 192000; 44100 is what songs play at)
 * through a mixer; KELMAR_MIX_STEREO needs two chips. Every channel starts silent. NULL for
 * arguments out of range or no memory. */
KELMAR_API kelmar_pokey* kelmar_pokey_create(uint32_t sample_rate, int chips, int mixer);
KELMAR_API void kelmar_pokey_destroy(kelmar_pokey* pokey);

/* Register writes. channel: 0 to 4 * chips - 1 (chip = channel / 4); chip: 0 or 1. A channel's
 * divider follows its chip's AUDCTL as it is when the channel is written, so write AUDCTL
 * before the channels it affects. Out-of-range numbers are ignored; return 0 or -1. */
KELMAR_API int kelmar_pokey_write_channel(kelmar_pokey* pokey, int channel, uint8_t audf,
                                          uint8_t audc);
KELMAR_API int kelmar_pokey_write_audctl(kelmar_pokey* pokey, int chip, uint8_t audctl);

/* Runs the chips for `cycles` machine cycles (1 or more), writing the frames that fall in that
 * time into out (channels per frame: 2 for KELMAR_MIX_STEREO, else 1), at most max_frames of
 * them; the time not yet run when out is full carries over to the next call. Returns the
 * frames written. */
KELMAR_API size_t kelmar_pokey_run(kelmar_pokey* pokey, int32_t cycles, int16_t* out,
                                   size_t max_frames);

#ifdef __cplusplus
}
#endif

#endif /* KELMAR_H */
