#pragma once

#include <string_view>
#include <vector>

#include "platform/game_folder.h"
#include "base/host.h"
#include "platform/process.h"

namespace orvane {

// The show state for a caller's windowStyle: cut to its whole part (rounded down)
// as a 16-bit integer, then 0 hidden, 1 maximized, 2 minimized, 3 minimized
// without activation, 4 normal, 5 normal without activation, anything else normal.
ShowState WindowShowState(double windowStyle);

enum class RunResult {
  Returned,  // the program ended with status 0, could not be started, or could not be waited for
  Failed,    // it ended with another status, or was ended from outside
  Stopped,   // it ran longer than host.toolTimeLimit and was ended with what it started
};

// Starts program in workFolder (a value beginning with "\" lies under the game
// folder) and waits for its end in 1-ms slices, delivering queued window events
// through host between them. A bare program name is taken from workFolder. A
// program that cannot be started or opened costs the 200-ms pause and nothing
// else; a failed wait shows "Wait failed or abandoned". A program still running
// host.toolTimeLimit after its start is stopped, without a message: the caller
// names what was stopped. The current folder of this process is left alone.
// exitStatus, when given, receives the program's exit status where it ended by itself.
RunResult ShellAndWait(const GameFolder& game, Host& host, std::string_view workFolder,
                       std::string_view program, const ProcessArguments& arguments,
                       double windowStyle, int* exitStatus = nullptr);

// Makes the asset resultAsset from the game's asset sourceAsset and the patch file
// resultAsset + ".diff" in the pending folder, with "decompress.exe" ("-lzo" when
// compressionFlag is 1) and "bspatch.exe" in the tools folder. Skips the entry
// silently when a file is missing, a tool leaves no output, or a name would leave
// its folder. Throws Error when a file operation fails, and when a tool runs past
// host.toolTimeLimit: the tool is stopped, its work files are deleted and the game's
// assets are left as they were.
void PatchAsset(const GameFolder& game, Host& host, std::string_view sourceAsset,
                std::string_view resultAsset, int compressionFlag);

// The outside tools, in the tools folder.
inline constexpr std::string_view kDecompressorName = "decompress.exe";
inline constexpr std::string_view kPatcherName = "bspatch.exe";

enum class [[nodiscard]] PatchResult{
    Made,
    Skipped,               // a name would leave its folder, or the patch or source is missing
    NoDecompressorOutput,  // "decompress.exe" left no unpacked asset
    NoPatcherOutput,       // "bspatch.exe" left no result
    DecompressorFailed,    // "decompress.exe" ended with an error status
    PatcherFailed,         // "bspatch.exe" ended with an error status
};

// The work files that PatchAssetTo makes in the tools folder for the entry (it deletes
// them itself unless it is stopped).
std::vector<Path> PatchWorkFiles(const GameFolder& game, std::string_view sourceAsset,
                                 std::string_view resultAsset);

// The same, taking the asset to patch from sourceFile (sourceAsset names it for the
// tools) and leaving the result at output (under the game folder) rather than in the
// asset folder.
// toolStatus, when given, receives the exit status of a tool that failed.
PatchResult PatchAssetTo(const GameFolder& game, Host& host, const Path& sourceFile,
                         std::string_view sourceAsset, std::string_view resultAsset,
                         int compressionFlag, const Path& output, int* toolStatus = nullptr);

}  // namespace orvane
