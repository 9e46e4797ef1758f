// Oscilloscope traces of a block's samples, scaled to the signal: a chip at rest outputs the
// lowest sample value, so that level is a trace's baseline at the bottom, and the height follows
// the trace's own recent peak above it (auto-gain), so that a quiet voice draws a wave as visible
// as a loud one while a silent one stays a flat line on the baseline.
//
// The display redraws ten traces for every block, so they are drawn into the canvas's pixels by
// hand, a column at a time, and put on the canvas at once: a stroked path of 576 points, or a
// rectangle per step of a noisy voice, costs the page's thread several times as much.
export const REST_LEVEL = -32768;

// About one volume step of one channel: below it a trace is not stretched any further, so the
// smallest steps of a voice near silence stay small.
const SMALLEST_RANGE = 512;
// The peak held from one drawn block to the next, falling by this factor each time, so that the
// height settles on a voice's level instead of jumping with each block.
const PEAK_HOLD = 0.9;
const MARGIN = 3;  // pixels kept free above and below the trace
const LINE = 2;  // the trace's thickness in pixels

export class TraceScale {
  constructor() {
    this.range = SMALLEST_RANGE;
  }

  reset() {
    this.range = SMALLEST_RANGE;
  }

  // The range to draw a block with the given peak above rest.
  fit(peak) {
    this.range = Math.max(SMALLEST_RANGE, peak, this.range * PEAK_HOLD);
    return this.range;
  }
}

// A CSS colour as the 32-bit pixel an ImageData holds (its bytes R, G, B, A in memory), as the
// browser resolves it.
let pixelContext = null;
export function pixelOf(colour) {
  pixelContext ??= Object.assign(document.createElement('canvas'), {width: 1, height: 1})
    .getContext('2d', {willReadFrequently: true});
  const context = pixelContext;
  context.clearRect(0, 0, 1, 1);
  context.fillStyle = colour;
  context.fillRect(0, 0, 1, 1);
  return new Uint32Array(context.getImageData(0, 0, 1, 1).data.buffer)[0];
}

// A canvas drawn with up to two traces at a time. Each trace becomes the span of rows it covers
// in each column; a picture whose spans and colours are those drawn last (a silent voice, most
// often) is not put on the canvas again.
const MOST_TRACES = 2;

export class TraceCanvas {
  constructor(canvas) {
    this.context = canvas.getContext('2d');
    this.width = canvas.width;
    this.height = canvas.height;
    this.image = this.context.createImageData(this.width, this.height);
    this.pixels = new Uint32Array(this.image.data.buffer);
    // Per trace: the first and the last row of each column; then the trace's pixel.
    this.spans = new Int16Array(MOST_TRACES * 2 * this.width);
    this.shown = new Int16Array(this.spans.length).fill(-1);
    this.tracePixels = new Uint32Array(MOST_TRACES);
    this.shownPixels = new Uint32Array(MOST_TRACES);
    this.shownCount = -1;
  }

  // traces: [{samples, offset, stride, frames, scale, pixel}], drawing samples[offset + i *
  // stride] for frames i = 0 ... frames - 1 across the whole width in `pixel` (see pixelOf).
  draw(traces) {
    const count = Math.min(traces.length, MOST_TRACES);
    for (let t = 0; t < count; ++t) {
      this.findSpans(traces[t], this.spans.subarray(2 * this.width * t, 2 * this.width * (t + 1)));
      this.tracePixels[t] = traces[t].pixel;
    }
    const used = 2 * this.width * count;
    if (count === this.shownCount && this.same(used)) return;
    this.pixels.fill(0);
    for (let t = 0; t < count; ++t) this.paint(this.spans.subarray(2 * this.width * t), this.tracePixels[t]);
    this.context.putImageData(this.image, 0, 0);
    this.shown.set(this.spans.subarray(0, used));
    this.shownPixels.set(this.tracePixels);
    this.shownCount = count;
  }

  same(used) {
    for (let i = 0; i < used; ++i) if (this.spans[i] !== this.shown[i]) return false;
    for (let t = 0; t < this.shownCount; ++t) if (this.tracePixels[t] !== this.shownPixels[t]) return false;
    return true;
  }

  // Column x's rows: from the lowest to the highest level of the samples that fall in it, and
  // the step to them from the level before; a column no sample falls in holds that level.
  findSpans({samples, offset = 0, stride = 1, frames, scale}, spans) {
    const {width, height} = this;
    if (frames < 2) {
      spans.fill(-1);
      return;
    }
    let peak = 0;
    for (let i = 0, at = offset; i < frames; ++i, at += stride) peak = Math.max(peak, samples[at] - REST_LEVEL);
    const yPerLevel = (height - 2 * MARGIN - LINE) / scale.fit(peak);
    const bottom = height - MARGIN - LINE;
    const xPerFrame = (width - 1) / (frames - 1);
    let column = 0;
    let last = Math.round(bottom - (samples[offset] - REST_LEVEL) * yPerLevel);
    let low = last;
    let high = last;
    for (let i = 1, at = offset + stride; i < frames; ++i, at += stride) {
      const y = Math.round(bottom - (samples[at] - REST_LEVEL) * yPerLevel);
      const x = Math.round(i * xPerFrame);
      if (x !== column) {
        spans[2 * column] = low;
        spans[2 * column + 1] = high;
        for (let c = column + 1; c < x; ++c) {
          spans[2 * c] = last;
          spans[2 * c + 1] = last;
        }
        column = x;
        low = Math.min(last, y);
        high = Math.max(last, y);
      } else {
        low = Math.min(low, y);
        high = Math.max(high, y);
      }
      last = y;
    }
    spans[2 * column] = low;
    spans[2 * column + 1] = high;
  }

  paint(spans, pixel) {
    const {width, pixels} = this;
    for (let x = 0; x < width; ++x) {
      const low = spans[2 * x];
      if (low < 0) continue;
      for (let y = low, at = low * width + x; y < spans[2 * x + 1] + LINE; ++y, at += width) pixels[at] = pixel;
    }
  }
}
