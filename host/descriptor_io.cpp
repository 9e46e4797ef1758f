/*
 * Implements libsndfile's virtual file callbacks over a POSIX descriptor. StartDescriptorIo comes
 * first, since it records the descriptor and the base that the callbacks translate positions by.
 * The library's writes and WriteAll both go through WriteSome, so the first failure of either
 * stays in io.error.
 */
#include "descriptor_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

size_t WriteSome(DescriptorIo& io, const void* data, size_t bytes) {
  size_t done = 0;
  // write may take only a part: if 60 of 100 bytes go, the next pass offers the 40 from offset 60.
  while (done < bytes) {
    const ssize_t written =
        write(io.descriptor, static_cast<const char*>(data) + done, bytes - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so it is recorded as EIO; a later failure does not replace the
    // first.
    if (io.error == 0) io.error = written < 0 ? errno : EIO;
    break;
  }
  return done;
}

DescriptorIo& Io(void* user_data) {
  return *static_cast<DescriptorIo*>(user_data);
}

sf_count_t Length(void* user_data) {
  const DescriptorIo& io = Io(user_data);
  struct stat status {};
  if (fstat(io.descriptor, &status) != 0) return -1;
  // A file of 1000 bytes handed over at 200 is 800 long to the library.
  return std::max<sf_count_t>(0, status.st_size - io.base);
}

sf_count_t Seek(sf_count_t offset, int whence, void* user_data) {
  const DescriptorIo& io = Io(user_data);
  // Only SEEK_SET counts from the start and needs the base: with base 200, offset 10 goes to 210
  // and 10 is returned.
  const off_t at = lseek(io.descriptor, whence == SEEK_SET ? offset + io.base : offset, whence);
  return at < 0 ? -1 : at - io.base;
}

sf_count_t Read(void* data, sf_count_t bytes, void* user_data) {
  const DescriptorIo& io = Io(user_data);
  sf_count_t done = 0;
  while (done < bytes) {
    const ssize_t got =
        read(io.descriptor, static_cast<char*>(data) + done, static_cast<size_t>(bytes - done));
    if (got > 0) {
      done += got;
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return done;
}

sf_count_t Write(const void* data, sf_count_t bytes, void* user_data) {
  DescriptorIo& io = Io(user_data);
  return static_cast<sf_count_t>(WriteSome(io, data, static_cast<size_t>(bytes)));
}

sf_count_t Tell(void* user_data) {
  const DescriptorIo& io = Io(user_data);
  const off_t at = lseek(io.descriptor, 0, SEEK_CUR);
  return at < 0 ? -1 : at - io.base;
}

}  // namespace

bool StartDescriptorIo(DescriptorIo& io, int descriptor) {
  io = {};
  io.descriptor = descriptor;
  io.base = lseek(descriptor, 0, SEEK_CUR);
  // On a pipe lseek gives -1, hence false.
  return io.base >= 0;
}

SF_VIRTUAL_IO DescriptorOperations() {
  return {Length, Seek, Read, Write, Tell};
}

bool WriteAll(DescriptorIo& io, const void* data, size_t bytes) {
  return WriteSome(io, data, bytes) == bytes;
}
