// Replays a fuzz target's saved inputs without libFuzzer, so that every build (the cross builds
// under their emulator, the sanitized one under its sanitizers) runs the seeds through the target's
// own checks: a broken property aborts. Each argument is a file or a folder of files.

#include <dirent.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  std::uint8_t buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  const bool good = std::ferror(file) == 0;
  std::fclose(file);
  return good;
}

// The input at `path`, or every file in the folder at `path`; false on one that cannot be read.
bool replay(const std::string& path, int& count) {
  if (DIR* dir = opendir(path.c_str())) {
    bool good = true;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') good = replay(path + "/" + entry->d_name, count) && good;
      errno = 0;
    }
    // A folder that cannot be listed to its end is a failure, not an empty one.
    if (errno != 0) {
      std::fprintf(stderr, "cannot list %s: %s\n", path.c_str(), std::strerror(errno));
      good = false;
    }
    closedir(dir);
    return good;
  }
  std::vector<std::uint8_t> bytes;
  if (!read_file(path, bytes)) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  ++count;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  bool good = true;
  for (int i = 1; i < argc; ++i) good = replay(argv[i], count) && good;
  std::printf("replayed %d inputs\n", count);
  // No input at all means the seeds went missing, not that they pass.
  return good && count > 0 ? 0 : 1;
}
