// The companies folder moved onto another file system (an ext4 disk image, a tmpfs) against what a careful
// user would do by hand: `cp -a`, `sync`, `diff -r` to read the copy back, `rm -rf` of the old place. Two
// shapes: 20,000 documents in 50 client folders with sub-folders, and 3,000 documents beside one 400 MB
// file. Goal: at most 1.5x the plain copy.
//
// Both contenders start from the same place: a fresh copy of the same tree on the source disk, written and
// synced just before, so its pages are equally warm for both. They alternate, and the order flips each
// round. The move runs as the program runs it: plan, carry, finish.
//
// Needs root to mount the image and the tmpfs; a case that cannot be mounted is skipped with its reason
// (the tmpfs falls back on /dev/shm).
// Run: cmake --build build --target folder_move_bench && build/bench/folder_move_bench [rounds] [case…]
//   cases: ext4-nested ext4-big tmpfs-nested tmpfs-big (all by default)
#include <fcntl.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "syncthing/folder_location.hpp"
#include "syncthing/folder_move.hpp"
#include "syncthing/move_finish.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace durnavel;
using namespace durnavel::bench;

int spawn(std::vector<std::string> args, bool quiet = false) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void must(std::vector<std::string> args) {
  if (spawn(args) != 0) {
    std::fprintf(stderr, "failed: %s\n", args[0].c_str());
    std::exit(1);
  }
}

void sync_fs(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0) std::abort();
  ::close(fd);
}

// Bytes that differ from file to file, so that no file system can share or skip them.
void write_document(const fs::path& path, std::size_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < size; i += 8) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    std::memcpy(bytes.data() + i, &x, std::min<std::size_t>(8, size - i));
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// A companies folder as the engine leaves it: its marker and ignore list, then `fill` adds the documents.
void make_companies(const fs::path& root, const std::function<void(const fs::path&)>& fill) {
  fs::create_directories(root / std::string(syncthing::kFolderMarker));
  std::ofstream(root / ".stignore") << "*.tmp\n";
  fill(root);
}

// 50 clients × 4 years × 2 kinds × 50 documents of 2-60 kB (about 600 MB).
void nested(const fs::path& root) {
  std::uint64_t n = 0;
  for (int client = 0; client < 50; ++client) {
    for (int year = 2022; year < 2026; ++year) {
      for (const char* kind : {"Factures", "Nòmines"}) {
        const auto dir = root / ("Client " + std::to_string(client)) / std::to_string(year) / kind;
        fs::create_directories(dir);
        for (int i = 0; i < 50; ++i, ++n)
          write_document(dir / ("document " + std::to_string(i) + ".pdf"), 2000 + (n * 7919) % 58000, n);
      }
    }
  }
}

// 3,000 documents of 2-60 kB in 10 client folders, and one 400 MB file at the top.
void big(const fs::path& root) {
  for (std::uint64_t n = 0; n < 3000; ++n) {
    const auto dir = root / ("Client " + std::to_string(n % 10));
    fs::create_directories(dir);
    write_document(dir / ("document " + std::to_string(n) + ".pdf"), 2000 + (n * 7919) % 58000, n);
  }
  write_document(root / "còpia de seguretat.zip", 400u << 20, 7);
}

struct Mounted {
  fs::path path;
  std::string skipped;  // why there is none
  bool ours = false;    // mounted here, unmounted at the end
  void release() {
    if (ours && ::umount(path.c_str()) != 0)
      ::umount2(path.c_str(), MNT_DETACH);
    else if (!ours && path.string().starts_with("/dev/shm/"))
      fs::remove_all(path);
    ours = false;
  }
  ~Mounted() { release(); }
};

void mount_ext4(const fs::path& scratch, Mounted& place) {
  const auto image = scratch / "disk.img";
  place.path = scratch / "ext4";
  fs::create_directories(place.path);
  std::ofstream(image).close();
  fs::resize_file(image, 4ull << 30);
  if (spawn({"mkfs.ext4", "-q", "-F", image.string()}, true) != 0) {
    place.skipped = "mkfs.ext4 is missing or failed";
    return;
  }
  if (spawn({"mount", "-o", "loop", image.string(), place.path.string()}, true) != 0) {
    place.skipped = "mounting an ext4 disk image is not allowed here (needs root and loop devices)";
    return;
  }
  place.ours = true;
}

void mount_tmpfs(const fs::path& scratch, Mounted& place) {
  place.path = scratch / "tmpfs";
  fs::create_directories(place.path);
  if (::mount("tmpfs", place.path.c_str(), "tmpfs", 0, "size=3g") == 0) {
    place.ours = true;
    return;
  }
  struct statfs info {};
  if (::statfs("/dev/shm", &info) == 0 && info.f_type == TMPFS_MAGIC) {
    std::string pattern = "/dev/shm/durnavel-move-bench-XXXXXX";
    if (::mkdtemp(pattern.data())) {
      place.path = pattern;
      return;
    }
  }
  place.skipped =
      std::string("no tmpfs can be mounted here (") + std::strerror(errno) + ") nor used at /dev/shm";
}

struct Case {
  std::string name;
  const fs::path* master;
  const fs::path* source;  // the disk moved from
  Mounted* target;
};

// Seconds a contender took to have the copy on disk and read back, and then to remove the old place.
struct Took {
  double copy = 0;
  double remove = 0;
  double whole() const { return copy + remove; }
};

double seconds_since(Steady::time_point start) { return millis(Steady::now() - start) / 1000; }

// The move as the program makes it onto an empty place the user chose.
Took move_ours(const fs::path& from, const fs::path& to, std::size_t& steps) {
  Took took;
  auto start = Steady::now();
  fs::create_directories(to);
  auto plan = syncthing::plan_folder_move(from, to);
  auto move = syncthing::move_folder_content(std::move(plan),
                                             [&](const syncthing::MoveCount& count) { steps = count.total; });
  took.copy = seconds_since(start);
  start = Steady::now();
  syncthing::deleted_meanwhile(move);
  syncthing::finish_folder_move(move);
  took.remove = seconds_since(start);
  return took;
}

Took move_plain(const fs::path& from, const fs::path& to) {
  Took took;
  auto start = Steady::now();
  must({"cp", "-a", from.string(), to.string()});
  must({"sync", "-f", to.string()});
  must({"diff", "-r", from.string(), to.string()});
  took.copy = seconds_since(start);
  start = Steady::now();
  must({"rm", "-rf", from.string()});
  took.remove = seconds_since(start);
  return took;
}

double median_of(const std::vector<Took>& runs, double (*part)(const Took&)) {
  std::vector<double> values;
  for (const auto& run : runs) values.push_back(part(run));
  return median(values);
}

// A fresh copy of the master on the source disk, its pages written and in cache.
fs::path fresh_source(const fs::path& master, const fs::path& source) {
  const auto from = source / "EMPRESES";
  fs::remove_all(from);
  must({"cp", "-a", master.string(), from.string()});
  sync_fs(from);
  return from;
}

void clear(const fs::path& target) {
  for (const auto& entry : fs::directory_iterator(target))
    if (entry.path().filename() != "lost+found") fs::remove_all(entry.path());
  sync_fs(target);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<std::string> wanted(argv + std::min(argc, 2), argv + argc);
  const auto want = [&](const std::string& name) {
    return wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end();
  };

  // The temporary folder's disk, which must be neither target, holds the image and is the source for the
  // tmpfs. /dev/shm, where it is a tmpfs, holds the trees and is the source for the ext4 image: removing
  // 20,000 files there costs both contenders little.
  std::string pattern = (fs::temp_directory_path() / "durnavel-move-bench-XXXXXX").string();
  const fs::path scratch = ::mkdtemp(pattern.data());
  fs::path memory = scratch / "memory";
  struct statfs shm {};
  std::string shm_pattern = "/dev/shm/durnavel-move-bench-XXXXXX";
  if (::statfs("/dev/shm", &shm) == 0 && shm.f_type == TMPFS_MAGIC && ::mkdtemp(shm_pattern.data()))
    memory = shm_pattern;
  const auto disk_source = scratch / "source";
  fs::create_directories(disk_source);
  Mounted ext4, tmpfs;
  if (want("ext4-nested") || want("ext4-big")) mount_ext4(scratch, ext4);
  if (want("tmpfs-nested") || want("tmpfs-big")) mount_tmpfs(scratch, tmpfs);

  const auto clean_up = [&] {
    ext4.release();
    tmpfs.release();
    fs::remove_all(memory);
    fs::remove_all(scratch);
  };
  const auto nested_master = memory / "nested";
  const auto big_master = memory / "big";
  if (want("ext4-nested") || want("tmpfs-nested")) make_companies(nested_master, nested);
  if (want("ext4-big") || want("tmpfs-big")) make_companies(big_master, big);

  const std::vector<Case> cases{{"ext4-nested", &nested_master, &memory, &ext4},
                                {"ext4-big", &big_master, &memory, &ext4},
                                {"tmpfs-nested", &nested_master, &disk_source, &tmpfs},
                                {"tmpfs-big", &big_master, &disk_source, &tmpfs}};
  std::printf(
      "Moved onto another file system (onto ext4 from /dev/shm, onto tmpfs from %s), %d rounds, "
      "alternating;\n"
      "the source freshly written and synced (warm) before each contender. Each time: copied and read back + "
      "old place removed.\n"
      "ours = plan, carry, finish; plain = cp -a, sync -f, diff -r + rm -rf.\n",
      fs::temp_directory_path().c_str(), rounds);
  for (const auto& c : cases) {
    if (!want(c.name)) continue;
    if (!c.target->skipped.empty()) {
      std::printf("%-13s skipped: %s\n", c.name.c_str(), c.target->skipped.c_str());
      continue;
    }
    std::vector<Took> ours, plain;
    std::size_t steps = 0;
    const auto to = c.target->path / "EMPRESES";
    for (int round = 0; round < rounds; ++round) {
      for (int turn = 0; turn < 2; ++turn) {
        const bool ours_now = (turn == 0) == (round % 2 == 0);
        const auto from = fresh_source(*c.master, *c.source);
        if (ours_now) {
          ours.push_back(move_ours(from, to, steps));
          // Whatever the speed, the move must have carried everything.
          if (spawn({"diff", "-r", c.master->string(), to.string()}) != 0 || fs::exists(from / "Client 0")) {
            std::fprintf(stderr, "%s: the move did not carry the folder whole\n", c.name.c_str());
            clean_up();
            return 1;
          }
        } else {
          plain.push_back(move_plain(from, to));
        }
        fs::remove_all(from);
        clear(c.target->path);
      }
      std::printf("  %-13s round %d: ours %7.2f s + %6.2f s  plain %7.2f s + %6.2f s\n", c.name.c_str(),
                  round + 1, ours.back().copy, ours.back().remove, plain.back().copy, plain.back().remove);
      std::fflush(stdout);
    }
    const double copy_ours = median_of(ours, [](const Took& t) { return t.copy; });
    const double copy_plain = median_of(plain, [](const Took& t) { return t.copy; });
    const double whole_ours = median_of(ours, [](const Took& t) { return t.whole(); });
    const double whole_plain = median_of(plain, [](const Took& t) { return t.whole(); });
    std::printf("%-13s copied and read back: ours %7.2f s  plain %7.2f s  ratio %.2fx (goal: at most 1.5x)\n",
                c.name.c_str(), copy_ours, copy_plain, copy_ours / copy_plain);
    std::printf(
        "%-13s with the old place removed: ours %7.2f s  plain %7.2f s  ratio %.2fx; progress steps: %zu\n",
        "", whole_ours, whole_plain, whole_ours / whole_plain, steps);
    std::fflush(stdout);
  }
  clean_up();
  return 0;
}
