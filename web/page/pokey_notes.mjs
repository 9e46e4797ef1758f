// What a channel sounds like, from the register values of one player call and the chip's
// clock rules: the divider's period in machine cycles (base clock of 28 or 112 cycles, the
// machine clock for positions 0 and 2, 16-bit joined pairs), the tone's frequency (the output
// flips at every period, so a pure tone's frequency is half the event rate), its nearest note,
// the distortion by name, and the joins and filters.
export const MACHINE_CLOCK = 1773447;

const LOWEST_NOTE = 16;  // Hz, about C0
const HIGHEST_NOTE = 20000;
const NOTE_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

// By AUDC bits 7-5.
export const DISTORTIONS = ['5-bit + noise', '5-bit poly', '5+4-bit poly', '5-bit poly',
                            'noise', 'pure tone', '4-bit poly', 'pure tone'];

const HI_CLOCK = [0x40, 0x00, 0x20, 0x00];
const JOIN_HI = [0x00, 0x10, 0x00, 0x08];
const JOIN_LO = [0x10, 0x00, 0x08, 0x00];
const FILTERED_BY = [0x04, 0x02, 0x00, 0x00];  // positions 0 and 1, filtered by 2 and 3

export function noteName(frequency) {
  const midi = Math.round(69 + 12 * Math.log2(frequency / 440));
  return NOTE_NAMES[((midi % 12) + 12) % 12] + (Math.floor(midi / 12) - 1);
}

// regs: {chips, audctl[2], audf[], audc[]}; returns one description per channel.
export function describeChannels(regs) {
  const channels = [];
  for (let c = 0; c < 4 * regs.chips; ++c) {
    const position = c & 3;
    const audctl = regs.audctl[c >> 2];
    const audf = regs.audf[c];
    const audc = regs.audc[c];
    const divider = audctl & 0x01 ? 112 : 28;
    const channel = {
      channel: c,
      audf,
      audc,
      audctl,
      volume: audc & 15,
      volumeOnly: (audc & 0x10) !== 0,
      distortion: DISTORTIONS[audc >> 5],
      joinedLow: (audctl & JOIN_LO[position]) !== 0,  // the low half of a 16-bit pair
      joinedHigh: (audctl & JOIN_HI[position]) !== 0,
      machineClock: false,
      slowClock: (audctl & 0x01) !== 0,
      filteredBy: audctl & FILTERED_BY[position] ? c + 2 : -1,
      period: 0,
      frequency: 0,
      note: '',
    };
    if (channel.joinedHigh) {
      const low = regs.audf[c - 1];
      channel.machineClock = (audctl & HI_CLOCK[position - 1]) !== 0;
      channel.period = channel.machineClock ? low + 256 * audf + 7 : divider * (low + 256 * audf + 1);
    } else if (!channel.joinedLow) {
      channel.machineClock = (audctl & HI_CLOCK[position]) !== 0;
      channel.period = channel.machineClock ? audf + 4 : divider * (audf + 1);
    }
    if (channel.period > 0) {
      channel.frequency = MACHINE_CLOCK / (2 * channel.period);
      // A note name only where one can be heard as a pitch.
      if (channel.frequency >= LOWEST_NOTE && channel.frequency <= HIGHEST_NOTE) {
        channel.note = noteName(channel.frequency);
      }
    }
    channels.push(channel);
  }
  return channels;
}
