// The playlist's rows: one focusable row per song (one tab stop for the whole list, the arrow
// keys move between rows), its number wide enough for the list's length, and the row's keys and
// drags: Enter or Space plays it, Delete removes it, Alt+Up and Alt+Down move it, and a row
// dragged onto another moves there. What those do is the caller's: `actions` has
// play(entry), remove(entry) and move(entry, toIndex).
const ROW_TYPE = 'application/x-kelmar-row';

export class PlaylistView {
  constructor(list, actions) {
    this.list = list;
    this.actions = actions;
    this.entries = [];  // in the rows' order, the same array the page keeps
    this.dragged = null;
    list.addEventListener('keydown', (event) => this.onKey(event));
    list.addEventListener('dragover', (event) => this.onDragOver(event));
    list.addEventListener('drop', (event) => this.onDrop(event));
  }

  // The row of a new entry, at the end (refresh() numbers it once the batch is in).
  addRow(entry) {
    const row = document.createElement('li');
    row.tabIndex = -1;
    row.draggable = true;
    const title = document.createElement('span');
    title.className = 'song-title';
    title.textContent = entry.name;
    const meta = document.createElement('div');
    meta.className = 'meta';
    const remove = document.createElement('button');
    remove.className = 'remove';
    remove.type = 'button';
    remove.tabIndex = -1;  // the row's Delete key does it from the keyboard
    remove.textContent = '\u00d7';
    remove.title = 'Remove from the playlist (Delete)';
    row.append(title, meta, remove);
    entry.row = row;
    row.addEventListener('click', (event) => {
      if (event.target === remove) {
        this.actions.remove(entry);
        return;
      }
      this.focus(entry);
      this.actions.play(entry);
    });
    row.addEventListener('dragstart', (event) => {
      this.dragged = entry;
      event.dataTransfer.setData(ROW_TYPE, String(entry.id));
      event.dataTransfer.effectAllowed = 'move';
    });
    row.addEventListener('dragend', () => this.clearDropMarks());
    this.list.appendChild(row);
    if (this.list.querySelector('li[tabindex="0"]') === null) row.tabIndex = 0;
    this.list.style.setProperty('--digits', String(String(this.entries.length).length));
  }

  // Numbers, the rows' names for assistive technology, and their order, after any change.
  refresh() {
    this.list.style.setProperty('--digits', String(Math.max(1, String(this.entries.length).length)));
    this.entries.forEach((entry, i) => {
      if (this.list.children[i] !== entry.row) this.list.insertBefore(entry.row, this.list.children[i] || null);
      const title = entry.row.querySelector('.song-title').textContent;
      const meta = entry.row.querySelector('.meta').textContent;
      entry.row.setAttribute('aria-label', `${i + 1}. ${title}${meta ? `, ${meta}` : ''}`);
      entry.row.querySelector('.remove').setAttribute('aria-label', `Remove ${title}`);
    });
    if (this.entries.length && !this.entries.some((e) => e.row.tabIndex === 0)) this.entries[0].row.tabIndex = 0;
  }

  removeRow(entry) {
    const wasFocused = document.activeElement === entry.row;
    const at = this.entries.indexOf(entry);
    const hadTabStop = entry.row.tabIndex === 0;
    entry.row.remove();
    const neighbour = this.entries[at + 1] || this.entries[at - 1];
    if (neighbour && (hadTabStop || wasFocused)) {
      neighbour.row.tabIndex = 0;
      if (wasFocused) neighbour.row.focus();
    }
  }

  setCurrent(current) {
    for (const entry of this.entries) {
      entry.row.classList.toggle('current', entry === current);
      if (entry === current) entry.row.setAttribute('aria-current', 'true');
      else entry.row.removeAttribute('aria-current');
    }
  }

  focus(entry) {
    for (const e of this.entries) e.row.tabIndex = e === entry ? 0 : -1;
    entry.row.focus();
  }

  onKey(event) {
    const entry = this.entries.find((e) => e.row === event.target);
    if (!entry || event.ctrlKey || event.metaKey) return;
    const at = this.entries.indexOf(entry);
    const last = this.entries.length - 1;
    let handled = true;
    if (event.altKey && (event.key === 'ArrowUp' || event.key === 'ArrowDown')) {
      const to = at + (event.key === 'ArrowUp' ? -1 : 1);
      if (to >= 0 && to <= last) {
        this.actions.move(entry, to);
        entry.row.focus();
      }
    } else if (event.altKey) {
      handled = false;
    } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      this.focus(this.entries[Math.max(0, Math.min(last, at + (event.key === 'ArrowUp' ? -1 : 1)))]);
    } else if (event.key === 'Home' || event.key === 'End') {
      this.focus(this.entries[event.key === 'Home' ? 0 : last]);
    } else if (event.key === 'Enter' || event.key === ' ') {
      this.actions.play(entry);
    } else if (event.key === 'Delete' || event.key === 'Backspace') {
      this.actions.remove(entry);
    } else {
      handled = false;
    }
    if (handled) {
      event.preventDefault();
      event.stopPropagation();
    }
  }

  // Where a dragged row would go: before the row under the pointer, or after it when the
  // pointer is in its lower half.
  dropIndex(event) {
    const row = event.target.closest && event.target.closest('li');
    const target = this.entries.find((e) => e.row === row);
    if (!target) return this.entries.length;
    const box = row.getBoundingClientRect();
    const at = this.entries.indexOf(target);
    return event.clientY > box.top + box.height / 2 ? at + 1 : at;
  }

  onDragOver(event) {
    if (!this.dragged || !event.dataTransfer.types.includes(ROW_TYPE)) return;
    event.preventDefault();
    event.stopPropagation();
    event.dataTransfer.dropEffect = 'move';
    this.clearDropMarks();
    const to = this.dropIndex(event);
    const mark = this.entries[to];
    if (mark) mark.row.classList.add('drop-before');
    else if (this.entries.length) this.entries[this.entries.length - 1].row.classList.add('drop-after');
  }

  onDrop(event) {
    if (!this.dragged || !event.dataTransfer.types.includes(ROW_TYPE)) return;
    event.preventDefault();
    event.stopPropagation();
    const entry = this.dragged;
    this.dragged = null;
    this.clearDropMarks();
    let to = this.dropIndex(event);
    if (to > this.entries.indexOf(entry)) --to;  // the row leaves its own place first
    this.actions.move(entry, to);
  }

  clearDropMarks() {
    for (const row of this.list.querySelectorAll('.drop-before, .drop-after')) {
      row.classList.remove('drop-before', 'drop-after');
    }
  }
}

export const isRowDrag = (event) => event.dataTransfer && event.dataTransfer.types.includes(ROW_TYPE);
