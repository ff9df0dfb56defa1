#include <algorithm>

#include "base/text.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/own_folders.h"

namespace orvane {

namespace {
thread_local GroupedFlushes* grouped = nullptr;
}  // namespace

GroupedFlushes::GroupedFlushes() : outer_(grouped) { grouped = this; }

GroupedFlushes::~GroupedFlushes() { grouped = outer_; }

void GroupedFlushes::Changed(const Path& folder, Round round) {
  GroupedFlushes* group = grouped;
  if (group == nullptr) {
    FlushFolder(folder);
    return;
  }
  auto& owed = group->owed_;
  for (auto it = owed.begin(); it != owed.end(); ++it) {
    if (it->folder != folder) continue;
    if (it->round == Round::First) round = Round::First;
    owed.erase(it);
    break;
  }
  owed.push_back({folder, round});
}

void GroupedFlushes::Flush() {
  // What a moved entry left must not reach the disk before where it went.
  std::stable_partition(owed_.begin(), owed_.end(),
                        [](const Owed& o) { return o.round == Round::First; });
  while (!owed_.empty()) {
    // A folder removed since is flushed with its parent's entries.
    if (FolderExists(owed_.front().folder)) FlushFolder(owed_.front().folder);
    owed_.erase(owed_.begin());
  }
}

void GroupedFlushes::Drop() { owed_.clear(); }

void WriteFileFlushed(const Path& path, std::string_view bytes) {
  WriteFileFlushed(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

Error Error::OnPath(const std::string& what, const std::filesystem::path& path,
                    const std::string& reason) {
  // A name of a file may hold any byte but "/": none may start a line of the message.
  return Error(what + " \"" + ShownBytes(PathToBytes(path)) + "\": " + reason);
}

void MakeParentFolders(const Path& root, const Path& file) {
  const Path relative = file.parent_path().lexically_relative(root);
  auto outside = [&] {
    return Error::OnPath("Cannot create the folder of", file, "not under the folder given");
  };
  if (relative.empty()) throw outside();
  Path current = root;
  for (const auto& part : relative) {
    if (part == ".") continue;
    if (part == "..") throw outside();
    current /= part;
    if (!FolderExists(current)) MakeFolder(current);
  }
}

void RequireRealFolder(const Path& folder) {
  if (IsLink(folder)) throw LinkRefusal(folder, true);
}

void RemoveFileIfPresent(const Path& path) {
  if (FileExists(path)) {
    RemoveFile(path);
  } else if (FindOwnPath(path) && IsLink(path)) {
    RemoveLink(path);  // a link left in the program's own folders: only the link goes
  }
}

bool NameLess(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // names equal but for case: a fixed order all the same
}

}  // namespace orvane
