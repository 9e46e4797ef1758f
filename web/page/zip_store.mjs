// A zip archive of files stored as they are (no compression: the stems are sound, which deflate
// shrinks little, and a stored archive is written at the speed of a copy). Each file is given
// as the parts it is made of, which the archive refers to without copying them: the result is
// the list of parts in their order, ready for a Blob. Names are written as UTF-8 (flag bit 11).
// An archive without the ZIP64 extension holds up to 65535 files of under 4 GiB in all, which is
// checked.

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

// The CRC-32 of the parts, one after another.
export function crc32(parts) {
  let crc = 0xffffffff;
  for (const part of parts) {
    for (let i = 0; i < part.length; ++i) crc = CRC_TABLE[(crc ^ part[i]) & 0xff] ^ (crc >>> 8);
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function utf8(text) {
  return Uint8Array.from(unescape(encodeURIComponent(text)), (c) => c.charCodeAt(0));
}

// The date and time in the MS-DOS form a zip entry keeps (from 1980 on, to two seconds).
function dosDateTime(date) {
  const year = Math.max(1980, date.getFullYear());
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

const UTF8_NAMES = 0x0800;
const VERSION = 20;  // 2.0: what a stored file needs
// Made on Unix (so that readers take the names as the UTF-8 flag says, not as an MS-DOS code
// page) as a regular file readable by all and writable by its owner.
const MADE_ON_UNIX = (3 << 8) | VERSION;
const REGULAR_FILE = 0o100644 << 16;
const MOST_BYTES = 0xffffffff;
const MOST_FILES = 0xffff;

// files: [{name, parts: [Uint8Array, ...]}]. Returns {parts, bytes}: the archive's parts and
// its size; throws an Error in words when it would need ZIP64.
export function storedZip(files, date = new Date()) {
  if (files.length > MOST_FILES) throw new Error(`${files.length} files are more than a zip holds`);
  const {time, date: day} = dosDateTime(date);
  const parts = [];
  const central = [];
  let offset = 0;
  const tooLarge = () => new Error('the files are 4 GiB or more, past what a zip without ZIP64 holds');
  for (const file of files) {
    const name = utf8(file.name);
    const size = file.parts.reduce((sum, part) => sum + part.length, 0);
    if (offset + 30 + name.length + size > MOST_BYTES) throw tooLarge();
    const crc = crc32(file.parts);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, VERSION, true);
    local.setUint16(6, UTF8_NAMES, true);
    local.setUint16(8, 0, true);  // stored
    local.setUint16(10, time, true);
    local.setUint16(12, day, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, size, true);
    local.setUint32(22, size, true);
    local.setUint16(26, name.length, true);
    local.setUint16(28, 0, true);
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);
    entry.setUint16(4, MADE_ON_UNIX, true);
    entry.setUint16(6, VERSION, true);
    // From the flags to the name's length, as in the local header, two bytes further on.
    for (let at = 8; at < 30; at += 2) entry.setUint16(at, local.getUint16(at - 2, true), true);
    // The extra field's and the comment's lengths, the disk and the internal attributes stay 0.
    entry.setUint32(38, REGULAR_FILE, true);
    entry.setUint32(42, offset, true);
    parts.push(new Uint8Array(local.buffer), name, ...file.parts);
    central.push(new Uint8Array(entry.buffer), name);
    offset += 30 + name.length + size;
  }
  const centralBytes = central.reduce((sum, part) => sum + part.length, 0);
  if (offset + centralBytes + 22 > MOST_BYTES) throw tooLarge();
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, centralBytes, true);
  end.setUint32(16, offset, true);
  return {parts: parts.concat(central, [new Uint8Array(end.buffer)]), bytes: offset + centralBytes + 22};
}
