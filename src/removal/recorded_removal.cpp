#include "removal/recorded_removal.h"

#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "action/halts.h"
#include "archive/archive_image.h"
#include "base/text.h"
#include "install/recorded_edits.h"
#include "originals/originals.h"
#include "package/archive_members.h"
#include "package/content_id.h"
#include "package/package.h"
#include "platform/error.h"

namespace orvane {
namespace {

using Kind = RecordedEdit::Kind;
using Before = RecordedEdit::Before;


// The records as the removal leaves them; the removed one is among them, unchanged,
// so that each member's layers can be found with it.
class Others {
 public:
  Others(std::vector<InstallRecord> honoured, const InstallRecord& removed)
      : records_(std::move(honoured)) {
    removed_ = records_.size();
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (EqualsIgnoringCase(records_[i].package, removed.package)) removed_ = i;
    }
    if (removed_ == records_.size()) records_.push_back(removed);
    changed_.assign(records_.size(), false);
  }
  std::vector<InstallRecord>& All() { return records_; }
  bool IsRemoved(const InstallRecord& r) const { return &r == &records_[removed_]; }
  void Changed(const InstallRecord& r) {
    changed_[static_cast<std::size_t>(&r - records_.data())] = true;
  }
  bool IsChanged(std::size_t i) const { return changed_[i] && i != removed_; }
  // The remaining records as far as the kept originals ask: the archives and assets
  // they name, each once, in one record holding only those names.
  std::vector<InstallRecord> Remaining() const {
    InstallRecord names;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (i == removed_) continue;
      for (const auto& m : records_[i].members) {
        if (seen.insert("m" + LowerAscii(m.archive)).second) {
          RecordedMember named;
          named.archive = m.archive;
          names.members.push_back(std::move(named));
        }
      }
      for (const auto& a : records_[i].assets) {
        if (seen.insert("a" + LowerAscii(a.name)).second) {
          RecordedAsset named;
          named.name = a.name;
          names.assets.push_back(std::move(named));
        }
      }
    }
    return {std::move(names)};
  }

 private:
  std::vector<InstallRecord> records_;
  std::size_t removed_ = 0;
  std::vector<bool> changed_;
};

std::string Where(const RecordedMember& m, const RecordedEdit& e) {
  return ArchiveShortName(m.archive) + ":" + m.member + ":" + e.section + ":" + e.key;
}

// Undoes one edit on the member; what is no longer as the package left it stays.
void RevertEdit(IniDocument& doc, const RecordedMember& m, const RecordedEdit& e,
                const std::string& package, std::vector<std::string>& notes) {
  switch (e.kind) {
    case Kind::Key: {
      const auto now = doc.EntryValue(e.section, e.key);
      if (!now || *now != TrimIniBlanks(e.value)) {
        notes.push_back(
            "The key " + Where(m, e) + " was changed after " + package + " set it to " +
            Quoted(e.value) + (now ? "; it holds " + Quoted(*now) : "; it is gone") +
            " and was left as it is. " +
            (e.before == Before::Held
                 ? "Its value before was " + Quoted(e.old) + " (kept in the install record)."
                 : std::string("The game had no such key before.")));
        return;
      }
      if (e.before == Before::Held) {
        doc.WriteString(e.section, e.key, e.old);
      } else {
        static_cast<void>(doc.RemoveKeyLine(e.section, e.key));
        if (e.before == Before::NewSection)
          static_cast<void>(doc.RemoveEmptySectionHeader(e.section));
      }
      return;
    }
    case Kind::Line:
      if (e.before == Before::Present) return;
      static_cast<void>(doc.RemoveEntryLine(e.section, TrimIniBlanks(e.key + "=" + e.value), true));
      if (e.before == Before::NewSection)
        static_cast<void>(doc.RemoveEmptySectionHeader(e.section));
      return;
    case Kind::Section:
      if (e.before != Before::Added || !doc.HasSection(e.section)) return;
      if (!doc.RemoveEmptySectionHeader(e.section)) {
        notes.push_back("The section [" + e.section + "] of " + ArchiveShortName(m.archive) + ":" +
                        m.member + " that " + package +
                        " created holds lines of another origin now; it was left in place.");
      }
      return;
    case Kind::Placeholder:
      if (doc.ReadSection(e.section) == "1=1") {
        static_cast<void>(doc.RemoveEntryLine(e.section, "1=1", false));
      }
      return;
    case Kind::ContentId:
      // Whatever ID it has now (the sorter may have changed it), the entry goes.
      if (e.before == Before::Added) static_cast<void>(doc.RemoveKeyLine(kContentIdSection, e.key));
      return;
  }
}

// The edit of a later record that took e over from package, if any.
RecordedEdit* Successor(Others& others, const RecordedMember& m, const RecordedEdit& e,
                        const std::string& package, InstallRecord** owner) {
  for (auto& r : others.All()) {
    if (others.IsRemoved(r)) continue;
    for (auto& om : r.members) {
      if (!SameMember(om, m)) continue;
      for (auto& oe : om.edits) {
        if (SameThing(oe, e) && EqualsIgnoringCase(oe.from, package)) {
          *owner = &r;
          return &oe;
        }
      }
    }
  }
  return nullptr;
}

RecordedMember* MemberSuccessor(Others& others, const RecordedMember& m, const std::string& package,
                                InstallRecord** owner) {
  for (auto& r : others.All()) {
    if (others.IsRemoved(r)) continue;
    for (auto& om : r.members) {
      if (SameMember(om, m) && EqualsIgnoringCase(om.from, package)) {
        *owner = &r;
        return &om;
      }
    }
  }
  return nullptr;
}

// The later edit now stands on what was before the removed one.
void HandOver(RecordedEdit& later, const RecordedEdit& removed) {
  later.from = removed.from;
  // it found the thing as it is, so does the later one; a set over a line (or the
  // reverse) keeps what it found
  if (!removed.Changed() || later.kind != removed.kind) return;
  switch (later.kind) {
    case Kind::Key:
      later.before = removed.before;
      later.old = removed.old;
      return;
    case Kind::Line:
    case Kind::Section:
      if (later.before == Before::Present) later.before = removed.before;
      return;
    case Kind::ContentId:
      if (later.before == Before::Held) {
        later.before = removed.before;
        later.value = later.old;
        later.old.clear();
      }
      return;
    case Kind::Placeholder:
      return;
  }
}

std::optional<Path> ArchiveFile(const GameFolder& game, std::string_view archive) {
  if (EqualsIgnoringCase(archive, "config\\coalesced.ini")) return game.MainArchive();
  for (const auto code : LanguageCodes) {
    if (EqualsIgnoringCase(archive, "localization\\coalesced." + std::string(code))) {
      return game.LanguageArchive(code);
    }
  }
  return std::nullopt;
}

// A version of a member as pieces of other bytes (the member as it is, the hunks of
// the records), so that going down many layers copies nothing of the whole.
class Version {
 public:
  explicit Version(std::string_view bytes) : size_(bytes.size()) { Take(bytes); }
  std::size_t Size() const { return size_; }
  // The version before the hunks (of DiffBytes) that made this one; false when the
  // bytes are not what the hunks say, the version then being of no use.
  bool Undo(const std::vector<RecordedHunk>& hunks) {
    std::vector<std::string_view> old = std::move(pieces_);
    pieces_.clear();
    std::size_t piece = 0, pos = 0;
    std::string_view rest = old.empty() ? std::string_view() : old[0];
    // Takes n bytes from the old pieces, into the new ones when keep, else checked
    // against expected.
    const auto consume = [&](std::size_t n, bool keep, std::string_view expected) {
      while (n > 0) {
        while (rest.empty()) {
          if (++piece >= old.size()) return false;
          rest = old[piece];
        }
        const std::size_t take = std::min(n, rest.size());
        if (keep) {
          Take(rest.substr(0, take));
        } else if (rest.substr(0, take) != expected.substr(0, take)) {
          return false;
        }
        if (!keep) expected.remove_prefix(take);
        rest.remove_prefix(take);
        pos += take;
        n -= take;
      }
      return true;
    };
    std::size_t size = size_;
    for (const auto& h : hunks) {
      if (h.offset < pos || h.offset > size_ || h.after.size() > size_ - h.offset) return false;
      if (!consume(h.offset - pos, true, {}) || !consume(h.after.size(), false, h.after)) {
        return false;
      }
      Take(h.before);
      size = size - h.after.size() + h.before.size();
    }
    if (!consume(size_ - pos, true, {})) return false;
    size_ = size;
    return true;
  }
  std::string Join() const {
    std::string bytes;
    bytes.reserve(size_);
    for (const auto piece : pieces_) bytes += piece;
    return bytes;
  }

 private:
  void Take(std::string_view piece) {
    if (piece.empty()) return;
    // Back to back in the same bytes: one piece.
    if (!pieces_.empty() && pieces_.back().data() + pieces_.back().size() == piece.data()) {
      pieces_.back() = std::string_view(pieces_.back().data(), pieces_.back().size() + piece.size());
    } else {
      pieces_.push_back(piece);
    }
  }
  std::vector<std::string_view> pieces_;
  std::size_t size_ = 0;
};

// The layers below one being rebuilt, by the things their edits changed: NoteEditOwners
// over them, without a pass over every layer below for each edit.
class OwnersBelow {
 public:
  void Add(const MemberLayer& layer) {
    const std::size_t at = packages_.size();
    packages_.push_back(&layer.record->package);
    for (const auto& e : layer.member->edits) {
      if (!e.Changed()) continue;
      for (auto& key : Keys(e)) byKey_[std::move(key)].push_back({at, &e});
    }
  }
  void Note(RecordedMember& member) const {
    for (auto& edit : member.edits) {
      edit.from.clear();
      if (edit.kind == Kind::Placeholder) continue;
      std::optional<std::size_t> owner;  // the highest layer that changed it
      for (const auto& key : Keys(edit)) {
        const auto it = byKey_.find(key);
        if (it == byKey_.end()) continue;
        for (auto c = it->second.rbegin(); c != it->second.rend(); ++c) {
          if (owner && c->layer <= *owner) break;
          if (SameThing(*c->edit, edit)) {
            owner = c->layer;
            break;
          }
        }
      }
      if (owner) edit.from = *packages_[*owner];
    }
  }

 private:
  // Keys that any two edits SameThing takes as one share.
  static std::vector<std::string> Keys(const RecordedEdit& e) {
    const std::string section = LowerAscii(e.section) + "\t";
    const std::string keyAndValue = section + LowerAscii(TrimSpaces(e.key)) + "\t" +
                                    LowerAscii(TrimSpaces(e.value));
    switch (e.kind) {
      case Kind::Key:
        return {"K" + section + LowerAscii(TrimSpaces(e.key)), "X" + keyAndValue};
      case Kind::Line:
        return {"L" + section + LowerAscii(e.key + "=" + e.value), "X" + keyAndValue};
      case Kind::Section:
      case Kind::Placeholder:
        return {"S" + section};
      case Kind::ContentId:
        return {"C" + LowerAscii(e.key)};
    }
    return {};
  }
  struct Candidate {
    std::size_t layer;
    const RecordedEdit* edit;
  };
  std::vector<const std::string*> packages_;
  std::unordered_map<std::string, std::vector<Candidate>> byKey_;
};

// The member rebuilt as if the removed package had never been installed: the bytes
// before it, which the records above it give back while nothing else changed the
// member, with what each package above applied applied again in their order, and
// their records made anew. False, with nothing changed, where the records cannot
// say those bytes (a change without the tool, a record of the first version).
bool RebuildMember(ArchiveImage& image, const RecordedMember& m, Others& others) {
  const auto layers = MemberLayers(others.All(), m);
  if (!layers) return false;
  std::size_t at = layers->size();
  for (std::size_t i = 0; i < layers->size(); ++i) {
    if (others.IsRemoved(*(*layers)[i].record)) at = i;
  }
  // On top, it comes off by its own hunks (below), without a copy of the member.
  if (at + 1 >= layers->size()) return false;
  const bool contentIdMember = EqualsIgnoringCase(m.member, kContentIdMember);
  for (std::size_t i = at + 1; i < layers->size(); ++i) {
    const RecordedMember& layer = *(*layers)[i].member;
    if (layer.applied.empty()) return false;
    for (const auto& a : layer.applied) {
      const bool ofContentIds =
          a.what == RecordedApply::What::Sections || a.what == RecordedApply::What::ContentId;
      if (ofContentIds && !contentIdMember) return false;
    }
  }
  const auto current = image.StoredMember(m.member);
  if (!current) return false;
  const RecordedMember& top = *layers->back().member;
  if (current->size() != top.sizeAfter || Crc32(*current) != top.crcAfter) return false;
  // Down the layers as pieces; each says the version the one below made, and the
  // bytes that are built on, below the removed one, are checked once, whole.
  Version version(*current);
  for (std::size_t i = layers->size(); i-- > at;) {
    const RecordedMember& layer = *(*layers)[i].member;
    if (i + 1 < layers->size()) {
      const RecordedMember& above = *(*layers)[i + 1].member;
      if (layer.sizeAfter != above.sizeBefore || layer.crcAfter != above.crcBefore) return false;
    }
    if (version.Size() != layer.sizeAfter || !version.Undo(layer.hunks) ||
        version.Size() != layer.sizeBefore) {
      return false;
    }
  }
  std::string bytes = version.Join();
  if (Crc32(bytes) != (*layers)[at].member->crcBefore) return false;
  // The content IDs of the packages above keep the numbers they have now.
  std::map<std::string, std::string> kept;
  if (contentIdMember) {
    const IniDocument* now = image.Member(m.member);
    for (std::size_t i = at + 1; i < layers->size(); ++i) {
      for (const auto& a : (*layers)[i].member->applied) {
        if (a.what != RecordedApply::What::ContentId) continue;
        const auto value = now->EntryValue(kContentIdSection, a.fields[0]);
        const auto number = value ? ParseWholeNumber(*value) : std::nullopt;
        if (number && *number > 0) kept[LowerAscii(a.fields[0])] = std::to_string(*number);
      }
    }
  }
  image.SetStoredMember(m.member, std::move(bytes));
  OwnersBelow below;
  for (std::size_t i = 0; i < at; ++i) below.Add((*layers)[i]);
  std::string from = m.from;
  for (std::size_t i = at + 1; i < layers->size(); ++i) {
    const MemberLayer& layer = (*layers)[i];
    RecordingEdits edits(image, m.archive);
    edits.KeepIds([&](std::string_view name) -> std::optional<std::string> {
      const auto it = kept.find(LowerAscii(name));
      return it == kept.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    for (const auto& a : layer.member->applied) {
      if (edits.Apply(a) == ActionOutcome::Halted) {
        throw Error("The install record of " + layer.record->package +
                    " names an edit that cannot be applied to " + m.member + ".");
      }
    }
    auto made = edits.Finish();
    if (made.size() != 1) {
      throw Error("The install record of " + layer.record->package + " is damaged.");
    }
    RecordedMember fresh = std::move(made.front());
    fresh.archive = layer.member->archive;
    fresh.member = layer.member->member;
    fresh.from = from;
    below.Note(fresh);
    *layer.member = std::move(fresh);
    others.Changed(*layer.record);
    below.Add(layer);
    from = layer.record->package;
  }
  return true;
}

void RevertMember(ArchiveImage& image, const RecordedMember& m, const InstallRecord& record,
                  Others& others, std::vector<std::string>& notes) {
  const std::string& package = record.package;
  if (RebuildMember(image, m, others)) return;
  // The member as it is stored: where the image holds it untouched and no final CR LF
  // needs storing as 00 00, its decoded bytes themselves, else a copy.
  std::optional<std::string> copy;
  std::optional<std::string_view> current = image.UntouchedMember(m.member);
  if (current && current->size() >= 2 && current->substr(current->size() - 2) == "\r\n") {
    current.reset();
  }
  if (!current && (copy = image.StoredMember(m.member))) current = *copy;
  if (!current) {
    notes.push_back("The archive member " + ArchiveShortName(m.archive) + ":" + m.member +
                    " that " + package + " edited is gone; nothing of it was changed.");
    return;
  }
  InstallRecord* laterOwner = nullptr;
  RecordedMember* later = MemberSuccessor(others, m, package, &laterOwner);
  // Nothing changed it since: its bytes come back as they were.
  if (!later && current->size() == m.sizeAfter && Crc32(*current) == m.crcAfter) {
    // As pieces of the current bytes and of the hunks: where the current bytes lie in
    // the decoded archive, no whole copy is made.
    auto before = UndoHunkPieces(*current, m.hunks);
    if (before && before->size == m.sizeBefore && Crc32(before->pieces) == m.crcBefore) {
      image.SetStoredPieces(m.member, std::move(before->owned), std::move(before->pieces));
      return;
    }
  }
  // Edit by edit: what a later package took over is handed on to it.
  std::vector<bool> handedOn(m.edits.size(), false);
  for (std::size_t i = 0; i < m.edits.size(); ++i) {
    InstallRecord* owner = nullptr;
    if (RecordedEdit* successor = Successor(others, m, m.edits[i], package, &owner)) {
      HandOver(*successor, m.edits[i]);
      others.Changed(*owner);
      handedOn[i] = true;
    }
  }
  // The bytes before this package, where the later one's record can still say them.
  std::optional<std::string> ourBefore;
  if (later && current->size() == later->sizeAfter && Crc32(*current) == later->crcAfter) {
    if (auto laterBefore = UndoHunks(*current, later->hunks);
        laterBefore && Crc32(*laterBefore) == later->crcBefore &&
        Crc32(*laterBefore) == m.crcAfter) {
      ourBefore = UndoHunks(*laterBefore, m.hunks);
      if (ourBefore && Crc32(*ourBefore) != m.crcBefore) ourBefore.reset();
    }
  }
  IniDocument* doc = image.Member(m.member);
  for (std::size_t i = m.edits.size(); i-- > 0;) {
    if (!handedOn[i]) RevertEdit(*doc, m, m.edits[i], package, notes);
  }
  if (later) {
    const std::string now = *image.StoredMember(m.member);
    later->from = m.from;
    later->sizeBefore = m.sizeBefore;
    later->crcBefore = m.crcBefore;
    later->sizeAfter = now.size();
    later->crcAfter = Crc32(now);
    // Without the bytes before, the later package's removal goes edit by edit.
    later->hunks = ourBefore ? DiffBytes(*ourBefore, now) : std::vector<RecordedHunk>{};
    others.Changed(*laterOwner);
  }
}

Path Kept(const GameFolder& game, const RecordedAsset& a) {
  const auto path = SafeJoin(game.Root(), a.kept);
  if (!path)
    throw Error("The install record names a kept asset outside the game folder: " + a.kept);
  return *path;
}

// The emptied folders of the package's backups, deepest first.
void RemoveBackupFolders(Transaction& tx, const std::string& package,
                         const std::vector<Path>& keptFiles) {
  const GameFolder& game = tx.Game();
  const auto packageFolder = SafeJoin(game.BackupFolder(), package);
  if (!packageFolder) return;
  for (const auto& kept : keptFiles) {
    std::vector<Path> chain{*packageFolder};
    for (const auto& part : kept.parent_path().lexically_relative(*packageFolder)) {
      if (part != "." && part != "..") chain.push_back(chain.back() / part);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) tx.RemoveFolderIfEmpty(*it);
  }
}

void PlanAssets(Transaction& tx, Host& host, const InstallRecord& record, Others& others,
                std::vector<std::string>& notes) {
  const GameFolder& game = tx.Game();
  std::vector<Path> keptFiles;
  if (!record.assets.empty()) host.Progress("Returning the assets");
  for (const auto& a : record.assets) {
    const auto asset = SafeJoin(game.AssetFolder(), a.name);
    const auto pending = SafeJoin(game.PendingFolder(), a.name);
    if (!asset || !pending)
      throw Error("The install record names an asset outside its folder: " + a.name);
    const bool shipped = a.source == RecordedAsset::Source::Shipped;
    RecordedAsset* later = nullptr;
    InstallRecord* laterOwner = nullptr;
    for (auto& r : others.All()) {
      if (others.IsRemoved(r)) continue;
      for (auto& o : r.assets) {
        if (EqualsIgnoringCase(o.name, a.name) && EqualsIgnoringCase(o.from, record.package)) {
          later = &o;
          laterOwner = &r;
        }
      }
    }
    if (later) {
      // The later package kept this package's version; it goes, and the later one
      // now keeps what this one had kept.
      if (later->replaced) {
        const Path laterKept = Kept(game, *later);
        if (FileExists(laterKept)) {
          if (shipped) {
            tx.Move(laterKept, *pending, "shipped, back to the pending folder");
          } else {
            tx.Delete(laterKept, "patched, kept by " + laterOwner->package);
          }
        }
        if (a.replaced && FileExists(Kept(game, a))) {
          tx.Move(Kept(game, a), laterKept, "the asset before, now kept by " + laterOwner->package);
          keptFiles.push_back(Kept(game, a));
        } else {
          later->replaced = false;
          later->kept.clear();
        }
      }
      later->from = a.from;
      others.Changed(*laterOwner);
      continue;
    }
    const std::string keptNote = a.replaced
                                     ? " The asset it replaced is kept as " + a.kept + "."
                                     : std::string(" The game had no asset of that name before.");
    if (!FileExists(*asset)) {
      notes.push_back("The asset " + Quoted(a.name) + " that " + record.package +
                      " installed is no longer in the asset folder." + keptNote);
      continue;
    }
    if (FileLength(*asset) != a.size || Crc32(ReadFile(*asset)) != a.crc) {
      notes.push_back("The asset " + Quoted(a.name) + " was changed after " + record.package +
                      " installed it; it was left as it is." + keptNote);
      continue;
    }
    if (a.replaced) {
      const Path kept = Kept(game, a);
      if (!FileExists(kept)) {
        notes.push_back("The asset that " + record.package + " replaced with " + Quoted(a.name) +
                        " is no longer kept as " + a.kept + "; the package's asset was left.");
        continue;
      }
      // The original is renamed over the package's asset, so the game always has one.
      if (shipped) {
        const Path aside = tx.StagingPath("shipped");
        tx.Keep(*asset, aside, "set aside");
        tx.Move(kept, *asset, "the asset before, back");
        tx.Move(aside, *pending, "shipped, back to the pending folder");
      } else {
        tx.Move(kept, *asset, "the asset before, back");
      }
      keptFiles.push_back(kept);
    } else if (shipped) {
      tx.Move(*asset, *pending, "shipped, back to the pending folder");
    } else {
      tx.Delete(*asset, "patched");
    }
  }
  RemoveBackupFolders(tx, record.package, keptFiles);
}

bool IsInstalled(const GameFolder& game, std::string_view package) {
  const auto file = SafeJoin(game.InstalledFolder(), package);
  return file && FileExists(*file);
}

// Which packages are installed, from one listing of the installed folder: a package
// file there under its own name is; for any other name the folder is asked as
// IsInstalled asks it.
class InstalledPackages {
 public:
  explicit InstalledPackages(const GameFolder& game) : game_(game) {
    const Path folder = game.InstalledFolder();
    if (!FolderExists(folder)) return;
    for (auto& entry : ListEntries(folder)) {
      if (entry.kind == EntryKind::File) files_.insert(std::move(entry.name));
    }
  }
  bool Has(const std::string& package) const {
    const bool plain = package.find_first_of("\\/") == std::string::npos && IsSafeName(package);
    return (plain && files_.count(package) != 0) || IsInstalled(game_, package);
  }

 private:
  const GameFolder& game_;
  std::unordered_set<std::string> files_;
};

std::vector<InstallRecord> RecordsToHonour(const GameFolder& game, const RecordIndex& index,
                                           const InstallRecord& removed,
                                           const std::vector<InstallRecord>& all) {
  std::vector<InstallRecord> honoured;
  const InstalledPackages installed(game);
  // The line of the first thing r says it took over from the package removed.
  auto claimOf = [&](const InstallRecord& r) {
    std::optional<std::size_t> claim;
    auto note = [&](const std::string& from, std::size_t line) {
      if (!claim && EqualsIgnoringCase(from, removed.package)) claim = line;
    };
    for (const auto& a : r.assets) note(a.from, a.line);
    for (const auto& m : r.members) {
      note(m.from, m.line);
      for (const auto& e : m.edits) note(e.from, e.line);
    }
    return claim;
  };
  for (const auto& r : all) {
    if (EqualsIgnoringCase(r.package, removed.package) || installed.Has(r.package)) {
      honoured.push_back(r);
      continue;
    }
    auto claim = claimOf(r);
    if (!claim) continue;
    // A summary from the index knows no lines of the record file.
    if (const auto whole = index.Whole(r.package)) claim = claimOf(*whole).value_or(*claim);
    const auto path = RecordPath(game, r.package);
    throw Error::OnPath("Cannot use the install record", path ? *path : PathFromBytes(r.package),
                        "line " + std::to_string(*claim) + " says that " + ShownBytes(r.package) +
                            " took over what " + ShownBytes(removed.package) +
                            " installed, but no such package is installed; nothing was changed");
  }
  return honoured;
}

// The honoured records (the index's summaries), whole where the removal of record may
// change them or needs their bytes: its own, those above it on one of its members, and
// those that took something over from it. The others are only looked at.
std::vector<InstallRecord> WholeWhereChanged(const RecordIndex& index, const InstallRecord& record,
                                             std::vector<InstallRecord> honoured) {
  std::vector<bool> whole(honoured.size(), false);
  for (std::size_t i = 0; i < honoured.size(); ++i) {
    whole[i] = EqualsIgnoringCase(honoured[i].package, record.package) ||
               NamesAsFrom(honoured[i], record.package);
  }
  for (const auto& m : record.members) {
    const auto layers = MemberLayers(std::as_const(honoured), m);
    if (!layers) continue;
    bool above = false;
    for (const auto& layer : *layers) {
      if (above) whole[static_cast<std::size_t>(layer.record - honoured.data())] = true;
      above = above || EqualsIgnoringCase(layer.record->package, record.package);
    }
  }
  for (std::size_t i = 0; i < honoured.size(); ++i) {
    if (!whole[i]) continue;
    if (auto read = index.Whole(honoured[i].package)) honoured[i] = std::move(*read);
  }
  return honoured;
}

}  // namespace

ActionOutcome PlanRecordedRemoval(Transaction& tx, Host& host, const InstallRecord& record,
                                  RecordIndex& index, RemovalScope scope,
                                  std::vector<std::string>& notes) {
  const GameFolder& game = tx.Game();
  Others others(WholeWhereChanged(index, record, RecordsToHonour(game, index, record, index.Summaries())),
                record);
  PlanAssets(tx, host, record, others, notes);
  if (scope == RemovalScope::Everything) {
    // The archives in the order the install edited them, each read once.
    std::vector<std::string> archives;
    for (const auto& m : record.members) {
      bool known = false;
      for (const auto& a : archives) known = known || EqualsIgnoringCase(a, m.archive);
      if (!known) archives.push_back(m.archive);
    }
    std::vector<ArchiveNeed> needs;
    for (const auto& archive : archives) {
      const auto path = ArchiveFile(game, archive);
      if (!path) throw Error("The install record names an archive the game has not: " + archive);
      needs.push_back({*path, "\\" + archive, {}});
    }
    LoadedArchives loaded = LoadArchives(needs);
    if (!ArchivesReady(host, loaded.check, "", kRemovalHaltedEnd)) return ActionOutcome::Halted;
    for (std::size_t i = 0; i < archives.size(); ++i) {
      host.Progress("Reverting " + ArchiveShortName(archives[i]));
      ArchiveImage& image = loaded.images[i];
      for (auto it = record.members.rbegin(); it != record.members.rend(); ++it) {
        if (EqualsIgnoringCase(it->archive, archives[i]))
          RevertMember(image, *it, record, others, notes);
      }
      image.CheckUnchanged();
    }
    std::vector<const ArchiveImage*> images;
    for (const auto& image : loaded.images) images.push_back(&image);
    if (images.size() > 1)
      host.Progress("Compressing " + std::to_string(images.size()) + " archives");
    std::vector<std::string> encoded = EncodeImages(images);
    const std::vector<InstallRecord> remaining = others.Remaining();
    std::vector<std::vector<std::string>> changed;
    for (const auto& image : loaded.images) changed.push_back(image.ChangedMembers());
    // The images go before the originals are compared with the results: both decoded
    // stand beside the encoded bytes then.
    images.clear();
    loaded.images.clear();
    for (std::size_t i = 0; i < archives.size(); ++i) {
      tx.Replace(tx.Stage(OriginalIfSame(game, needs[i].path, std::move(encoded[i]), remaining)),
                 needs[i].path, "the edits of the install taken out", std::move(changed[i]));
    }
  }
  for (std::size_t i = 0; i < others.All().size(); ++i) {
    if (!others.IsChanged(i)) continue;
    const InstallRecord& r = others.All()[i];
    if (!RecordPath(game, r.package)) continue;
    index.Put(tx, r, "the install record of " + r.package);
  }
  index.Drop(tx, record.package, "the install record");
  index.Stage(tx);
  return ActionOutcome::Done;
}

}  // namespace orvane
