#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/game_folder.h"
#include "base/host.h"
#include "support/environment.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/tool_double.h"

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
  // The real bspatch as "bspatch.exe"; with logging, the tool double that records its
  // arguments and then runs the real bspatch.
  void InstallPatcher(bool logging);
  // The tool double as program, doing steps (see tools/tool_double).
  void InstallTool(const std::filesystem::path& program, const std::string& steps) {
    doubles_.Install(program, steps);
  }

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
  std::optional<ScopedEnvironment> logVariable_;
  ToolDoubles doubles_{ORVANE_TOOL_DOUBLE};
  int patches_ = 0;
};

// A relative name with "/" as a tool is given it: with the platform's separator.
std::string ToolName(std::string name);

// Deterministic bytes that look like an asset.
std::string AssetBytes(std::size_t size, unsigned seed);

}  // namespace orvane::test
