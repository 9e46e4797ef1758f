// One oscilloscope trace of a block's samples, scaled to the signal: a chip at rest outputs the
// lowest sample value, so that level is the trace's baseline at the bottom, and the height
// follows the trace's own recent peak above it (auto-gain), so that a quiet voice draws a wave
// as visible as a loud one while a silent one stays a flat line on the baseline.
export const REST_LEVEL = -32768;

// About one volume step of one channel: below it a trace is not stretched any further, so the
// smallest steps of a voice near silence stay small.
const SMALLEST_RANGE = 512;
// The peak held from one drawn block to the next, falling by this factor each time, so that the
// height settles on a voice's level instead of jumping with each block.
const PEAK_HOLD = 0.9;
const MARGIN = 3;  // pixels kept free above and below the trace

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

// samples[offset + i * stride] for frames i = 0 ... frames - 1, across the whole canvas.
export function drawTrace(context, samples, {offset = 0, stride = 1, frames, scale, colour}) {
  const {width, height} = context.canvas;
  if (frames < 2) return;
  let peak = 0;
  for (let i = 0, at = offset; i < frames; ++i, at += stride) peak = Math.max(peak, samples[at] - REST_LEVEL);
  const yPerLevel = (height - 2 * MARGIN) / scale.fit(peak);
  const xPerFrame = width / (frames - 1);
  context.strokeStyle = colour;
  context.lineWidth = 1.5;
  context.beginPath();
  for (let i = 0, at = offset; i < frames; ++i, at += stride) {
    const y = height - MARGIN - (samples[at] - REST_LEVEL) * yPerLevel;
    if (i === 0) context.moveTo(0, y);
    else context.lineTo(i * xPerFrame, y);
  }
  context.stroke();
}
