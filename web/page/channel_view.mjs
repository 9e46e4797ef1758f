// The live channel view: one strip per channel from the register values of the latest block
// the worklet rendered, and an oscilloscope of that block's samples. Drawn at the display's
// rate from what the worklet posted; nothing here runs on the audio thread's time.
import {describeChannels} from './pokey_notes.mjs';

const stripsElement = document.getElementById('channels');
const scope = document.getElementById('scope');
const scopeContext = scope.getContext('2d');
let strips = [];
let channelLabel = (c) => `${c + 1}`;  // 1-4, or L1-L4 and R1-R4 for two chips

function add(parent, className, tag = 'div') {
  const element = document.createElement(tag);
  element.className = className;
  parent.appendChild(element);
  return element;
}

// Four strips per chip; a TMC song's chip 0 plays left and chip 1 right.
export function buildStrips(chips) {
  stripsElement.replaceChildren();
  strips = [];
  channelLabel = (c) => (chips === 2 ? (c < 4 ? 'L' : 'R') : '') + ((c & 3) + 1);
  for (let c = 0; c < 4 * chips; ++c) {
    const strip = add(stripsElement, `strip chip${c >> 2}`);
    add(strip, 'name').textContent = `Channel ${channelLabel(c)}`;
    const parts = {strip, note: add(strip, 'note'), freq: add(strip, 'freq')};
    parts.fill = add(add(strip, 'bar'), 'fill');
    parts.dist = add(strip, 'dist');
    parts.flags = add(strip, 'flags');
    strips.push(parts);
  }
}

// Touches the page only where a value changed: most blocks change few registers.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

export function showRegisters(registers) {
  const channels = describeChannels(registers);
  for (const ch of channels) {
    const parts = strips[ch.channel];
    if (!parts) continue;
    const flags = [];
    if (ch.joinedLow) flags.push(`16-bit, low byte of ${channelLabel(ch.channel + 1)}`);
    if (ch.joinedHigh) flags.push(`16-bit with ${channelLabel(ch.channel - 1)}`);
    if (ch.machineClock) flags.push('1.79 MHz');
    else if (ch.slowClock && !ch.joinedLow) flags.push('15 kHz');
    if (ch.filteredBy >= 0) flags.push(`high-pass by ${channelLabel(ch.filteredBy)}`);
    setText(parts.note, ch.note || '\u2014');
    setText(parts.freq, ch.frequency ? `${ch.frequency.toFixed(1)} Hz` : '');
    setText(parts.dist, ch.volumeOnly ? 'volume only' : ch.distortion);
    setText(parts.flags, flags.join(', '));
    const width = `${(ch.volume / 15) * 100}%`;
    if (parts.fill.style.width !== width) parts.fill.style.width = width;
    parts.strip.classList.toggle('silent', ch.volume === 0);
    const data = parts.strip.dataset;
    if (data.audf !== `${ch.audf}` || data.audc !== `${ch.audc}` || data.audctl !== `${ch.audctl}`) {
      data.audf = ch.audf;
      data.audc = ch.audc;
      data.audctl = ch.audctl;
    }
  }
}

// The theme's colours of the left and right chip, read again when the system's theme changes.
let colourCache = null;
function themeColours() {
  if (!colourCache) {
    const style = getComputedStyle(scope);
    colourCache = [style.getPropertyValue('--left').trim(), style.getPropertyValue('--right').trim()];
  }
  return colourCache;
}
matchMedia('(prefers-color-scheme: light)').addEventListener('change', () => { colourCache = null; });

// samples: the block's interleaved 16-bit samples.
export function drawScope(samples, chips) {
  const {width, height} = scope;
  scopeContext.clearRect(0, 0, width, height);
  if (!samples) return;
  const frames = samples.length / chips;
  const colours = themeColours();
  for (let k = 0; k < chips; ++k) {
    scopeContext.strokeStyle = colours[k];
    scopeContext.beginPath();
    let low = 32767;
    let high = -32768;
    for (let i = 0; i < frames; ++i) {
      low = Math.min(low, samples[i * chips + k]);
      high = Math.max(high, samples[i * chips + k]);
    }
    // Centred on the block's own middle: the chip's output rests at the bottom of the range.
    const middle = (low + high) / 2;
    for (let i = 0; i < frames; ++i) {
      const x = (i / (frames - 1)) * width;
      const y = height / 2 - ((samples[i * chips + k] - middle) / 65536) * height * 0.9;
      if (i === 0) scopeContext.moveTo(x, y);
      else scopeContext.lineTo(x, y);
    }
    scopeContext.stroke();
  }
}
