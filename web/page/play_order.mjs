// Which song plays next: the playlist's order or a shuffled one, with repeat off, all or one.
// Entries are the playlist's own objects; only those that can play take part.
export const REPEAT_MODES = ['off', 'all', 'one'];

export const playable = (entry) => !entry.error && entry.bytes !== null;

export class PlayOrder {
  constructor(random = Math.random) {
    this.random = random;
    this.shuffled = null;  // the shuffled order while shuffle is on
  }

  get shuffle() {
    return this.shuffled !== null;
  }

  // Shuffle on: every song once in a random order, the one playing first.
  setShuffle(on, entries, current) {
    this.shuffled = on ? this.permutation(entries, current) : null;
  }

  permutation(entries, first) {
    const songs = entries.filter((e) => playable(e) && e !== first);
    for (let i = songs.length - 1; i > 0; --i) {
      const j = Math.floor(this.random() * (i + 1));
      [songs[i], songs[j]] = [songs[j], songs[i]];
    }
    return first && playable(first) ? [first, ...songs] : songs;
  }

  // A song joined the playlist: while shuffling, it comes at a random place after the one
  // playing, so that it is still heard in this round.
  added(entry, current) {
    if (!this.shuffled || !playable(entry)) return;
    const after = this.shuffled.indexOf(current) + 1;
    const at = after + Math.floor(this.random() * (this.shuffled.length - after + 1));
    this.shuffled.splice(at, 0, entry);
  }

  sequence(entries) {
    const present = new Set(entries);
    return (this.shuffled || entries).filter((e) => present.has(e) && playable(e));
  }

  // The song `step` (1 or -1) away from `current`, or null when the order ends there. A song
  // that ended by itself (`fromEnd`) plays again under repeat one; repeat all goes round.
  next(entries, current, {step = 1, repeat = 'off', fromEnd = false} = {}) {
    if (fromEnd && repeat === 'one' && current && playable(current) && entries.includes(current)) {
      return current;
    }
    let order = this.sequence(entries);
    if (order.length === 0) return null;
    const at = order.indexOf(current);
    let to = at < 0 ? (step > 0 ? 0 : order.length - 1) : at + step;
    if (to >= 0 && to < order.length) return order[to];
    if (repeat !== 'all') return null;
    if (this.shuffled && step > 0) {
      // A new round in a new order, not starting with the song just heard.
      this.shuffled = this.permutation(entries, null);
      order = this.sequence(entries);
      if (order.length > 1 && order[0] === current) [order[0], order[1]] = [order[1], order[0]];
      this.shuffled = order;
      return order[0];
    }
    to = (to + order.length) % order.length;
    return order[to];
  }
}
