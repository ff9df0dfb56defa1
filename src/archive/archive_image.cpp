#include "archive/archive_image.h"

#include <algorithm>

#include "archive/archive.h"
#include "archive/codec.h"
#include "archive/plain_views.h"
#include "base/text.h"
#include "platform/error.h"
#include "platform/game_folder.h"

namespace orvane {

ArchiveImage ArchiveImage::Decode(std::string_view container, const Path& source) {
  const std::string plain = DecodeContainer(container, source);
  const detail::PlainViews views = detail::SplitViews(plain, source);
  ArchiveImage image;
  image.source_ = source;
  image.header_.assign(views.header);
  for (const auto& view : views.entries) {
    const std::string_view base = detail::BaseNameOf(view.name);
    image.prefix_.assign(detail::DirectoryPartOf(view.name));
    auto same = std::find_if(image.entries_.begin(), image.entries_.end(),
                             [&](const Entry& e) { return EqualsIgnoringCase(e.name, base); });
    if (same != image.entries_.end()) {
      same->data.assign(view.data);
    } else {
      image.entries_.push_back({std::string(base), std::string(view.data), std::nullopt});
    }
  }
  std::stable_sort(image.entries_.begin(), image.entries_.end(),
                   [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
  if (image.prefix_.empty()) image.prefix_ = kDefaultEntryPathPrefix;
  return image;
}

namespace {

std::uint64_t Fingerprint(std::string_view bytes) {
  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
  return hash ^ bytes.size();
}

}  // namespace

ArchiveImage ArchiveImage::Read(const Path& containerPath) {
  const std::string container = ReadCompressedFile(containerPath);
  ArchiveImage image = Decode(container, containerPath);
  image.sourceHash_ = Fingerprint(container);
  return image;
}

void ArchiveImage::CheckUnchanged() const {
  if (FileExists(source_) && Fingerprint(ReadFile(source_)) == sourceHash_) return;
  throw Error::OnPath("Cannot replace", source_,
                      "another program changed the archive while this action ran; nothing "
                      "was changed, try again");
}

namespace {

bool IsEditableName(std::string_view name) {
  return name.find_first_of("\\/") == std::string_view::npos && IsSafeName(name) &&
         !EqualsIgnoringCase(name, "header");
}

}  // namespace

bool ArchiveImage::HasMember(std::string_view name) const {
  if (!IsEditableName(name)) return false;
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return EqualsIgnoringCase(e.name, name); });
}

IniDocument* ArchiveImage::Member(std::string_view name) {
  if (!IsEditableName(name)) return nullptr;
  for (auto& entry : entries_) {
    if (!EqualsIgnoringCase(entry.name, name)) continue;
    if (!entry.document) {
      entry.document.emplace(entry.data);
      entry.dataFingerprint = Fingerprint(entry.data);
      entry.data.clear();
    }
    return &*entry.document;
  }
  return nullptr;
}

std::vector<std::string> ArchiveImage::ChangedMembers() const {
  std::vector<std::string> changed;
  for (const auto& entry : entries_) {
    if (entry.document && Fingerprint(entry.document->Text()) != entry.dataFingerprint) {
      changed.push_back(entry.name);
    }
  }
  return changed;
}

std::string ArchiveImage::Encode(std::string_view createdSections) const {
  std::vector<PackMember> members;
  members.reserve(entries_.size());
  for (const auto& entry : entries_) {
    members.push_back({entry.name, entry.document ? entry.document->Text() : entry.data});
  }
  const std::string plain = JoinPlainArchive(header_, std::move(members), prefix_, createdSections);
  if (plain.empty()) throw Error::OnPath("Cannot compress", source_, "the archive would be empty");
  // Data that begins with ".." after a length whose last byte is 0, or that holds
  // the separator, would read back as another archive, and the game would get it.
  bool same = false;
  try {
    const detail::PlainViews views = detail::SplitViews(plain, source_);
    same = views.entries.size() == entries_.size();
    for (std::size_t i = 0; same && i < entries_.size(); ++i) {
      same = views.entries[i].name == prefix_ + entries_[i].name;
    }
  } catch (const Error&) {
    same = false;
  }
  if (!same) {
    throw Error::OnPath("Cannot rebuild", source_,
                        "a member's bytes would read back as a different archive (data "
                        "beginning with \"..\" or holding the bytes 00 2E 2E); the game's "
                        "archive was not changed");
  }
  return CompressBytes(plain, 9, true, true, source_);
}

}  // namespace orvane
