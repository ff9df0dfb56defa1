/*
 * Decides whether names read back from a journal or a scratch list are ones the program may act
 * on. A step's names are each sorted into areas of the game folder, held as bits, and compared
 * with the areas that the step's kind allows for that position. Scratch names take a shorter path
 * and are tested directly against the tools folder. Nothing here touches the disk or keeps state:
 * the answer rests on the spelling of the names alone, and is nullopt for an accepted name or a
 * phrase for the caller's error message.
 */
#include "transaction/journal_claims.h"

#include <vector>

#include "base/text.h"

namespace orvane {
namespace {

// The places a step may name, as bits.
enum Area : unsigned {
  kNone = 0,
  kStaging = 1u << 0,       // dlc\.orvane\staging\staged-...
  kAsset = 1u << 1,         // asset\...
  kPending = 1u << 2,       // dlc\toinstall\...
  kInstalled = 1u << 3,     // dlc\installed\NAME
  kKept = 1u << 4,          // dlc\backup\PACKAGE\... (a file)
  kBackupFolder = 1u << 5,  // dlc\backup\PACKAGE[\...] (a folder)
  kArchive = 1u << 6,       // config\coalesced.ini, localization\coalesced.CODE
  kRecord = 1u << 7,        // dlc\.orvane\NAME.record, dlc\.orvane\records.index
  kKeptData = 1u << 8,      // dlc\.orvane\originals\..., dlc\.orvane\packages\PACKAGE\...
  kKeptFolder = 1u << 9,    // dlc\.orvane\packages\PACKAGE[\...] (a folder)
  kSetAside = 1u << 10,     // dlc\.orvane\damaged\...
};

bool Is(std::string_view a, std::string_view b) { return EqualsIgnoringCase(a, b); }

bool StartsWith(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && Is(text.substr(0, start.size()), start);
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && Is(text.substr(text.size() - end.size()), end);
}

// The components of a name; empty when one of them is empty, "." or "..", which the
// program never writes.
std::vector<std::string_view> Components(std::string_view name) {
  // The parts are views into name, so they must not outlive the text it points to.
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t cut = name.find_first_of("\\/");
    const std::string_view part = name.substr(0, cut);
    // A trailing separator is refused here too: "asset\" gives "asset", then an empty rest. The
    // empty result matches no area, so "asset\..\x" cannot pass as an asset.
    if (part.empty() || part == "." || part == "..") return {};
    parts.push_back(part);
    if (cut == std::string_view::npos) return parts;
    name.remove_prefix(cut + 1);
  }
}

// The localized archives, in the order of the game's language codes.
constexpr std::string_view kLanguageArchives[] = {"coalesced.eng", "coalesced.fra", "coalesced.por",
                                                  "coalesced.spa"};

unsigned AreaOf(std::string_view name) {
  const auto p = Components(name);
  const std::size_t n = p.size();
  if (n >= 2 && Is(p[0], "asset")) return kAsset;
  if (n == 2 && Is(p[0], "config") && Is(p[1], "coalesced.ini")) return kArchive;
  if (n == 2 && Is(p[0], "localization")) {
    for (const auto archive : kLanguageArchives) {
      if (Is(p[1], archive)) return kArchive;
    }
    return kNone;
  }
  if (n < 3 || !Is(p[0], "dlc")) return kNone;
  if (Is(p[1], "toinstall")) return kPending;
  if (Is(p[1], "installed")) return n == 3 ? kInstalled : kNone;
  // The spelling cannot tell a file from a folder at this depth, so both bits are set and the
  // step's role picks the one it needs.
  if (Is(p[1], "backup")) return n >= 4 ? kKept | kBackupFolder : kBackupFolder;
  if (Is(p[1], ".orvane")) {
    // Undo copies are named "staged-N-undo" and pass as well; the action and scratch lists in the
    // same folder do not.
    if (n == 4 && Is(p[2], "staging") && StartsWith(p[3], "staged-")) return kStaging;
    // ".record" is 7 characters long, so a bare ".record" without a name before it is refused.
    if (n == 3 && p[2].size() > 7 && EndsWith(p[2], ".record")) return kRecord;
    if (n == 3 && Is(p[2], "records.index")) return kRecord;
    if (n >= 4 && Is(p[2], "originals")) return kKeptData;
    if (n >= 4 && Is(p[2], "packages")) return n >= 5 ? kKeptData | kKeptFolder : kKeptFolder;
    if (n >= 4 && Is(p[2], "damaged")) return kSetAside;
  }
  return kNone;
}

struct Role {
  std::string_view what;  // "" where the kind names nothing there
  unsigned areas;
};

struct StepRule {
  Role first, second, undo;
};

// A role left as {} has an empty what, which obliges the step to name nothing in that position.
StepRule RuleOf(Transaction::StepKind kind) {
  using K = Transaction::StepKind;
  constexpr unsigned kMoved = kAsset | kPending | kInstalled | kKept;
  switch (kind) {
    case K::Keep:
      return {{"original", kAsset | kArchive}, {"copy", kKept | kStaging | kSetAside}, {}};
    case K::Replace:
      return {{"staged file", kStaging},
              {"target", kAsset | kArchive | kRecord | kKept | kKeptData},
              {"copy for an undo", kStaging}};
    case K::Move:
      return {{"source", kMoved | kStaging | kRecord},
              {"target", kMoved | kSetAside},
              {"copy for an undo", kStaging}};
    case K::Delete:
      return {{"file", kMoved | kRecord | kKeptData}, {}, {"copy for an undo", kStaging}};
    case K::RemoveFolderIfEmpty:
      return {{"folder", kBackupFolder | kKeptFolder}, {}, {}};
  }
  return {};
}

// One shared bit is enough. Deleting config\coalesced.ini is refused: its area is kArchive (64),
// while a delete allows kMoved, kRecord and kKeptData (30 + 128 + 256), which have no bit in
// common with it.
std::optional<std::string> Check(const Role& role, std::string_view name) {
  if (role.what.empty()) {
    if (name.empty()) return std::nullopt;
    return "it names " + Quoted(ShownBytes(name)) + " where such a step names nothing";
  }
  if (name.empty()) return "it names no " + std::string(role.what);
  if ((AreaOf(name) & role.areas) != 0) return std::nullopt;
  return "its " + std::string(role.what) + " " + Quoted(ShownBytes(name)) +
         " lies outside the places such a step changes";
}

}  // namespace

// The first name that breaks the rule gives the reason; the ones after it are not looked at.
std::optional<std::string> ForeignStep(Transaction::StepKind kind, std::string_view first,
                                       std::string_view second, std::string_view undo) {
  const StepRule rule = RuleOf(kind);
  if (auto why = Check(rule.first, first)) return why;
  if (auto why = Check(rule.second, second)) return why;
  return Check(rule.undo, undo);
}

std::optional<std::string> ForeignScratch(std::string_view name) {
  const auto p = Components(name);
  // Names deeper than three parts count as well, since only the first two are fixed.
  const bool inTools = p.size() >= 3 && Is(p[0], "dlc") && Is(p[1], "tools");
  // The tools themselves are never work files.
  if (inTools && !Is(p[2], "decompress.exe") && !Is(p[2], "bspatch.exe")) return std::nullopt;
  return "which is none of the patch tools' work files in the tools folder";
}

}  // namespace orvane
