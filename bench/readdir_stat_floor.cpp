// The floor of any folder listing: readdir and one stat per entry of a directory, in plain C calls, timed
// inside this process (no start-up counted). Prints the median milliseconds of the rounds and the entries.
// Used by list_folder_bench.mjs: readdir_stat_floor DIRECTORY [ROUNDS]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

static double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  std::vector<double> times;
  long entries = 0;
  long long bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    const double start = now_ms();
    DIR* dir = opendir(argv[1]);
    if (!dir) return 1;
    entries = 0;
    while (const dirent* item = readdir(dir)) {
      struct stat info {};
      if (fstatat(dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) bytes += info.st_size;
      ++entries;
    }
    closedir(dir);
    times.push_back(now_ms() - start);
  }
  std::sort(times.begin(), times.end());
  std::printf("%.3f %ld %lld\n", times[times.size() / 2], entries, bytes % 2);
  return 0;
}
