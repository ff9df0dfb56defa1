/*
 * Exposes the decode, encode, split and join steps of the archive pipeline as separate
 * subcommands. Each callback first settles on a game folder with GameFor, then resolves its input
 * and output through Given, which falls back to a fixed name under that folder. Decompress and
 * compress call the codec directly, while unpack and pack work through an ArchiveCycle built on
 * the folder. All four share one static set of arguments.
 */
#include <filesystem>
#include <initializer_list>
#include <string>

#include "archive/archive_cycle.h"
#include "archive/codec.h"
#include "cli/cli.h"

namespace orvane::cli {
namespace {

// A path given on the command line, or the fixed one under the game folder.
Path Given(const std::string& arg, const GameFolder& game, std::string_view fixed) {
  // Only the fixed name is resolved by the game folder. A given path does not pass through it, so
  // a relative one is not placed under that folder.
  return arg.empty() ? game.Fixed(fixed) : PathFromBytes(arg);
}

// The game folder; when every path is given none is needed, and the current folder
// stands in for it.
GameFolder GameFor(const Context& context, std::initializer_list<const std::string*> paths) {
  // The stages work on files directly in the folder --game names, game folder or not.
  if (!context.gameDir.empty() && FolderExists(PathFromBytes(context.gameDir))) {
    return GameFolder(PathFromBytes(context.gameDir));
  }
  // Without a usable --game folder the context does the lookup. Only its UsageError is handled
  // here; other exceptions pass through.
  try {
    return context.Game();
  } catch (const UsageError&) {
    // One omitted path is enough to rethrow. With CONTAINER given and OUT left out, the default
    // for OUT still needs a real game folder.
    for (const std::string* path : paths) {
      if (path->empty()) throw;
    }
    // Reached only when every path was given, so Given() will not consult this folder. Unpack and
    // pack still need one to construct their ArchiveCycle.
    return GameFolder(std::filesystem::current_path());
  }
}

}  // namespace

void RegisterArchiveCommands(CLI::App& app, Context& context) {
  CLI::App* archive = app.add_subcommand("archive", "Single stages of the archive pipeline");
  // Exactly one stage runs per call, which is what lets the stages share the argument storage
  // below.
  archive->require_subcommand(1);

  // In every stage, first is the input and second the output. Only pack fills the other two.
  struct Args {
    std::string first, second, prefix, createdSections;
  };
  static Args args;

  CLI::App* decompress = archive->add_subcommand(
      "decompress", "Decode a container into a plain archive (default: coalesced.ini to temp.dec)");
  decompress->add_option("CONTAINER", args.first, "Container to decode");
  decompress->add_option("OUT", args.second, "Plain archive to write");
  decompress->callback([&context] {
    const GameFolder game = GameFor(context, {&args.first, &args.second});
    DecompressArchive(Given(args.first, game, "\\coalesced.ini"),
                      Given(args.second, game, "\\temp.dec"));
    context.FinishAction();
  });

  CLI::App* compress = archive->add_subcommand(
      "compress", "Encode a plain archive as a container (default: coalesced to coalesced.new)");
  compress->add_option("PLAIN", args.first, "Plain archive to encode");
  compress->add_option("OUT", args.second, "Container to write");
  compress->callback([&context] {
    const GameFolder game = GameFor(context, {&args.first, &args.second});
    CompressFile(Given(args.first, game, "\\coalesced"),
                 Given(args.second, game, "\\coalesced.new"), 9, true, true);
    context.FinishAction();
  });

  CLI::App* unpack = archive->add_subcommand(
      "unpack",
      "Split a plain archive into member files and print the member path prefix "
      "(default: coalesced into dlc/temp)");
  unpack->add_option("PLAIN", args.first, "Plain archive to split");
  unpack->add_option("FOLDER", args.second, "Folder for \"header\" and the members");
  unpack->callback([&context] {
    ArchiveCycle cycle(GameFor(context, {&args.first, &args.second}));
    // An omitted FOLDER is handed over as an empty path instead of going through Given(), which
    // leaves the default to UnpackArchive.
    cycle.UnpackArchive(Given(args.first, cycle.Game(), "\\coalesced"),
                        args.second.empty() ? Path() : PathFromBytes(args.second));
    // Read from the cycle after the unpacking. It is the value that pack accepts as --prefix.
    WriteOut(Printable(cycle.EntryPathPrefix(), Shown::Line) + "\n");
    context.FinishAction();
  });

  CLI::App* pack =
      archive->add_subcommand("pack",
                              "Join a folder's \"header\" and member files into a plain archive "
                              "(default: temp into coalesced)");
  pack->add_option("FOLDER", args.first, "Folder holding \"header\" and the members");
  pack->add_option("OUT", args.second, "Plain archive to write");
  pack->add_option("--prefix", args.prefix,
                   "Directory part of the member names (default \\BuildCachePC\\Config\\)");
  pack->add_option("--created-sections", args.createdSections,
                   "\"|\"-separated list; the headers of the sections after the first are "
                   "taken out of mk9game.ini");
  pack->callback([&context] {
    ArchiveCycle cycle(GameFor(context, {&args.first, &args.second}));
    // Must come before PackArchive, which takes no prefix argument of its own. An omitted option
    // arrives here as an empty string.
    cycle.SetEntryPathPrefix(args.prefix);
    cycle.PackArchive(Given(args.first, cycle.Game(), "\\temp"),
                      Given(args.second, cycle.Game(), "\\coalesced"), args.createdSections);
    context.FinishAction();
  });
}

}  // namespace orvane::cli
