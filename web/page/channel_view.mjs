// The live channel view: one strip per channel (a voice) from the register values of the
// latest block the worklet rendered, each with an oscilloscope of that voice alone, and one
// oscilloscope of what is heard. Drawn at the display's rate from what the worklet posted;
// nothing here runs on the audio thread's time. A strip is also its voice's mute switch: its
// button (or a click anywhere on it) mutes and unmutes the voice, Alt- or Shift-click solos it.
import {pixelOf, TraceCanvas, TraceScale} from './scope_trace.mjs';
import {describeChannels} from './pokey_notes.mjs';
import {isHeard} from './voice_mask.mjs';

const stripsElement = document.getElementById('channels');
const scope = document.getElementById('scope');
const scopeCanvas = new TraceCanvas(scope);
const scopeScales = [new TraceScale(), new TraceScale()];
let strips = [];
let channelLabel = (c) => `${c + 1}`;  // 1-4, or L1-L4 and R1-R4 for two chips

function add(parent, className, tag = 'div') {
  const element = document.createElement(tag);
  element.className = className;
  parent.appendChild(element);
  return element;
}

// Four strips per chip; a TMC song's chip 0 plays left and chip 1 right. onVoice(voice, solo)
// is called for a click on a strip, solo for Alt- or Shift-click.
export function buildStrips(chips, onVoice = () => {}) {
  stripsElement.replaceChildren();
  strips = [];
  for (const scale of scopeScales) scale.reset();
  channelLabel = (c) => (chips === 2 ? (c < 4 ? 'L' : 'R') : '') + ((c & 3) + 1);
  for (let c = 0; c < 4 * chips; ++c) {
    const strip = add(stripsElement, `strip chip${c >> 2}`);
    const toggle = add(strip, 'name', 'button');
    toggle.type = 'button';
    toggle.id = `voice-${c + 1}`;
    toggle.textContent = `Channel ${channelLabel(c)}`;
    toggle.setAttribute('aria-label', `Mute channel ${channelLabel(c)}`);
    toggle.setAttribute('aria-pressed', 'false');
    toggle.title = `Mute or unmute (${c + 1}); Alt- or Shift-click: this channel alone, again: all`;
    add(toggle, 'muted-tag', 'span').textContent = 'muted';
    const canvas = add(strip, 'voice-scope', 'canvas');
    canvas.width = 240;
    canvas.height = 48;
    canvas.setAttribute('aria-hidden', 'true');
    const parts = {strip, toggle, traces: new TraceCanvas(canvas), scale: new TraceScale(),
                   note: add(strip, 'note'), freq: add(strip, 'freq')};
    parts.fill = add(add(strip, 'bar'), 'fill');
    parts.dist = add(strip, 'dist');
    parts.flags = add(strip, 'flags');
    strip.addEventListener('click', (event) => onVoice(c, event.altKey || event.shiftKey));
    strips.push(parts);
  }
}

// Which voices are heard, bit v for voice v: a muted strip is dimmed and says so, and its
// button is pressed.
export function showHeard(heard) {
  strips.forEach((parts, v) => {
    const muted = !isHeard(heard, v);
    parts.strip.classList.toggle('muted', muted);
    parts.toggle.setAttribute('aria-pressed', muted ? 'true' : 'false');
  });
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

// The theme's colours of the left and right chip as pixels, read again when the system's theme
// changes.
let colourCache = null;
function themeColours() {
  if (!colourCache) {
    const style = getComputedStyle(scope);
    colourCache = ['--left', '--right'].map((name) => pixelOf(style.getPropertyValue(name).trim()));
  }
  return colourCache;
}
matchMedia('(prefers-color-scheme: light)').addEventListener('change', () => { colourCache = null; });

// samples: the block's interleaved 16-bit samples of what is heard, a trace per chip.
export function drawScope(samples, chips) {
  const colours = themeColours();
  const traces = [];
  for (let k = 0; k < chips && samples; ++k) {
    traces.push({samples, offset: k, stride: chips, frames: samples.length / chips, scale: scopeScales[k],
                 pixel: colours[k]});
  }
  scopeCanvas.draw(traces);
}

// voiceSamples(v): voice v alone in the block, `frames` samples; null for no block.
export function drawVoiceScopes(voiceSamples, frames) {
  const colours = themeColours();
  strips.forEach((parts, v) => {
    parts.traces.draw(voiceSamples ? [{samples: voiceSamples(v), frames, scale: parts.scale, pixel: colours[v >> 2]}] : []);
  });
}
