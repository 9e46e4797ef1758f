/* The first values of rand() from an unseeded start: built for WebAssembly it shows the
 * browser build's generator, built natively and run with the preload it shows what
 * `kelmar render` gets; the two outputs must be equal. */
#include <stdio.h>
#include <stdlib.h>

int main(void) {
  for (int i = 0; i < 16; ++i) printf("%d\n", rand());
  return 0;
}
