#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/game_folder.h"
#include "record/install_record.h"
#include "transaction/transaction.h"

// The index of the install records, "\dlc\.orvane\records.index": for each record file
// its name, size and CRC-32, and what the record says but its hunk and apply lines, so
// that "owner", the take-over notes of an install and a removal read one file rather
// than parse every record. It is written in the commit that changes the records. Like
// everything in the state folder it is a claim: each use checks it against the record
// files, and what is missing, damaged or no longer matches them is made anew from them.
namespace orvane {

class RecordIndex {
 public:
  // The index checked against the record files: a claim holds for a file whose size
  // and stamp the folder lists as the index says, or else whose bytes have the size
  // and CRC it says; every other file is parsed. Throws Error when a record file that
  // must be parsed is damaged, as ReadAllRecords does.
  static RecordIndex Load(const GameFolder& game);

  // Every record without its hunks and apply lines, in the order of the record files;
  // the edits that Put was given in compact form are made edits of their own here.
  const std::vector<InstallRecord>& Summaries() const;
  // The whole record of the package, as its file holds it; nullopt when it has none.
  std::optional<InstallRecord> Whole(std::string_view package) const;

  // Stages in tx the record's text over its file (note: what the step is for), and
  // keeps the index in step; nothing where the file holds that text already.
  void Put(Transaction& tx, InstallRecord record, std::string note);
  // Stages the deletion of the package's record file, when it has one.
  void Drop(Transaction& tx, std::string_view package, std::string note);
  // Stages the index itself; after the records' steps.
  void Stage(Transaction& tx) const;

  // The index's text, as Stage writes it.
  std::string Text() const;

 private:
  struct Entry {
    std::string file;  // the record file's name in the state folder
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint64_t stamp = 0;            // as the folder listed it; 0 for one staged now
    std::optional<std::string> staged;  // the bytes planned for it in this action
    std::optional<Path> stagedFile;     // the file staged for it in this action
    // Its summary as the index's lines; nullopt: made from its summary when written.
    std::optional<std::string> lines;
  };
  void WriteText(const ByteSink& sink) const;
  // The entry of the package's record file; npos when none.
  std::size_t Find(std::string_view package) const;
  // Where the package's record file is or would be; nullopt for a name that cannot be
  // a file there.
  std::optional<Path> PathOf(std::string_view package) const;
  void Set(Entry entry, InstallRecord summary);

  GameFolder game_{Path()};
  std::vector<Entry> entries_;  // in the order of the record files' names
  // Its edits held compact until Summaries is asked for them.
  mutable std::vector<InstallRecord> summaries_;
};

// The record without its hunks and apply lines.
InstallRecord SummaryOf(InstallRecord record);

}  // namespace orvane
