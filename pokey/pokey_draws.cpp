// Taking over glibc's rand() state for the event loop's draws, and checking once per process
// that rand() here is that generator.
#include "pokey_draws.h"

#include <cstring>

#if defined(__GLIBC__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#include <gnu/lib-names.h>
#define KELMAR_TAKE_OVER_GLIBC_RAND 1
#endif

DrawState Draws = {kDrawsFree, 0, 0, 0, {}};

#if defined(KELMAR_TAKE_OVER_GLIBC_RAND)
namespace {

// setstate()'s state: a header word (rear index * 5 + type) followed by the words. Types 1 to 4
// are additive generators; type 0 is the linear one, which is left to rand().
constexpr int32_t kTypes = 5;
constexpr uint32_t kDegreeOf[kTypes] = {0, 7, 15, 31, 63};
constexpr uint32_t kSeparationOf[kTypes] = {0, 3, 1, 3, 1};

// What the C library draws from while the loop holds its state: a valid state of type 3 whose
// rear index is 0.
int32_t StandInWords[1 + kMaxGeneratorDegree] = {3};
char* const StandIn = reinterpret_cast<char*>(StandInWords);

char* LibraryState = nullptr;  // the header of the state taken over
int32_t LibraryType = 0;

// The type, rear index and words of the state that setstate() handed out at `header`.
bool ReadState(const char* header, int32_t* type, DrawState* into) {
  int32_t word0;
  std::memcpy(&word0, header, sizeof word0);
  if (word0 < 0 || word0 % kTypes == 0) return false;
  *type = word0 % kTypes;
  into->degree = kDegreeOf[*type];
  into->rear = static_cast<uint32_t>(word0 / kTypes);
  if (into->rear >= into->degree) return false;
  into->front = (into->rear + kSeparationOf[*type]) % into->degree;
  std::memcpy(into->words, header + 4, 4 * into->degree);
  return true;
}

void WriteState(char* header, int32_t type, const DrawState& from) {
  const int32_t word0 = static_cast<int32_t>(from.rear) * kTypes + type;
  std::memcpy(header, &word0, sizeof word0);
  std::memcpy(header + 4, from.words, 4 * from.degree);
}

// The answers of CheckRand.
constexpr int kRandIsNotLibraryGenerator = 0;
constexpr int kRandIsLibraryGenerator = 1;
constexpr int kRandUnknown = -1;  // the linear generator is set now: ask again later

// Whether the rand() that this code calls is glibc's, and its values are the steps on the
// state that setstate() hands out: rand() is drawn a few dozen times and its state then put
// back as it was, so the check itself leaves the sequence alone.
int CheckRand() {
  void* const libc = dlopen(LIBC_SO, RTLD_LAZY | RTLD_NOLOAD);
  if (libc == nullptr) return kRandIsNotLibraryGenerator;
  void* const library_rand = dlsym(libc, "rand");
  dlclose(libc);
  // A rand() defined elsewhere (a test's, a preloaded one) has nothing to do with the state.
  if (library_rand != reinterpret_cast<void*>(&rand)) return kRandIsNotLibraryGenerator;

  char* const header = setstate(StandIn);
  if (header == nullptr) return kRandIsNotLibraryGenerator;
  DrawState copy;
  int32_t type;
  const bool additive = ReadState(header, &type, &copy);
  setstate(header);
  if (!additive) return kRandUnknown;
  // The state is only as long as its type says: a caller's initstate() buffer may be short.
  alignas(int32_t) char saved[sizeof StandInWords];
  const size_t state_bytes = 4 * (1 + copy.degree);
  std::memcpy(saved, header, state_bytes);

  constexpr int kProbeDraws = 2 * kMaxGeneratorDegree + 2;
  uint32_t drawn[kProbeDraws];
  for (uint32_t& value : drawn) value = static_cast<uint32_t>(rand());
  // Back to the state before the probe: setstate() stores the position into the header, so
  // the saved words and header are put back after that and then read in.
  setstate(StandIn);
  std::memcpy(header, saved, state_bytes);
  setstate(header);

  for (const uint32_t value : drawn) {
    if (StepGenerator(copy) != value) return kRandIsNotLibraryGenerator;
  }
  return kRandIsLibraryGenerator;
}

// CheckRand's answer, once it knows.
int Usable = kRandUnknown;

bool RandIsLibraryGenerator() {
  if (Usable == kRandUnknown) Usable = CheckRand();
  return Usable == kRandIsLibraryGenerator;
}

bool TakeOver() {
  if (!RandIsLibraryGenerator()) return false;
  char* const header = setstate(StandIn);
  if (header == nullptr) return false;
  if (!ReadState(header, &LibraryType, &Draws)) {
    setstate(header);  // the linear generator, say, which someone chose with initstate()
    return false;
  }
  LibraryState = header;
  return true;
}

}  // namespace

uint32_t DrawOutsideState() {
  if (Draws.mode == kDrawsFree && TakeOver()) {
    Draws.mode = kDrawsTakenOver;
    return DrawRandom();
  }
  Draws.mode = kDrawsByCall;
  return static_cast<uint32_t>(rand());
}

void GiveDrawsBack() {
  WriteState(LibraryState, LibraryType, Draws);
  setstate(LibraryState);
  LibraryState = nullptr;
}

bool DrawsTakeOverLibraryState() {
  return RandIsLibraryGenerator();
}

#else

uint32_t DrawOutsideState() {
  Draws.mode = kDrawsByCall;
  return static_cast<uint32_t>(rand());
}

void GiveDrawsBack() {}

bool DrawsTakeOverLibraryState() {
  return false;
}

#endif
