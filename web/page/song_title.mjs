// A song's title as the page shows it: a TMC song's name (its bytes taken as Latin-1) without
// the spaces that pad it, its control bytes written as \xHH and a backslash as \\, as `kelmar
// info` writes them, so that no byte of a song changes what the page shows around it; an MPT
// song's file name, or a TMC song's when its name is blank.
function isControl(code) {
  return code < 0x20 || (code >= 0x7f && code < 0xa0);
}

export function visibleText(latin1) {
  let text = '';
  for (const c of latin1) {
    const code = c.charCodeAt(0);
    if (c === '\\') text += '\\\\';
    else if (isControl(code)) text += `\\x${code.toString(16).padStart(2, '0')}`;
    else text += c;
  }
  return text;
}

export function songTitle(info, fileName) {
  if (info.format !== 'tmc') return fileName;
  const name = info.title.replace(/ +$/, '');
  return name ? visibleText(name) : fileName;
}
