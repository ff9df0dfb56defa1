// Stand-in for the game's asset decompressor.
//
//   decompress [-lzo] NAME
//
// Writes the unpacked form of NAME (here a plain copy) to "unpacked/" + NAME under
// the current folder, creating folders as needed, and nothing else. "\" and "/"
// both separate the parts of NAME. When ORVANE_TOOL_LOG names a file, one line
// with every argument in angle brackets is appended to it first.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void LogArguments(int argc, char** argv) {
  const char* log = std::getenv("ORVANE_TOOL_LOG");
  if (log == nullptr || *log == '\0') return;
  std::ofstream out(log, std::ios::binary | std::ios::app);
  for (int i = 0; i < argc; ++i) out << '<' << argv[i] << '>';
  out << '\n';
}

fs::path NameToPath(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return fs::path(name);
}

}  // namespace

int main(int argc, char** argv) {
  LogArguments(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "-lzo") args.erase(args.begin());
  if (args.size() != 1 || args.front().empty()) {
    std::cerr << "usage: decompress [-lzo] NAME\n";
    return 2;
  }
  const fs::path source = NameToPath(args.front());
  if (source.is_absolute() || !fs::is_regular_file(source)) {
    std::cerr << "decompress: no file " << args.front() << "\n";
    return 1;
  }
  const fs::path target = fs::path("unpacked") / source;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (!ec) fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::cerr << "decompress: cannot write " << target.string() << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
