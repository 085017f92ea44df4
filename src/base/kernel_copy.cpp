#include "base/kernel_copy.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace durnavel {

int kernel_copy(int from, int to, const CopiedBytes& copied_bytes) noexcept {
  bool in_kernel = true;
  char buffer[1 << 16];
  std::uint64_t total = 0;
  const std::size_t piece = copied_bytes ? std::size_t{4} << 20 : std::size_t{1} << 30;
  for (;;) {
    if (in_kernel) {
      const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, piece, 0);
      if (copied > 0) {
        total += static_cast<std::uint64_t>(copied);
        if (copied_bytes) copied_bytes(total);
        continue;
      }
      if (copied == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
      in_kernel = false;  // both offsets stand where the kernel left them
    }
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
    total += static_cast<std::uint64_t>(got);
    if (copied_bytes && total % piece < static_cast<std::uint64_t>(got)) copied_bytes(total);
  }
}

}  // namespace durnavel
