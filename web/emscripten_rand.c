/* rand() as the C library of the WebAssembly build computes it, for the Linux host: preloaded
 * into `kelmar render`, it gives the Linux render the random sequence that the engine meets in
 * the browser, so that the two builds' sound can be compared byte for byte. The generator is a
 * 64-bit linear congruential one whose state starts at 0 and whose result is the state's top
 * 31 bits; one state for the whole process, as in the single-threaded WebAssembly instance. */
static unsigned long long state;

int rand(void) {
  state = 6364136223846793005ULL * state + 1;
  return (int)(state >> 33);
}

void srand(unsigned seed) {
  state = seed - 1;
}
