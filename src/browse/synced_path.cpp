#include "browse/synced_path.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/failure.hpp"
#include "base/unicode_text.hpp"
#include "browse/disk_name.hpp"

namespace durnavel::browse {

namespace fs = std::filesystem;

namespace {

// The final path of an existing item with every link, "." and ".." resolved; nullopt when it cannot be
// reached.
std::optional<std::string> canonical(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// Whether `rel` is in the separators' Windows form, where a backslash separates; a path with any "/" is in
// key form, and its backslashes belong to names.
bool backslash_separates(std::string_view rel) { return rel.find('/') == std::string_view::npos; }

// Non-empty segments of `rel` split at "/" (and at "\\" in the Windows form); throws "Camí no vàlid" for "." and "..", and for a
// NUL byte, which the system would read as the end of the path.
std::vector<std::string> segments_of(std::string_view rel) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t end = rel.find_first_of(backslash_separates(rel) ? "/\\" : "/", start);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view segment = rel.substr(start, end - start);
    if (!segment.empty()) {
      if (segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos) {
        throw Failure(std::string(text::invalid_path));
      }
      segments.emplace_back(segment);
    }
    start = end + 1;
  }
  return segments;
}

bool lies_inside(const std::string& item, const std::string& root) {
  if (root == "/") return true;
  return item == root ||
         (item.size() > root.size() && item.compare(0, root.size(), root) == 0 && item[root.size()] == '/');
}

std::string canonical_root(const fs::path& root) {
  auto resolved = canonical(root.string());
  if (!resolved) throw Failure(std::string(text::folder_missing));
  return *resolved;
}

// A segment that holds escaped bytes names the file with those bytes, unless a file answers to the
// segment exactly as written.
std::string disk_segment(const std::string& directory, const std::string& segment) {
  auto bytes = unescaped_disk_name(segment);
  if (!bytes) return segment;
  struct stat info {};
  const std::string exact = directory + "/" + segment;
  if (::lstat(exact.c_str(), &info) == 0 || errno != ENOENT) return segment;
  return *bytes;
}

std::string resolve_segments(const std::string& root, std::vector<std::string>& segments, std::size_t count) {
  std::string joined = root;
  for (std::size_t i = 0; i < count; ++i) {
    segments[i] = disk_segment(joined, segments[i]);
    if (joined.back() != '/') joined += '/';
    joined += segments[i];
  }
  auto resolved = canonical(joined);
  if (!resolved) throw Failure(std::string(text::item_gone));
  if (!lies_inside(*resolved, root)) throw Failure(std::string(text::invalid_path));
  return *resolved;
}

// Without openat2: one component at a time, refusing any link.
int walk_without_links(int root_fd, const std::string& below) {
  UniqueFd current(::openat(root_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::size_t start = 0;
  while (current.get() >= 0 && start < below.size()) {
    std::size_t end = below.find('/', start);
    if (end == std::string::npos) end = below.size();
    const std::string name = below.substr(start, end - start);
    UniqueFd next(::openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (next.get() >= 0 && ::fstat(next.get(), &info) == 0 && S_ISLNK(info.st_mode)) {
      errno = ELOOP;
      return -1;
    }
    current = std::move(next);
    start = end + 1;
  }
  return current.release();
}

// Opens `resolved`, a canonical path at or below the canonical `base`, beneath a descriptor of the base
// with no link followed on the way. Canonical paths hold no link, so a link met now was put there after
// the check: "Camí no vàlid". An item gone meanwhile: "Aquest element ja no és en aquest ordinador".
UniqueFd open_below(const std::string& base, const std::string& resolved) {
  UniqueFd root_fd(::open(base.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root_fd.get() < 0) throw Failure(std::string(text::folder_missing));
  std::string below =
      resolved.size() > base.size() ? resolved.substr(base == "/" ? 1 : base.size() + 1) : ".";
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0; attempt < 64; ++attempt) {
    long fd = ::syscall(SYS_openat2, root_fd.get(), below.c_str(), &how, sizeof how);
    if (fd < 0 && errno == ENOSYS) fd = walk_without_links(root_fd.get(), below);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    if (errno == EAGAIN || errno == EINTR) continue;  // a rename elsewhere raced the walk: try again
    if (errno == ELOOP || errno == EXDEV) throw Failure(std::string(text::invalid_path));
    break;
  }
  throw Failure(std::string(text::item_gone));
}
}  // namespace

std::string normalize_rel_path(std::string_view rel) {
  std::string slashed(rel);
  if (backslash_separates(rel)) {
    for (char& c : slashed) {
      if (c == '\\') c = '/';
    }
  }
  std::string nfc = unicode::to_nfc(slashed);
  const std::size_t first = nfc.find_first_not_of('/');
  std::string key = "/";
  if (first != std::string::npos) key.append(nfc, first, std::string::npos);
  return key;
}

HeldPath hold_inside(const fs::path& root, std::string_view rel) {
  const std::string base = canonical_root(root);
  auto segments = segments_of(rel);
  const std::string resolved = resolve_segments(base, segments, segments.size());
  return {open_below(base, resolved), resolved};
}

fs::path resolve_inside(const fs::path& root, std::string_view rel) { return hold_inside(root, rel).path; }

fs::path resolve_synced_path(const std::optional<std::string>& folder_path, std::string_view rel) {
  if (!folder_path) throw Failure(std::string(text::no_folder));
  return resolve_inside(*folder_path, rel);
}

SyncedItem resolve_item_inside(const fs::path& root, std::string_view rel) {
  HeldItem item = hold_item_inside(root, rel);
  if (item.name == ".") return {item.path, item.path.parent_path()};
  return {item.path, item.parent.path};
}

HeldItem hold_item_inside(const fs::path& root, std::string_view rel) {
  const std::string base = canonical_root(root);
  auto segments = segments_of(rel);
  // The item and what it leads to must both pass the gate, so a link that leaves the folder is refused
  // here exactly as for resolve_inside.
  const std::string resolved = resolve_segments(base, segments, segments.size());
  if (segments.empty()) return {{open_below(base, base), base}, ".", resolved};
  const std::string parent = resolve_segments(base, segments, segments.size() - 1);
  HeldPath held{open_below(base, parent), parent};
  fs::path path = fs::path(parent) / segments.back();
  return {std::move(held), segments.back(), std::move(path)};
}

bool is_plain_file(const fs::path& item) {
  struct stat info {};
  return ::lstat(item.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_plain_file(const HeldItem& item, struct stat* info) {
  struct stat own {};
  struct stat* out = info ? info : &own;
  return ::fstatat(item.parent.fd.get(), item.name.c_str(), out, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(out->st_mode);
}

bool is_directory(const HeldPath& held) {
  struct stat info {};
  return ::fstat(held.fd.get(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace durnavel::browse
