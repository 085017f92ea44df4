#pragma once
// A file's bytes copied from one descriptor to another by the kernel where it can (copy_file_range, which
// also shares blocks on a file system that can), else through a buffer.
#include <cstdint>
#include <functional>

namespace durnavel {

// Told how many bytes have been copied so far, now and then during a long copy.
using CopiedBytes = std::function<void(std::uint64_t)>;

// Copies from both descriptors' current offsets to the end of `from`. Answers 0, or the errno of the
// read or write that failed. With `copied`, the kernel copies in pieces so that it can be told how far.
int kernel_copy(int from, int to, const CopiedBytes& copied = {}) noexcept;

}  // namespace durnavel
