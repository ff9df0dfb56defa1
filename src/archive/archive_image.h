#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "profile/profile.h"

namespace orvane {

namespace detail {
struct PlainPieces;
}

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

  // A member's bytes as Encode would store them now (a final CR LF becomes 00 00),
  // and as the next Decode of that archive gives them back; nullopt when there is no
  // such member. SetStoredMember makes the member hold bytes exactly.
  std::optional<std::string> StoredMember(std::string_view name) const;
  // The decoded bytes of a member that no edit has looked up yet, where the image
  // holds them (valid for the image's life); nullopt otherwise.
  std::optional<std::string_view> UntouchedMember(std::string_view name) const;
  bool SetStoredMember(std::string_view name, std::string bytes);
  // The same with the bytes as pieces. Pieces that are views into the image's decoded
  // bytes (as UntouchedMember gives them) or into owned (kept for the image's life)
  // are joined only when the archive is encoded, so that a large member comes back
  // without a copy of its own; pieces of any other bytes are copied now.
  bool SetStoredPieces(std::string_view name, std::unique_ptr<std::string> owned,
                       std::vector<std::string_view> pieces);
  // The members whose text an edit has changed, in the archive's order.
  std::vector<std::string> ChangedMembers() const;

  // The new container: packed (taking the headers of createdSections' fields 1.. out
  // of the content ID member), checked to read back as the members that were packed,
  // compressed in chunks (ChunkedCompression). Throws Error, naming the archive, when
  // it would not read back.
  std::string Encode(std::string_view createdSections = {}) const;

  // Throws Error when the archive file no longer holds the bytes it was read from
  // (another program changed it meanwhile), so that an edit made from the old bytes
  // does not replace the new ones.
  void CheckUnchanged() const;

 private:
  struct Entry {
    std::string name;
    std::string_view data;                // into plain_, or into stored
    std::optional<IniDocument> document;  // once the member has been looked up for an edit
    // Bytes set whole; a unique_ptr, so that data's view survives moving the entry.
    std::unique_ptr<std::string> stored;
    bool storedChanged = false;  // set whole to other bytes than it held
    // When not empty, the member's bytes, in place of data (views into plain_ and
    // into stored).
    std::vector<std::string_view> storedPieces{};
  };
  // Joins an entry's stored pieces into bytes of its own.
  static void JoinStoredPieces(Entry& entry);
  // The plain archive Encode compresses, checked.
  detail::PlainPieces Pack(std::string_view createdSections) const;
  friend std::vector<std::string> EncodeImages(const std::vector<const ArchiveImage*>&,
                                               const std::vector<std::string_view>&);

  Path source_;
  std::uint64_t sourceHash_ = 0;
  // The decoded bytes, which the members' data views point into: held once, at an
  // address that moving the image keeps.
  std::unique_ptr<const std::string> plain_;
  std::string_view header_;
  std::vector<Entry> entries_;
  std::string prefix_;
};

// The new containers of several images, each as Encode(createdSections[i]) gives it
// (none where createdSections is shorter), the chunks of all compressed side by side
// (RunEach): the bytes are those of encoding them one after another. Throws the Error
// of the first that fails.
std::vector<std::string> EncodeImages(const std::vector<const ArchiveImage*>& images,
                                      const std::vector<std::string_view>& createdSections = {});

}  // namespace orvane
