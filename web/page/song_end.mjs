// Where a song that does not end stops, as `kelmar render` decides it: a song that has not
// ended a second past its length (the players' dry run) never will, such as an MPT song whose
// tracks hold no end marker, and stops at its length; one that ends keeps every frame.
import {SAMPLE_RATE} from './engine.mjs';

export const END_GRACE_FRAMES = SAMPLE_RATE;

// The frames from startMs (a whole second the seek went to) to the song's length.
export function cutFrames(lengthMs, startMs = 0) {
  return Math.floor((Math.max(0, lengthMs - startMs) * SAMPLE_RATE) / 1000);
}

// M:SS.mmm, as kelmar writes a length.
export function formatDuration(ms) {
  const whole = Math.max(0, Math.floor(ms));
  return `${Math.floor(whole / 60000)}:${String(Math.floor(whole / 1000) % 60).padStart(2, '0')}.` +
         `${String(whole % 1000).padStart(3, '0')}`;
}

// The line kelmar prints for such a song, less its advice on the command line.
export function cutNotice(name, lengthMs) {
  return `${name}: does not end; cut at its length, ${formatDuration(lengthMs)}`;
}
