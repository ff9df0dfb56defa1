/*
 * Lets tests break disk changes at a chosen point and work out what a power cut would leave. Arm
 * and CallAt share one plan and one counter, so each replaces the other; Point and FlushPoint, run
 * before a change or a flush, advance the counter and throw or run the callback when it reaches
 * the target. Separately, RecordDurability snapshots a folder tree, Created and Flushed update the
 * snapshot, and PowerCutState reads it back; arming leaves it alone.
 */
#include "platform/fault.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/error.h"

namespace orvane::fault {
namespace {

Mode mode = Mode::Off;
std::uint64_t target = 0;
std::uint64_t calls = 0;
bool crashed = false;
bool withoutOpenat2 = false;
void (*action)(void*) = nullptr;
void* actionContext = nullptr;
std::uint64_t flushes = 0;

void Hit(const Path& path) {
  // Counting goes on past the target, so an injected error strikes once: with target 3, the fourth
  // call passes. Target 0 never matches and only counts.
  if (++calls != target) return;
  switch (mode) {
    case Mode::IoError:
    case Mode::FlushIoError:
      throw Error::OnPath("Cannot change", path, "Input/output error");
    case Mode::DiskFull:
      throw Error::OnPath("Cannot change", path, "No space left on device");
    case Mode::Crash:
    case Mode::FlushCrash:
      // Remembered, unlike the error modes, so that later calls and flushes throw too until Arm
      // resets it.
      crashed = true;
      throw Crash{};
    case Mode::Off:
      return;
  }
}

bool CountsFlushes() { return mode == Mode::FlushIoError || mode == Mode::FlushCrash; }

// The power-cut model. A file is known by its identity and a generation that a new file
// of a reused identity starts afresh.
struct Model {
  Path root;
  using Key = std::pair<FileKey, std::uint64_t>;
  struct Entry {
    bool folder;
    Key key;
  };
  // Raised by Created: when a deleted file's identity is reused, the new file gets generation 1,
  // while folder entries flushed earlier still find the old bytes under generation 0.
  std::map<FileKey, std::uint64_t> generation;
  std::map<Key, std::string> bytes;                             // as last flushed
  std::map<std::string, std::map<std::string, Entry>> folders;  // as last flushed

  // The root itself gives "", its key in folders; a path outside root gives nullopt and is not
  // modelled.
  std::optional<std::string> Relative(const Path& path) const {
    const Path relative = path.lexically_normal().lexically_relative(root);
    if (relative.empty()) return std::nullopt;
    std::string text;
    for (const auto& part : relative) {
      if (part == "..") return std::nullopt;
      if (part == ".") continue;
      if (!text.empty()) text += '/';
      text += PathToBytes(part);
    }
    return text;
  }
  std::optional<Key> KeyOf(const Path& path) {
    const auto id = FileKeyOf(path);
    if (!id) return std::nullopt;
    return Key{*id, generation[*id]};
  }
  void NoteFolder(const Path& folder, const std::string& name) {
    auto& entries = folders[name];
    // The whole list is replaced, since a folder flush makes removals and renames durable as well
    // as additions.
    entries.clear();
    for (const auto& e : ListEntries(folder)) {
      if (e.kind != EntryKind::File && e.kind != EntryKind::Folder) continue;
      Entry entry{e.kind == EntryKind::Folder, {}};
      if (!entry.folder) {
        const auto key = KeyOf(folder / PathFromBytes(e.name));
        if (!key) continue;
        entry.key = *key;
      }
      entries[e.name] = entry;
    }
  }
  void Walk(const Path& folder, const std::string& name) {
    NoteFolder(folder, name);
    // The recursion inserts into folders during this loop; std::map keeps references to existing
    // elements valid.
    for (const auto& [child, entry] : folders[name]) {
      const Path path = folder / PathFromBytes(child);
      const std::string childName = name.empty() ? child : name + "/" + child;
      if (entry.folder) {
        Walk(path, childName);
      } else {
        bytes[entry.key] = ReadFile(path);
      }
    }
  }
  void Build(const std::string& name, std::vector<DurableEntry>& out) const {
    const auto it = folders.find(name);
    if (it == folders.end()) return;
    for (const auto& [child, entry] : it->second) {
      const std::string childName = name.empty() ? child : name + "/" + child;
      if (entry.folder) {
        out.push_back({childName, true, {}});
        Build(childName, out);
      } else {
        // Looked up by key, not name, so a file renamed after its flush keeps its bytes.
        const auto b = bytes.find(entry.key);
        out.push_back({childName, false, b == bytes.end() ? std::string() : b->second});
      }
    }
  }
};

std::unique_ptr<Model> model;

}  // namespace

void Arm(Mode m, std::uint64_t call) {
  action = nullptr;
  mode = m;
  target = call;
  calls = 0;
  crashed = false;
}

void Disarm() { Arm(Mode::Off, 0); }

std::uint64_t Calls() { return calls; }

void WalkWithoutOpenat2(bool on) { withoutOpenat2 = on; }
bool WalkingWithoutOpenat2() { return withoutOpenat2; }

void CallAt(std::uint64_t call, void (*act)(void*), void* context) {
  // Arm clears action, so it has to come before the assignments.
  Arm(Mode::Off, call);
  action = act;
  actionContext = context;
}

void Point(const Path& path) {
  if (action != nullptr) {
    // The count rises before the callback runs, so disk changes made inside it do not trigger it
    // again.
    if (++calls == target) action(actionContext);
    return;
  }
  if (mode == Mode::Off) return;
  if (crashed) throw Crash{};
  if (!CountsFlushes()) Hit(path);
}

std::uint64_t Flushes() { return flushes; }

void FlushPoint(const Path& path) {
  if (mode == Mode::Off) return;
  if (crashed) throw Crash{};
  if (CountsFlushes()) Hit(path);
}

void Flushed(const Path& path, bool folder) {
  ++flushes;
  if (!model) return;
  const auto name = model->Relative(path);
  if (!name) return;
  if (folder) {
    model->NoteFolder(path, *name);
  } else if (const auto key = model->KeyOf(path)) {
    model->bytes[*key] = ReadFile(path);
  }
}

void Created(const Path& path, bool folder) {
  if (!model) return;
  const auto name = model->Relative(path);
  if (!name) return;
  if (folder) {
    // A folder made again under an old name must not inherit the entries flushed for its
    // predecessor.
    model->folders[*name].clear();
  } else if (const auto id = FileKeyOf(path)) {
    model->bytes[{*id, ++model->generation[*id]}] = std::string();
  }
}

void RecordDurability(const Path& root) {
  model = std::make_unique<Model>();
  model->root = root.lexically_normal();
  model->Walk(root, "");
}

void StopRecording() { model.reset(); }

std::vector<DurableEntry> PowerCutState() {
  std::vector<DurableEntry> out;
  if (model) model->Build("", out);
  return out;
}

}  // namespace orvane::fault
