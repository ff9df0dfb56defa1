#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/game_folder.h"
#include "platform/host.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orvane::test {

// A game folder with an asset folder, a pending folder and a tools folder. The tools
// append their argument lists to a log named by ORVANE_TOOL_LOG.
class ToolsFolderFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path Root() const { return temp_.path() / "game"; }
  std::filesystem::path Tools() const { return Root() / "dlc" / "tools"; }
  std::filesystem::path Assets() const { return Root() / "asset"; }
  std::filesystem::path Pending() const { return Root() / "dlc" / "toinstall"; }

  // The stand-in decompressor as "decompress.exe" in the tools folder.
  void InstallDecompressor();
  // The real bspatch as "bspatch.exe"; with logging, a wrapper that records its
  // arguments and then execs the real bspatch.
  void InstallPatcher(bool logging);
  // Writes an executable shell script.
  void WriteScript(const std::filesystem::path& path, const std::string& body);

  // Each tool run as one line: every argument in angle brackets.
  std::vector<std::string> LogLines() const;
  // Files and folders under folder, as relative generic names, sorted.
  static std::vector<std::string> Entries(const std::filesystem::path& folder);

  // A real bsdiff patch from oldBytes to newBytes.
  std::string MakePatch(const std::string& oldBytes, const std::string& newBytes);

  TempDir temp_;
  GameFolder game_{temp_.path() / "game"};
  RecordingHost host_;
  std::filesystem::path log_;
  int patches_ = 0;
};

// Deterministic bytes that look like an asset.
std::string AssetBytes(std::size_t size, unsigned seed);

}  // namespace orvane::test
