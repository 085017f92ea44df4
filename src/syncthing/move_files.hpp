#pragma once
// The file-level pieces a move of the companies folder is made of, shared by its carrying, its undo and its
// finish: looking at entries without following links, copying a file under a name the engine never takes
// for a document and reading it back, and the failures of the system calls with their errno.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/kernel_copy.hpp"

namespace durnavel::syncthing::move_files {

// A system call's failure: the system's words for the log, the user's words from its errno.
struct SystemFailure : std::runtime_error {
  int error;
  SystemFailure(const std::string& what, int e) : std::runtime_error(what), error(e) {}
};

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error = errno);

// lstat: a link is looked at, never followed.
bool stat_of(const std::filesystem::path& path, struct stat& info);
bool present(const std::filesystem::path& path);
std::int64_t nanoseconds(const struct timespec& t);
// Files, folders and links are documents; sockets, pipes and devices are not, and stay where they are.
bool is_document(const struct stat& info);
// The folder's names, sorted. Throws SystemFailure.
std::vector<std::filesystem::path> names_in(const std::filesystem::path& folder);

// The name a copy has until it is whole and compared: one the engine takes for its own temporary file, never
// for a document.
std::filesystem::path temporary_name(const std::filesystem::path& target);
bool is_temporary_name(const std::filesystem::path& name);

void set_times(const std::filesystem::path& path, const struct stat& info);
std::string link_target(const std::filesystem::path& link);
bool same_link(const std::filesystem::path& a, const std::filesystem::path& b) noexcept;

// Two read buffers, made once for a whole move rather than for every file.
struct CompareBuffers {
  explicit CompareBuffers(std::size_t size = std::size_t{1} << 20);
  std::size_t size;
  std::unique_ptr<char[]> a;
  std::unique_ptr<char[]> b;
};
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b, CompareBuffers& buffers);

// Copies the regular file `from` into `to` (made exclusively) with its modes and times, then reads both back
// and compares them. Answers the original's stat as read on the open file before its first byte was copied:
// what the copy is a copy of. `heard` (when given) hears the bytes copied so far. Throws SystemFailure; a
// copy that differs throws with EIO.
struct stat copy_checked(const std::filesystem::path& from, const std::filesystem::path& to,
                         CompareBuffers& buffers, const CopiedBytes& heard = {});

// Removes the file or link at `original`, seen as `seen`, only while it is still that: no one writing to it,
// nothing written since. It is first renamed aside (a save by its name from then on makes a new file), then
// held under a read lease (which no one holding it open for writing lets us take, and which keeps anyone from
// opening it for writing until it is gone) and looked at once more. Anything else puts it back. `after` gets
// the file's stat once removed, for the other names of a hard link. Never throws.
bool remove_if_still(const std::filesystem::path& original, const struct stat& seen,
                     struct stat* after) noexcept;

// Whether `name` is one remove_if_still holds a file under (a program ended while it held one leaves the file
// there), and the file's own name when it can be told (a very long one is held under its hash).
bool is_holding_name(const std::filesystem::path& name);
std::optional<std::filesystem::path> held_original(const std::filesystem::path& name);

// Removes, below `place`, every entry under a move's temporary name: what a move that stopped without its
// record left. Answers how many went. Never throws.
std::size_t clear_move_leftovers(const std::filesystem::path& place) noexcept;

}  // namespace durnavel::syncthing::move_files
