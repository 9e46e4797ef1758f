// The voices heard, one bit each (voice v is channel v % 4 + 1 of chip v / 4), as the engine's
// setVoices takes them: a click mutes or unmutes one voice, a solo leaves one voice alone heard
// and the same solo again brings every voice back.

// Every voice of a song of `count` voices heard.
export function allVoices(count) {
  return (1 << count) - 1;
}

export function isHeard(heard, voice) {
  return (heard & (1 << voice)) !== 0;
}

// Voice `voice` muted if it was heard, heard if it was muted.
export function toggleVoice(heard, voice, count) {
  if (voice < 0 || voice >= count) return heard;
  return heard ^ (1 << voice);
}

// That voice alone; when it already is the only one heard, every voice.
export function soloVoice(heard, voice, count) {
  if (voice < 0 || voice >= count) return heard;
  const alone = 1 << voice;
  return heard === alone ? allVoices(count) : alone;
}

// What a saved file leaves out, in words: "channel L2 muted", "channels L2, R1 and R4 muted";
// empty with every voice heard.
export function mutedText(heard, names) {
  const muted = names.filter((_, v) => !isHeard(heard, v));
  if (muted.length === 0) return '';
  if (muted.length === 1) return `channel ${muted[0]} muted`;
  return `channels ${muted.slice(0, -1).join(', ')} and ${muted[muted.length - 1]} muted`;
}
