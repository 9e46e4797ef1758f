// The live channel view: one strip per channel from the register values of the latest block
// the worklet rendered, and an oscilloscope of that block's samples. Drawn at the display's
// rate from what the worklet posted; nothing here runs on the audio thread's time.
import {describeChannels} from './pokey_notes.mjs';

const stripsElement = document.getElementById('channels');
const scope = document.getElementById('scope');
const scopeContext = scope.getContext('2d');
let strips = [];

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
  for (let c = 0; c < 4 * chips; ++c) {
    const strip = add(stripsElement, `strip chip${c >> 2}`);
    const side = chips === 2 ? (c < 4 ? 'L' : 'R') : '';
    add(strip, 'name').textContent = `Channel ${side}${(c & 3) + 1}`;
    const parts = {strip, note: add(strip, 'note'), freq: add(strip, 'freq')};
    parts.fill = add(add(strip, 'bar'), 'fill');
    parts.dist = add(strip, 'dist');
    parts.flags = add(strip, 'flags');
    strips.push(parts);
  }
}

export function showRegisters(registers) {
  const channels = describeChannels(registers);
  for (const ch of channels) {
    const parts = strips[ch.channel];
    if (!parts) continue;
    const flags = [];
    if (ch.joinedLow) flags.push(`16-bit low of ${ch.channel + 2}`);
    if (ch.joinedHigh) flags.push(`16-bit with ${ch.channel}`);
    if (ch.machineClock) flags.push('1.79 MHz');
    else if (ch.slowClock && !ch.joinedLow) flags.push('15 kHz');
    if (ch.filteredBy >= 0) flags.push(`filter by ${(ch.filteredBy & 3) + 1}`);
    parts.note.textContent = ch.note || '\u2014';
    parts.freq.textContent = ch.frequency ? `${ch.frequency.toFixed(1)} Hz` : '';
    parts.dist.textContent = ch.volumeOnly ? 'volume only' : ch.distortion;
    parts.flags.textContent = flags.join(', ');
    parts.fill.style.width = `${(ch.volume / 15) * 100}%`;
    parts.strip.classList.toggle('silent', ch.volume === 0);
    parts.strip.dataset.audf = ch.audf;
    parts.strip.dataset.audc = ch.audc;
    parts.strip.dataset.audctl = ch.audctl;
  }
}

// samples: the block's interleaved 16-bit samples.
export function drawScope(samples, chips) {
  const {width, height} = scope;
  scopeContext.clearRect(0, 0, width, height);
  if (!samples) return;
  const frames = samples.length / chips;
  const colours = ['#5cc8ff', '#ff7a7a'];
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
