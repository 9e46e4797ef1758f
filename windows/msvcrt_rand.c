/* rand() as the Windows C runtime (msvcrt) computes it, for the Linux host: preloaded into
 * `kelmar render`, it gives the Linux render the random sequence that the plug-in meets under
 * Windows, so the two systems' sound can be compared byte for byte. msvcrt keeps the
 * generator's state per thread, starting at 1 on every new thread. */
static __thread unsigned int holdrand = 1;

int rand(void) {
  holdrand = holdrand * 214013u + 2531011u;
  return (int)((holdrand >> 16) & 0x7fff);
}
