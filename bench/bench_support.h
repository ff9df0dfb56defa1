#pragma once
// What the benchmarks share: the bare zlib baseline they are measured against, the
// small game folder they act on, and the [ini] package they install.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "support/archive_builder.h"

namespace orvane::bench {

// uncompress of the container's stream (after its 4-byte size field) into a buffer of
// plainSize, then compress2 level 9 of the result: what any tool of the archive must
// at least do.
inline void ZlibBaseline(std::string_view container, std::size_t plainSize) {
  std::string plain(plainSize, '\0');
  uLongf size = plain.size();
  if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &size,
                 reinterpret_cast<const Bytef*>(container.data() + 4),
                 container.size() - 4) != Z_OK) {
    std::abort();
  }
  uLongf packedSize = compressBound(size);
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(plain.data()), size, 9) != Z_OK) {
    std::abort();
  }
  benchmark::DoNotOptimize(packed.data());
}

inline double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The folders of a game folder under root; root.
inline std::filesystem::path MakeGameFolders(const std::filesystem::path& root) {
  for (const char* folder :
       {"asset", "config", "localization", "dlc/toinstall", "dlc/installed", "dlc/tools"}) {
    std::filesystem::create_directories(root / folder);
  }
  return root;
}

// An [ini] package of that many lines spread over 200 sections of mk9game.ini (sets,
// appends and sets of new keys), and one content ID.
inline std::string IniPackage(std::size_t lines) {
  std::string text = "[ini]\r\n";
  for (std::size_t i = 1; i <= lines; ++i) {
    text += "line" + std::to_string(i) + "=mk9game.ini|Bench.S" + std::to_string(i % 200) + "|Key" +
            std::to_string(i) + "|Value " + std::to_string(i) + "|" + (i % 3 == 0 ? "0" : "1") +
            "\r\n";
  }
  return text + "AddID=Char_Bench\r\n";
}

// A host that says nothing: the benchmarks measure the work, not the messages.
class QuietHost : public Host {
 public:
  void ShowMessage(std::string_view, std::string_view, Icon) override {}
};

// The members of the benchmarks' main archive: 2 MiB of plain text, 1 MiB of it the
// content ID member.
inline std::vector<test::Member> MainArchiveMembers() {
  std::string mk9game = "[DefaultPlayer]\r\nName=Player\r\n[Player.DownloadContentID]\r\nA=1\r\n";
  mk9game += test::SyntheticIniText(1 << 20, 7);
  return {{"DefaultEngine.ini", test::SyntheticIniText(1 << 19, 3)},
          {"mk9game.ini", mk9game},
          {"zz.ini", test::SyntheticIniText(1 << 19, 5)}};
}

// An archive of the benchmarks: its plain bytes and the container the game keeps.
struct Sample {
  std::string plain;
  std::string container;
};

// The main archive of those members, made once.
inline const Sample& MainArchive() {
  static const Sample sample = [] {
    Sample made;
    made.plain = test::BuildPlainArchive(test::SampleHeader(), MainArchiveMembers());
    made.container = test::BuildContainer(made.plain);
    return made;
  }();
  return sample;
}

}  // namespace orvane::bench
