#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "profile/profile.h"

namespace orvane {

// A game archive decoded into memory, its members as an unpack into the work folder
// would leave them (one member per base name, letter case ignored: the name first
// seen, the data last seen; in the listing's order), edited in place and encoded
// again by the packer's rules. Unlike the work folder it keeps every member,
// whatever its name ("header", names beginning with ".").
class ArchiveImage {
 public:
  // Throws Error naming source when the container is damaged.
  static ArchiveImage Decode(std::string_view container, const Path& source);
  static ArchiveImage Read(const Path& containerPath);

  // The directory part of the member names, as an unpack records it.
  const std::string& EntryPathPrefix() const { return prefix_; }

  // The member an edit line names: a plain file name (no folder part, not "header"),
  // letter case ignored. nullptr when the archive has no such member.
  IniDocument* Member(std::string_view name);
  bool HasMember(std::string_view name) const;

  // The members whose text an edit has changed, in the archive's order.
  std::vector<std::string> ChangedMembers() const;

  // The new container: packed (taking the headers of createdSections' fields 1.. out
  // of the content ID member), checked to read back as the members that were packed,
  // compressed. Throws Error, naming the archive, when it would not read back.
  std::string Encode(std::string_view createdSections = {}) const;

  // Throws Error when the archive file no longer holds the bytes it was read from
  // (another program changed it meanwhile), so that an edit made from the old bytes
  // does not replace the new ones.
  void CheckUnchanged() const;

 private:
  struct Entry {
    std::string name;
    std::string data;
    std::optional<IniDocument> document;  // once the member has been looked up for an edit
    std::uint64_t dataFingerprint = 0;    // of data, taken when document replaced it
  };

  Path source_;
  std::uint64_t sourceHash_ = 0;
  std::string header_;
  std::vector<Entry> entries_;
  std::string prefix_;
};

}  // namespace orvane
