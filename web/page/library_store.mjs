// What the page keeps across reloads, in the browser's IndexedDB: the playlist with each song's
// bytes, the song it was at and where in it, the volume and the settings. Nothing leaves the
// browser; forget() deletes it all. Without IndexedDB (a private window may refuse it) the page
// works as before and keeps nothing.
const DB_NAME = 'kelmar-player';
const SONGS = 'songs';  // key: the entry's id; {id, name, bytes, error}
const STATE = 'state';  // key 'player': {order: [ids], currentId, positionMs, volume, repeat, shuffle}

function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

function open() {
  if (typeof indexedDB === 'undefined') return Promise.reject(new Error('no IndexedDB'));
  const r = indexedDB.open(DB_NAME, 1);
  r.onupgradeneeded = () => {
    r.result.createObjectStore(SONGS, {keyPath: 'id'});
    r.result.createObjectStore(STATE);
  };
  return request(r);
}

function done(transaction) {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () => reject(transaction.error);
  });
}

export class LibraryStore {
  constructor() {
    this.db = null;
    this.opening = open().then((db) => (this.db = db)).catch(() => null);
    this.writes = Promise.resolve();  // in the order asked
  }

  // {songs: [{id, name, bytes}] in playlist order, state} or null when nothing is kept.
  async load() {
    const db = await this.opening;
    if (!db) return null;
    const t = db.transaction([SONGS, STATE], 'readonly');
    const [songs, state] = await Promise.all([request(t.objectStore(SONGS).getAll()),
                                              request(t.objectStore(STATE).get('player'))]);
    if (!state) return null;
    const byId = new Map(songs.map((s) => [s.id, s]));
    return {songs: state.order.map((id) => byId.get(id)).filter(Boolean), state};
  }

  write(stores, work) {
    this.writes = this.writes.then(async () => {
      const db = await this.opening;
      if (!db) return;
      const t = db.transaction(stores, 'readwrite');
      work(t);
      await done(t);
    }).catch((error) => console.warn(`the playlist could not be kept: ${error}`));
    return this.writes;
  }

  addSong(entry) {
    return this.write([SONGS], (t) => t.objectStore(SONGS).put({id: entry.id, name: entry.name, bytes: entry.bytes, error: entry.error}));
  }

  removeSongs(ids) {
    return this.write([SONGS], (t) => ids.forEach((id) => t.objectStore(SONGS).delete(id)));
  }

  saveState(state) {
    return this.write([STATE], (t) => t.objectStore(STATE).put(state, 'player'));
  }

  // Everything kept goes.
  forget() {
    return this.write([SONGS, STATE], (t) => {
      t.objectStore(SONGS).clear();
      t.objectStore(STATE).clear();
    });
  }
}
