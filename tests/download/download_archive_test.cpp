/*
 * Checks that downloaded archives are read completely into memory as a list of names and contents,
 * and that unacceptable ones are refused with a message giving the reason. Helpers write real
 * archives in several formats, some of which are then damaged at the byte level before being read.
 * Contents come from a fixed generator where they must resist compression, so expected bytes can
 * be made again instead of being stored.
 */
#include "download/download_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/download_builder.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::DownloadEntry;
using test::DownloadFormat;
using Kind = DownloadEntry::Kind;

// Turns the outcome into text: the error's message, or "(read)" when the archive was accepted.
// None of the expected reasons occurs in "(read)", so an archive accepted by mistake fails the
// search for its reason. Exceptions of other types pass through and fail the test.
std::string Read(const Path& archive, const ArchiveLimits& limits = {}) {
  try {
    ReadDownloadArchive(archive, limits);
  } catch (const Error& e) {
    return e.what();
  }
  return "(read)";
}

// Bytes that deflate cannot shrink much: a simple generator's output.
std::string Noise(std::size_t n) {
  std::string bytes(n, '\0');
  // The start value is fixed, so equal lengths give equal bytes; the RAR test relies on this when
  // it calls Noise(2000) twice.
  std::uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    // Uses the top eight bits, because the low bits of such a generator repeat after short
    // periods. The first x is 3554416254, which gives the byte 211.
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

TEST(DownloadArchive, TheFormatsPlayersDownloadAreReadWhole) {
  // Five entries go in and four files come out: the folder is left out, the leading "./" is
  // dropped and the empty file is kept. The 12 is needed because the binary text starts with a
  // zero byte.
  const std::vector<DownloadEntry> entries = {
      {"Pack/", "", Kind::Folder},
      {"Pack/Pack.ini", "[Files]\r\nline1=data\\a.bin\r\n"},
      {"Pack/data/a.bin", std::string("\0\x01\xFF binary\r\n", 12) + Noise(3000)},
      {"./readme.txt", "read me"},
      {"Pack/empty.txt", ""},
  };
  const struct {
    DownloadFormat format;
    const char* name;
  } formats[] = {{DownloadFormat::Zip, "pack.zip"},
                 {DownloadFormat::SevenZip, "pack.7z"},
                 {DownloadFormat::Tar, "pack.tar"},
                 {DownloadFormat::TarGz, "pack.tar.gz"}};
  test::TempDir dir;
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    const Path archive = dir.path() / f.name;
    test::WriteDownload(archive, f.format, entries);
    EXPECT_TRUE(IsDownloadArchiveName(f.name));
    const std::vector<ArchiveFile> files = ReadDownloadArchive(archive);
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].name, "Pack/Pack.ini");
    // Indexes into entries run one ahead of those into files here, since entry 0 is the folder.
    EXPECT_EQ(files[0].bytes, entries[1].bytes);
    EXPECT_EQ(files[1].name, "Pack/data/a.bin");
    EXPECT_EQ(files[1].bytes, entries[2].bytes);
    EXPECT_EQ(files[2].name, "readme.txt");
    EXPECT_EQ(files[3].name, "Pack/empty.txt");
    EXPECT_EQ(files[3].bytes, "");
  }
}

// RAR is read too (libarchive reads it; this one is written by hand, stored).
TEST(DownloadArchive, ARarIsRead) {
  test::TempDir dir;
  const Path archive = dir.path() / "pack.rar";
  test::WriteBytes(archive, test::StoredRar({{"Pack", "", Kind::Folder},
                                             {"Pack/Pack.ini", "[Files]\r\nline1=a.bin\r\n"},
                                             {"Pack/a.bin", Noise(2000)}}));
  const std::vector<ArchiveFile> files = ReadDownloadArchive(archive);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "Pack/Pack.ini");
  EXPECT_EQ(files[1].name, "Pack/a.bin");
  EXPECT_EQ(files[1].bytes, Noise(2000));

  // A RAR is checked as any archive is.
  test::WriteBytes(archive, test::StoredRar({{"../evil.dll", "x"}}));
  EXPECT_NE(Read(archive).find("leads out"), std::string::npos) << Read(archive);
}

TEST(DownloadArchive, ArchivesAreKnownByTheirNames) {
  for (const char* name : {"a.ZIP", "a.7z", "a.rar", "a.tar", "a.TGZ", "a.tar.bz2", "a.tar.xz"}) {
    EXPECT_TRUE(IsDownloadArchiveName(name)) << name;
  }
  // A bare ".zip" has no name before the extension, and "a.gz" is compressed but not marked as a
  // tar.
  for (const char* name : {"a.ini", "zip", ".zip", "a.zip.txt", "a.gz", "a.7zz"}) {
    EXPECT_FALSE(IsDownloadArchiveName(name)) << name;
  }
}

// Pokes the archive's bytes after it is written.
using Damage = std::function<void(std::string&)>;

// The tar header of the first entry claims a size far beyond the archive's end.
void ClaimHugeSize(std::string& tar) {
  // A tar header keeps the size at offset 124 as octal text: eleven digits and a closing zero byte
  // fill the 12 bytes. Eleven sevens mean 8589934591 bytes, one short of 8 GiB.
  std::snprintf(&tar[124], 12, "%011llo", 077777777777ull);
  // The checksum is defined over the 512 header bytes with its own eight bytes counted as spaces.
  // It must be right again afterwards, or the header would be refused for its checksum and not for
  // the size.
  std::fill(tar.begin() + 148, tar.begin() + 156, ' ');
  unsigned sum = 0;
  for (int i = 0; i < 512; ++i) sum += static_cast<unsigned char>(tar[i]);
  std::snprintf(&tar[148], 8, "%06o", sum);
}

// Flips bytes inside the first entry's compressed data of a zip.
void FlipZipData(std::string& zip) {
  // Reads a two-byte number with the low byte first, as zip stores them.
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8;
  };
  // A zip entry starts with 30 fixed bytes, which hold the lengths of the name at 26 and of the
  // extra field at 28. For "a.txt" without an extra field the data starts at 30 + 5 = 35.
  const std::size_t data = 30 + u16(26) + u16(28);
  // Changes ten bytes and leaves the first two of the data alone. XOR with a value other than zero
  // alters every byte it touches.
  for (std::size_t i = data + 2; i < data + 12; ++i) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
}

// Every hostile or broken archive is refused, saying why; the tests of adding show
// that nothing is written then.
TEST(DownloadArchive, HostileAndBrokenArchivesAreRefused) {
  const std::string text(4000, 't');
  // The last three fields have defaults, so a case names a password, damage or limits only when it
  // needs them.
  struct Case {
    const char* what;
    DownloadFormat format;
    std::vector<DownloadEntry> entries;
    const char* said;
    std::string password = "";
    Damage damage = nullptr;
    ArchiveLimits limits = {};
  };
  // Names are tested in both separator styles and on several formats. The name given twice differs
  // only in case, so names are compared without regard to it. The last two cases tell two limits
  // apart: 3 MiB of one letter pack into a small zip but exceed 1 MiB unpacked, while the noise in
  // a tar makes the archive file itself larger than its 2 MiB limit.
  const std::vector<Case> cases = {
      {"a name leading out", DownloadFormat::Zip, {{"../evil.txt", "x"}}, "leads out"},
      {"a name leading out further in", DownloadFormat::Tar,
       {{"Pack/ok.txt", "x"}, {"Pack/../../evil.txt", "x"}}, "leads out"},
      {"an absolute name", DownloadFormat::Tar, {{"/etc/evil", "x"}}, "is an absolute name"},
      {"an absolute Windows name", DownloadFormat::Zip, {{"\\Windows\\evil.dll", "x"}},
       "is an absolute name"},
      {"a drive letter", DownloadFormat::Zip, {{"C:/Windows/evil.dll", "x"}}, "names a drive"},
      {"a drive-relative name", DownloadFormat::SevenZip, {{"C:evil.dll", "x"}}, "names a drive"},
      {"a symbolic link", DownloadFormat::Tar, {{"Pack.ini", "/etc/passwd", Kind::Symlink}},
       "is a link"},
      {"a symbolic link in a zip", DownloadFormat::Zip, {{"link", "../../x", Kind::Symlink}},
       "is a link"},
      {"a hard link", DownloadFormat::Tar,
       {{"a.txt", "x"}, {"b.txt", "a.txt", Kind::Hardlink}}, "is a link"},
      {"a device", DownloadFormat::Tar, {{"null", "", Kind::Device}}, "is a device"},
      {"a pipe", DownloadFormat::Tar, {{"pipe", "", Kind::Fifo}}, "is a device"},
      {"a name twice", DownloadFormat::Zip, {{"a.txt", "x"}, {"A.TXT", "y"}}, "is there twice"},
      {"an encrypted zip", DownloadFormat::Zip, {{"Pack.ini", "[Files]\r\n"}},
       "is encrypted", "secret"},
      {"garbage", DownloadFormat::Zip, {{"a.txt", "x"}}, "is damaged", "",
       [](std::string& bytes) { bytes = "this is no archive at all, just text"; }},
      {"damaged data", DownloadFormat::Zip, {{"a.txt", text}}, "is damaged", "", FlipZipData},
      {"a cut archive", DownloadFormat::SevenZip, {{"a.txt", Noise(5000)}}, "is damaged", "",
       [](std::string& bytes) { bytes.resize(bytes.size() / 2); }},
      {"a stated size beyond the end", DownloadFormat::Tar, {{"a.txt", "abc"}}, "is damaged", "",
       ClaimHugeSize},
      {"a bomb", DownloadFormat::Zip, {{"zeros.bin", std::string(std::size_t{40} << 20, '\0')}},
       "times its own size"},
      {"more than may be unpacked", DownloadFormat::Zip,
       {{"a.txt", std::string(std::size_t{3} << 20, 'a')}}, "more than 1 MiB", "", nullptr,
       ArchiveLimits{std::uint64_t{1} << 20, 1000000, 0}},
      {"an archive larger than may be unpacked", DownloadFormat::Tar, {{"a.bin", Noise(4 << 20)}},
       "larger than 2 MiB", "", nullptr, ArchiveLimits{std::uint64_t{2} << 20, 1000000, 0}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The name says nothing about the format, so the reader has to recognise it from the bytes.
    const Path archive = dir.path() / "download.bin";
    test::WriteDownload(archive, c.format, c.entries, c.password);
    if (c.damage) {
      std::string bytes = test::ReadBytes(archive);
      c.damage(bytes);
      test::WriteBytes(archive, bytes);
    }
    const std::string said = Read(archive, c.limits);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // Besides the reason, each message must name the archive it is about.
    EXPECT_NE(said.find(PathToBytes(archive)), std::string::npos) << said;
  }
  EXPECT_NE(Read(dir.path() / "gone.zip").find("There is no archive"), std::string::npos);
}

}  // namespace
}  // namespace orvane
