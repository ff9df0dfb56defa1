#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_image.h"
#include "archive/codec.h"
#include "platform/game_folder.h"

namespace orvane {

// The work area of one game folder ("\dlc\temp.dec", "\dlc\temp.arc" and the
// work folder "\dlc\temp\") and the member path prefix recorded by the last
// unpack. A front end makes one per process; the engines and the character
// sorter share it, so an unpack by one is what the next pack of another uses.
class ArchiveCycle {
 public:
  explicit ArchiveCycle(GameFolder game);

  const GameFolder& Game() const { return game_; }

  // The directory part of the member names, carried from an unpack to the next pack.
  const std::string& EntryPathPrefix() const { return entryPathPrefix_; }
  // For a pack by hand: the prefix the next pack uses.
  void SetEntryPathPrefix(std::string prefix) { entryPathPrefix_ = std::move(prefix); }

  // The bytes of an archive edited in memory, as a rebuild would write them
  // (ArchiveImage::Encode); its prefix becomes the cycle's, as after an unpack of it.
  std::string Encode(const ArchiveImage& image, std::string_view createdSections = {});
  // The same of several archives, side by side (EncodeImages): the bytes of each as
  // Encode gives them, and the prefix of the last. Throws the Error of the first that fails.
  std::vector<std::string> EncodeAll(const std::vector<const ArchiveImage*>& images,
                                     const std::vector<std::string_view>& createdSections = {});

  // Deletes the two work files and every file of the work folder, hidden ones too;
  // links there are deleted as links, never what they name. Subfolders stay.
  void ClearWorkArea();

  // ClearWorkArea, decompress archivePath into "\dlc\temp.dec", unpack that into
  // the work folder. Throws Error (game files untouched, nothing written) when the
  // archive is missing, damaged, larger than kMaxPlainSize, or holds a member the work
  // folder cannot keep (one named "header", in any letter case).
  void PrepareArchive(const Path& archivePath);

  // Delete "\dlc\temp.dec", pack the work folder into it (taking the headers of
  // createdSections' fields 1.. out of "mk9game.ini"), compress it into
  // "\dlc\temp.arc" and replace archivePath with it atomically. Throws Error before
  // archivePath is touched when any step fails, and when archivePath was the last one
  // prepared and the leading block is no longer its own.
  void RebuildArchive(const Path& archivePath, std::string_view createdSections = {});

  // Writes the leading block of the plain archive as "header" and each entry's data as
  // a file named by its base name into folder (empty: the work folder; either is created
  // when missing) and records the entries' directory part. Throws Error, writing
  // nothing, when the archive is missing, empty or damaged, or holds members the folder
  // cannot keep. Returns the folder used.
  Path UnpackArchive(const Path& archivePath, const Path& folder = {});

  // Joins "header" and the other files of folder (hidden ones too) into the plain
  // archive at archivePath (empty: "\newarc.arc"), filling an empty EntryPathPrefix
  // with its default. Returns the archive path used.
  Path PackArchive(const Path& folder, const Path& archivePath = {},
                   std::string_view createdSections = {});

  // ClearWorkArea, PrepareArchive, RebuildArchive and UnpackArchive first refuse a
  // game folder whose own folders are links (GameFolder::CheckOwnFolders).

 private:
  struct Prepared {
    Path archive;
    std::string header;  // its leading block
  };

  GameFolder game_;
  std::string entryPathPrefix_;
  std::optional<Prepared> prepared_;
};

}  // namespace orvane
