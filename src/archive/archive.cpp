#include "archive/archive.h"

#include "archive/codec.h"
#include "archive/plain_views.h"
#include "base/bytes.h"
#include "base/text.h"
#include "platform/error.h"

namespace orvane {
namespace {

// One pass from left to right over non-overlapping occurrences; the result is not
// searched again.
std::string EraseAll(const std::string& data, std::string_view what) {
  if (what.empty()) return data;
  std::string out;
  out.reserve(data.size());
  std::size_t from = 0;
  for (std::size_t at = data.find(what); at != std::string::npos; at = data.find(what, from)) {
    out.append(data, from, at - from);
    from = at + what.size();
  }
  out.append(data, from, std::string::npos);
  return out;
}

bool IsPlainMemberName(std::string_view base) {
  return !base.empty() && base != "." && base != ".." &&
         base.find_first_of("/:") == std::string_view::npos;
}

std::size_t LastBackslash(std::string_view name) {
  const std::size_t at = name.rfind('\\');
  return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace

std::string_view ArchiveEntry::BaseName() const {
  return std::string_view(name).substr(LastBackslash(name));
}

std::string_view ArchiveEntry::DirectoryPart() const {
  return std::string_view(name).substr(0, LastBackslash(name));
}

namespace detail {

std::string_view BaseNameOf(std::string_view name) { return name.substr(LastBackslash(name)); }
std::string_view DirectoryPartOf(std::string_view name) {
  return name.substr(0, LastBackslash(name));
}

PlainViews SplitViews(std::string_view plain, const Path& source) {
  if (plain.empty()) throw Error::OnPath("Cannot unpack", source, "the archive is empty");
  PlainViews views;
  std::size_t at = plain.find(kArchiveSeparator);
  views.header = plain.substr(0, at);
  std::size_t index = 0;
  while (at != std::string_view::npos) {
    const std::size_t begin = at + kArchiveSeparator.size();
    at = plain.find(kArchiveSeparator, begin);
    const std::string_view piece =
        plain.substr(begin, at == std::string_view::npos ? std::string_view::npos : at - begin);
    ++index;
    const std::size_t nul = piece.find('\0');
    if (nul == std::string_view::npos || piece.size() < nul + 5) {
      throw Error::OnPath("Cannot unpack", source,
                          "the archive is damaged (entry " + std::to_string(index) +
                              " is shorter than its name and length field)");
    }
    const std::string_view name = piece.substr(0, nul);
    if (!IsPlainMemberName(BaseNameOf(name))) {
      throw Error::OnPath("Cannot unpack", source,
                          "the archive is damaged (entry " + std::to_string(index) +
                              " is named \"" + std::string(name) +
                              "\", which is no plain file name)");
    }
    views.entries.push_back({name, piece.substr(nul + 5)});
  }
  return views;
}

}  // namespace detail

PlainArchive SplitPlainArchive(std::string_view plain, const Path& source) {
  const detail::PlainViews views = detail::SplitViews(plain, source);
  PlainArchive archive;
  archive.header.assign(views.header);
  archive.entries.reserve(views.entries.size());
  for (const auto& e : views.entries) {
    archive.entries.push_back({std::string(e.name), std::string(e.data)});
  }
  return archive;
}

PlainArchive ReadContainer(const Path& containerPath) {
  return SplitPlainArchive(DecodeContainer(ReadCompressedFile(containerPath), containerPath),
                           containerPath);
}

std::string RemoveCreatedSectionHeaders(std::string data, std::string_view createdSections) {
  if (createdSections.empty()) return data;
  std::size_t from = createdSections.find('|');
  while (from != std::string_view::npos) {
    const std::size_t next = createdSections.find('|', from + 1);
    const std::string_view element = createdSections.substr(
        from + 1, next == std::string_view::npos ? std::string_view::npos : next - from - 1);
    const std::string bracketed = "[" + std::string(element) + "]";
    data = EraseAll(data, bracketed + "\r\n");
    data = EraseAll(data, bracketed);
    from = next;
  }
  return data;
}

std::string JoinPlainArchive(std::string_view header, std::vector<PackMember> members,
                             std::string_view prefix, std::string_view createdSections) {
  std::size_t total = header.size();
  for (const auto& m : members) {
    total += kArchiveSeparator.size() + prefix.size() + m.name.size() + 5 + m.data.size();
  }
  std::string out;
  out.reserve(total);
  out.append(header);
  for (std::size_t i = 0; i < members.size(); ++i) {
    std::string& data = members[i].data;
    if (!createdSections.empty() && EqualsIgnoringCase(members[i].name, kContentIdMember)) {
      data = RemoveCreatedSectionHeaders(std::move(data), createdSections);
    }
    const auto size = static_cast<std::int64_t>(data.size());
    const std::int64_t length = i + 1 < members.size() ? size - 3 : size;
    if (data.size() >= 2 && data[data.size() - 2] == '\r' && data.back() == '\n') {
      data[data.size() - 2] = '\0';
      data.back() = '\0';
    }
    out.append(kArchiveSeparator);
    out.append(prefix);
    out.append(members[i].name);
    out.push_back('\0');
    out.append(LittleEndian32(static_cast<std::uint32_t>(length)));
    out.append(data);
  }
  return out;
}

}  // namespace orvane
