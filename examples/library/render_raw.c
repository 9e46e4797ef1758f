/* Renders a song to raw 16-bit PCM on standard output with libkelmar:
 *   cc render_raw.c $(pkg-config --cflags --libs kelmar) -o render_raw
 *   ./render_raw song.tmc | aplay -f S16_LE -r 44100 -c 2 */
#include <kelmar.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s SONG > SONG.raw\n", argv[0]);
    return 2;
  }
  kelmar_error error;
  kelmar_song* song = kelmar_open_file(argv[1], &error);
  if (song == NULL) {
    fprintf(stderr, "%s: %s\n", argv[1], error.text);
    return 1;
  }
  kelmar_info info;
  kelmar_song_info(song, &info);
  fprintf(stderr, "%s: %s, %d channel(s), %d ms, \"%s\"\n", argv[1], info.format, info.channels,
          (int)info.length_ms, info.title_utf8);
  int16_t frames[4096 * 2];
  size_t got;
  while ((got = kelmar_render(song, frames, 4096)) > 0) {
    fwrite(frames, sizeof frames[0] * (size_t)info.channels, got, stdout);
  }
  kelmar_close(song);
  return 0;
}
