// inic_phases IN OUT: one compile as the driver runs it, with the wall time, process time and
// memory of each phase (Open, SaveBinary, destruction), to show where a compile spends itself.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include <inic/driver/allocator.h>
#include <inic/ini/ini_file.h>
#include <inic/platform/path_encoding.h>

namespace {

struct Sample {
  double wall;
  double cpu;
};

Sample Now() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  const auto wall = std::chrono::steady_clock::now().time_since_epoch();
  return {std::chrono::duration<double>(wall).count(),
          seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Resident and peak resident memory, in MB, from /proc/self/status.
std::string Memory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::string rss;
  std::string peak;
  while (std::getline(status, line)) {
    const auto value = [&] { return std::to_string(std::stol(line.substr(6)) / 1000) + " MB"; };
    if (line.rfind("VmRSS:", 0) == 0) rss = value();
    if (line.rfind("VmHWM:", 0) == 0) peak = value();
  }
  return "resident " + rss + ", peak " + peak;
}

void Report(const char* phase, const Sample& from, const Sample& to) {
  std::printf("%-12s wall %8.1f ms  cpu %8.1f ms  %s\n", phase, (to.wall - from.wall) * 1e3,
              (to.cpu - from.cpu) * 1e3, Memory().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IN.ini OUT.bin\n", argv[0]);
    return 2;
  }
  const std::u16string in = inic::platform::DecodeSystemBytes(argv[1]);
  const std::u16string out = inic::platform::DecodeSystemBytes(argv[2]);
  // The driver's allocator settings.
  inic::ConfigureAllocator();
  std::optional<CRaIniFile> document;
  const Sample start = Now();
  document.emplace();
  if (!document->Open(in.c_str())) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const Sample opened = Now();
  Report("Open", start, opened);
  document->SaveBinary(out.c_str());
  const Sample saved = Now();
  Report("SaveBinary", opened, saved);
  document.reset();
  const Sample destroyed = Now();
  Report("destruction", saved, destroyed);
  Report("total", start, destroyed);
  return 0;
}
