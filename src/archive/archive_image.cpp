/*
 * Decodes a compressed game archive into one block of bytes, lets single members be read and
 * edited over it, and compresses the result into a new container. Decode splits the block into
 * views, so an unedited member needs no copy; an edited one holds a document, whole bytes or a
 * list of pieces, and the code that reads its current bytes has to pick the one in force. Edits
 * stay in memory until Pack lays the members out as pieces, which EncodeImages compresses. No file
 * is written here; a caller about to replace the archive can ask CheckUnchanged whether it still
 * matches what Read saw.
 */
#include "archive/archive_image.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "archive/archive.h"
#include "archive/codec.h"
#include "archive/plain_views.h"
#include "base/parallel.h"
#include "base/text.h"
#include "platform/error.h"
#include "platform/game_folder.h"

namespace orvane {

ArchiveImage ArchiveImage::Decode(std::string_view container, const Path& source) {
  ArchiveImage image;
  image.source_ = source;
  // Stored in the image before the split, because header_ and the data of the entries are views
  // into this string.
  image.plain_ = std::make_unique<const std::string>(DecodeContainer(container, source));
  const detail::PlainViews views = detail::SplitViews(*image.plain_, source);
  image.header_ = views.header;
  for (const auto& view : views.entries) {
    const std::string_view base = detail::BaseNameOf(view.name);
    // Overwritten by each entry, so the directory part of the last one stands for the whole
    // archive.
    image.prefix_.assign(detail::DirectoryPartOf(view.name));
    auto same = std::find_if(image.entries_.begin(), image.entries_.end(),
                             [&](const Entry& e) { return EqualsIgnoringCase(e.name, base); });
    // With "a\x.ini" followed by "b\X.INI", one entry named "x.ini" remains, holding the second
    // one's data.
    if (same != image.entries_.end()) {
      same->data = view.data;
    } else {
      image.entries_.push_back({std::string(base), view.data, std::nullopt, nullptr});
    }
  }
  // Sorted only after the duplicates are merged, since "first seen" and "last seen" refer to the
  // order in the archive. Pack later writes the members in this sorted order.
  std::stable_sort(image.entries_.begin(), image.entries_.end(),
                   [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
  if (image.prefix_.empty()) image.prefix_ = kDefaultEntryPathPrefix;
  return image;
}

namespace {

// The multiplication wraps modulo 2^64, as unsigned arithmetic defines, and unsigned char keeps
// bytes above 127 from being sign-extended into the upper bits.
std::uint64_t Fingerprint(std::string_view bytes) {
  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
  return hash ^ bytes.size();
}

}  // namespace

ArchiveImage ArchiveImage::Read(const Path& containerPath) {
  const std::string container = ReadCompressedFile(containerPath);
  ArchiveImage image = Decode(container, containerPath);
  // Taken over the compressed bytes, so CheckUnchanged can compare the file without decoding it.
  // Decode alone leaves the hash at 0, so CheckUnchanged is meant for images that came from Read.
  image.sourceHash_ = Fingerprint(container);
  return image;
}

void ArchiveImage::CheckUnchanged() const {
  // A file that has vanished counts as changed. The existence test comes first, so a missing file
  // gets the message below.
  if (FileExists(source_) && Fingerprint(ReadFile(source_)) == sourceHash_) return;
  throw Error::OnPath("Cannot replace", source_,
                      "another program changed the archive while this action ran; nothing "
                      "was changed, try again");
}

namespace {

// The filter that the lookups by name share. A member it rejects stays in entries_ and is still
// packed, but cannot be reached or edited by name.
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

// Asking for a member is enough to make it count as touched: UntouchedMember then returns nullopt
// even if nothing was written. The pointer ends with the next SetStoredMember or SetStoredPieces
// on that member, which drop the document.
IniDocument* ArchiveImage::Member(std::string_view name) {
  if (!IsEditableName(name)) return nullptr;
  for (auto& entry : entries_) {
    if (!EqualsIgnoringCase(entry.name, name)) continue;
    // The document borrows one contiguous view, and data is out of date while the member is held
    // as pieces, so they are joined first.
    JoinStoredPieces(entry);
    // A later lookup gets the same document, with the edits already made to it.
    if (!entry.document) {
      entry.document.emplace(IniDocument::Borrowing(entry.data));  // plain_ outlives it
    }
    return &*entry.document;
  }
  return nullptr;
}

std::optional<std::string> ArchiveImage::StoredMember(std::string_view name) const {
  if (!IsEditableName(name)) return std::nullopt;
  for (const auto& entry : entries_) {
    if (!EqualsIgnoringCase(entry.name, name)) continue;
    std::string data;
    if (entry.document) {
      data = entry.document->Text();
    } else if (!entry.storedPieces.empty()) {
      for (const auto piece : entry.storedPieces) data += piece;
    } else {
      data = entry.data;
    }
    // Only the returned copy is altered, and its length stays the same: the five bytes "a=1" CR LF
    // become "a=1" 00 00. A lone LF at the end is left as it is.
    if (data.size() >= 2 && data[data.size() - 2] == '\r' && data.back() == '\n') {
      data[data.size() - 2] = '\0';
      data.back() = '\0';
    }
    return data;
  }
  return std::nullopt;
}

std::optional<std::string_view> ArchiveImage::UntouchedMember(std::string_view name) const {
  if (!IsEditableName(name)) return std::nullopt;
  for (const auto& entry : entries_) {
    if (!EqualsIgnoringCase(entry.name, name)) continue;
    // Bytes set whole count as touched even when they equal the old ones. An empty untouched
    // member gives an empty view, not nullopt.
    if (entry.document || entry.stored) return std::nullopt;
    return entry.data;
  }
  return std::nullopt;
}

bool ArchiveImage::SetStoredMember(std::string_view name, std::string bytes) {
  if (!IsEditableName(name)) return false;
  for (auto& entry : entries_) {
    if (!EqualsIgnoringCase(entry.name, name)) continue;
    JoinStoredPieces(entry);
    // Must run before the lines below: they drop the document, move bytes away and free the old
    // stored string that data may point into.
    entry.storedChanged =
        entry.document ? bytes != entry.document->Text() : std::string_view(bytes) != entry.data;
    // Dropped before stored is replaced, because the document may borrow from the old stored
    // bytes.
    entry.document.reset();
    entry.storedPieces.clear();
    entry.stored = std::make_unique<std::string>(std::move(bytes));
    entry.data = *entry.stored;
    return true;
  }
  return false;
}

bool ArchiveImage::SetStoredPieces(std::string_view name, std::unique_ptr<std::string> owned,
                                   std::vector<std::string_view> pieces) {
  if (!IsEditableName(name)) return false;
  for (auto& entry : entries_) {
    if (!EqualsIgnoringCase(entry.name, name)) continue;
    JoinStoredPieces(entry);
    // Compared piece by piece with what the member holds now.
    const std::string current = entry.document ? entry.document->Text() : std::string();
    // The rest of the held bytes is consumed as the pieces match. If the member holds "abcd", the
    // pieces "ab" and "cd" leave nothing and count as the same, while "ab" and "c" leave "d" and
    // count as a change.
    std::string_view rest = entry.document ? std::string_view(current) : entry.data;
    bool same = true;
    for (const auto piece : pieces) {
      same = same && rest.substr(0, piece.size()) == piece;
      // The min keeps the removal within range when the pieces are longer than what is held; the
      // comparison above has then already failed.
      rest.remove_prefix(std::min(rest.size(), piece.size()));
    }
    entry.storedChanged = !same || !rest.empty();
    entry.document.reset();
    // Never left null, because the checks below dereference it.
    entry.stored = owned ? std::move(owned) : std::make_unique<std::string>();
    entry.storedPieces = std::move(pieces);
    // Pieces of other bytes than these two may not outlive the call: joined now.
    const auto inside = [](std::string_view piece, std::string_view bytes) {
      // std::less_equal orders pointers into unrelated strings consistently, which the built-in
      // operator does not promise.
      return std::less_equal<const char*>()(bytes.data(), piece.data()) &&
             std::less_equal<const char*>()(piece.data() + piece.size(),
                                            bytes.data() + bytes.size());
    };
    const bool held = std::all_of(
        entry.storedPieces.begin(), entry.storedPieces.end(), [&](std::string_view piece) {
          return (plain_ && inside(piece, *plain_)) || inside(piece, *entry.stored);
        });
    // One foreign piece is enough to join the whole list, so a member is held either entirely as
    // pieces or entirely as one string.
    if (!held) {
      auto joined = std::make_unique<std::string>();
      for (const auto piece : entry.storedPieces) *joined += piece;
      entry.storedPieces.clear();
      // Replaced only after the join, since some of the pieces may lie in the old string.
      entry.stored = std::move(joined);
    }
    // While pieces remain, data is not updated and must not be read; test storedPieces or stored
    // first, or join.
    if (entry.storedPieces.empty()) entry.data = *entry.stored;
    return true;
  }
  return false;
}

// Afterwards data is valid again and storedPieces is empty. The joined string is complete before
// stored is replaced, because the pieces may point into the old one.
void ArchiveImage::JoinStoredPieces(Entry& entry) {
  if (entry.storedPieces.empty()) return;
  auto joined = std::make_unique<std::string>();
  std::size_t size = 0;
  for (const auto piece : entry.storedPieces) size += piece.size();
  joined->reserve(size);
  for (const auto piece : entry.storedPieces) *joined += piece;
  entry.storedPieces.clear();
  entry.stored = std::move(joined);
  entry.data = *entry.stored;
}

namespace {

// Whether the concatenation of pieces is bytes.
bool SameBytes(const std::vector<std::string_view>& pieces, std::string_view bytes) {
  for (const auto piece : pieces) {
    // substr shortens at the end of bytes, so a piece that is too long compares unequal here and
    // remove_prefix stays within range.
    if (bytes.substr(0, piece.size()) != piece) return false;
    bytes.remove_prefix(piece.size());
  }
  return bytes.empty();
}

}  // namespace

std::vector<std::string> ArchiveImage::ChangedMembers() const {
  std::vector<std::string> changed;
  for (const auto& entry : entries_) {
    bool differs = entry.storedChanged;
    if (!differs && entry.document) {
      // The document borrows the decoded bytes: only its written sections can differ.
      const auto changes = entry.document->ChangeViewsFrom(entry.data);
      if (!changes) {
        // Without a list of changes the whole text is compared.
        differs = entry.document->Text() != entry.data;
      } else {
        for (const auto& change : *changes) {
          // Compares contents, so a section rewritten with the bytes it already had does not count
          // as changed.
          differs = differs || !SameBytes(change.now, entry.data.substr(change.from, change.length));
        }
      }
    }
    if (differs) changed.push_back(entry.name);
  }
  return changed;
}

detail::PlainPieces ArchiveImage::Pack(std::string_view createdSections) const {
  // The new archive is compressed from its pieces (the untouched members where they
  // lie in the decoded bytes, the edited ones as their documents hold them), so that
  // no second copy of the whole is made.
  std::vector<detail::MemberPieces> members;
  members.reserve(entries_.size());
  for (const auto& entry : entries_) {
    if (entry.document) {
      // These are views into the document and the image, so the image must not be edited until the
      // compression has finished.
      members.push_back({entry.name, entry.document->Pieces()});
    } else if (!entry.storedPieces.empty()) {
      members.push_back({entry.name, entry.storedPieces});
    } else {
      members.push_back({entry.name, {entry.data}});
    }
  }
  detail::PlainPieces plain = detail::JoinPieces(header_, members, prefix_, createdSections);
  // DecodeContainer refuses a size field of 0, so an empty archive could not be read back.
  if (plain.size == 0)
    throw Error::OnPath("Cannot compress", source_, "the archive would be empty");
  // Data that begins with ".." after a length whose last byte is 0, or that holds
  // the separator, would read back as another archive, and the game would get it:
  // the separator may stand only where an entry begins.
  if (detail::CountSeparators(plain.pieces) != entries_.size()) {
    // With three members exactly three separators are expected; a fourth inside some member's data
    // would split that member in two on reading.
    throw Error::OnPath("Cannot rebuild", source_,
                        "a member's bytes would read back as a different archive (data "
                        "beginning with \"..\" or holding the bytes 00 2E 2E); the game's "
                        "archive was not changed");
  }
  return plain;
}

std::string ArchiveImage::Encode(std::string_view createdSections) const {
  return EncodeImages({this}, {createdSections}).front();
}

std::vector<std::string> EncodeImages(const std::vector<const ArchiveImage*>& images,
                                      const std::vector<std::string_view>& createdSections) {
  // The compression keeps only views of the pieces, so plain has to live as long as it does.
  struct Job {
    std::optional<detail::PlainPieces> plain;
    std::unique_ptr<ChunkedCompression> compression;
    std::exception_ptr failure;
  };
  std::vector<Job> jobs(images.size());
  RunEach(images.size(), [&](std::size_t i) {
    // Each failure goes into the slot of its own job, so the other archives carry on and the
    // choice of which to throw is made at the end.
    try {
      jobs[i].plain = images[i]->Pack(i < createdSections.size() ? createdSections[i] : "");
      // The size field and the inversion asked for here are what DecodeContainer expects when it
      // reads the container.
      jobs[i].compression = std::make_unique<ChunkedCompression>(jobs[i].plain->pieces, 9, true,
                                                                 true, images[i]->source_);
    } catch (...) {
      jobs[i].failure = std::current_exception();
    }
  });
  // One list of the chunks of every archive, archive by archive, so that a large
  // archive is spread over the threads as much as several small ones.
  struct Chunk {
    std::size_t job;
    std::size_t k;
  };
  std::vector<Chunk> chunks;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // An archive that failed to pack adds no chunks. Archives of three and one chunks give the
    // list (0,0), (0,1), (0,2), (1,0).
    if (!jobs[i].compression) continue;
    for (std::size_t k = 0; k < jobs[i].compression->Chunks(); ++k) chunks.push_back({i, k});
  }
  // Each compressing thread holds half a MiB of its own (zlib's state and buffers, and
  // what its allocator keeps): one archive is compressed on two threads, and each further
  // archive adds one, so that the memory beyond the archives' own stays small.
  std::vector<std::exception_ptr> chunkFailures(chunks.size());
  RunEach(
      chunks.size(),
      [&](std::size_t c) {
        try {
          // Chunks may finish in any order: Compress takes a lock and appends a stream only once
          // those before it have been joined.
          jobs[chunks[c].job].compression->Compress(chunks[c].k);
        } catch (...) {
          chunkFailures[c] = std::current_exception();
        }
      },
      images.size() + 1);
  // The failure thrown is that which encoding them one after another meets first.
  std::vector<std::string> encoded(images.size());
  // Not reset for each archive: the chunks are grouped by job in ascending order, so one pass over
  // them serves all.
  std::size_t c = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].failure) std::rethrow_exception(jobs[i].failure);
    for (; c < chunks.size() && chunks[c].job == i; ++c) {
      if (chunkFailures[c]) std::rethrow_exception(chunkFailures[c]);
    }
    // Take needs every chunk of the archive joined, which holds here because RunEach has finished
    // and no failure was found.
    encoded[i] = jobs[i].compression->Take();
    // Releases this archive's pieces and compression state before the next result is taken.
    jobs[i] = Job{};
  }
  return encoded;
}

}  // namespace orvane
