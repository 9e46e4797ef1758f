// libsndfile's file operations over a descriptor that kelmar holds, so that every write the
// library makes is seen here, those its encoders make as the file closes included: the MP3
// writer of the libsndfile we use reports full counts and a clean close on a full disk, and
// only the failed write itself tells. Positions count from where the descriptor stood when it
// was handed over, so a sound written into standard output after other data leaves that data be.
#pragma once
#include <sndfile.h>
#include <sys/types.h>

struct DescriptorIo {
  int descriptor = -1;
  off_t base = 0;  // the descriptor's offset when it was handed over
  int error = 0;   // errno of the first write that failed; 0 while none has
};

// Starts on a seekable descriptor; false when it cannot seek.
bool StartDescriptorIo(DescriptorIo& io, int descriptor);
// The operations, each taking the DescriptorIo as its user data.
SF_VIRTUAL_IO DescriptorOperations();
// Writes all of data, recording the first error in io; false when some of it was not written.
bool WriteAll(DescriptorIo& io, const void* data, size_t bytes);
