/*
 * Checks the compression layer on files and in memory against streams made directly with zlib and
 * containers made by the test builder. A container is a 4-byte little-endian plain size followed
 * by a zlib stream of the inverted plain bytes; bare streams and streams with the size in a
 * trailer are read as well. The tests go from round trips and exact bytes, through chunks and
 * threads, to damaged, oversized and missing input. A refused input must leave no output file, so
 * the failure tests look for one after the error.
 */
#include "archive/codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>

#include "archive_test_support.h"
#include "base/parallel.h"
#include "platform/error.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::BuildContainer;
using test::ReadBytes;
using test::WriteBytes;

class CodecTest : public ::testing::Test {
 protected:
  Path At(const char* name) const { return dir_.path() / name; }
  test::TempDir dir_;
};

// About one byte in seven can take any value and the others are a to d, so the data compresses but
// not to nothing. The output of mt19937 is fixed by the standard, so a seed gives the same bytes
// on every platform.
std::string NoisyBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(rng() % 7 == 0 ? rng() & 0xFF : 'a' + rng() % 4);
  return out;
}

// The bare zlib stream of bytes, made with zlib directly.
std::string ZlibStream(std::string_view bytes) {
  // size goes into compress2 as the room in out and comes back as the length written, so out is
  // cut to it afterwards.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9);
  out.resize(size);
  return out;
}

TEST_F(CodecTest, CompressThenDecompressReproducesTheInputAndTheGamesFormat) {
  const std::size_t sizes[] = {1, 2, 3, 4095, 65536, (1u << 20) + 7, 64u << 20};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string plain;
    if (size < (1u << 20)) {
      plain = NoisyBytes(size, static_cast<std::uint32_t>(size));
    } else if (size < (64u << 20)) {
      plain = test::SyntheticIniText(size);
    } else {
      // Long repeats keep level 9 quick at this size.
      const std::string block = test::SyntheticIniText(20000);
      while (plain.size() < size) plain += block;
      plain.resize(size);
      // One byte outside ASCII breaks the run of repeated blocks.
      plain[size / 3] = '\x80';
    }
    WriteBytes(At("plain"), plain);
    CompressFile(At("plain"), At("container"), 9, true, true);
    const std::string container = ReadBytes(At("container"));
    // The largest container is judged by what it decodes to, not by its exact bytes.
    if (size < (64u << 20)) {
      EXPECT_EQ(container, BuildContainer(plain));
    } else {
      EXPECT_EQ(test::DecodeContainerForTest(container), plain);
    }
    DecompressArchive(At("container"), At("back"));
    EXPECT_EQ(ReadBytes(At("back")), plain);
  }
}

// However the plain bytes are cut, the container is that of the whole.
TEST_F(CodecTest, PiecesCompressAsTheirConcatenation) {
  const std::string plain = test::SyntheticIniText(300000, 4) + NoisyBytes(70000, 9);
  // Each list holds the ends of all pieces but the last: {2, 3} gives bytes 0-1, byte 2 and the
  // rest. A 0 or a repeated position gives an empty piece. Positions must not descend, as cut -
  // from is unsigned.
  const std::vector<std::vector<std::size_t>> cuts = {
      {}, {0}, {1}, {2, 3}, {65535, 65536, 65537}, {100, 100, 200000}, {plain.size() - 1}};
  for (const auto& at : cuts) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t cut : at) {
      pieces.push_back(std::string_view(plain).substr(from, cut - from));
      from = cut;
    }
    pieces.push_back(std::string_view(plain).substr(from));
    EXPECT_EQ(CompressPieces(pieces, 9, true, true, At("x")), BuildContainer(plain)) << at.size();
  }
}

// A chunked stream is one zlib stream that plain zlib reads back, whose bytes do not
// depend on the threads; up to one chunk it is the stream of a single deflate, and the
// chunks after the first reach back into the one before.
TEST_F(CodecTest, ChunksJoinIntoOneStreamWhateverTheThreads) {
  constexpr std::size_t kChunk = kCompressionChunk;
  const std::string repeated = test::SyntheticIniText(20000, 6);
  // The sizes stand on both sides of a chunk's end; one byte over leaves a last chunk of a single
  // byte. The longer cases use repeated text, so that their compressed size shows whether chunks
  // reach back.
  struct Case {
    const char* label;
    std::size_t size;
    bool noisy;
  } cases[] = {
      {"one byte", 1, true},
      {"one under a chunk", kChunk - 1, true},
      {"a chunk", kChunk, true},
      {"one over a chunk", kChunk + 1, true},
      {"one over two chunks", 2 * kChunk + 1, false},
      {"three chunks and a bit", 3 * kChunk + 1000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string plain;
    if (c.noisy) {
      plain = NoisyBytes(c.size, static_cast<std::uint32_t>(c.size));
    } else {
      while (plain.size() < c.size) plain += repeated;
      plain.resize(c.size);
    }
    // Cut across the chunk boundaries, and into empty pieces.
    std::vector<std::string_view> pieces;
    // Three steps go 1 to 3 bytes beyond a chunk, so the first chunk boundary falls inside a piece
    // and not between two.
    for (std::size_t at = 0; at < plain.size(); at += kChunk / 3 + 1) {
      pieces.push_back(std::string_view(plain).substr(at, kChunk / 3 + 1));
      pieces.push_back({});
    }
    std::string first;
    for (const std::size_t threads : {1u, 2u, 0u}) {
      SCOPED_TRACE(threads);
      SetArchiveThreads(threads);
      const std::string container = CompressInChunks(pieces, 9, true, true, At("x"));
      // Without the flags there is neither a size field nor inversion, which is what zlib's own
      // uncompress needs below.
      const std::string bare = CompressInChunks({plain}, 9, false, false, At("x"));
      // Put back before the checks: a failing ASSERT_EQ returns from the test and would leave the
      // thread count set for later tests.
      SetArchiveThreads(0);
      EXPECT_EQ(test::DecodeContainerForTest(container), plain);
      std::string back(plain.size(), '\0');
      // uncompress takes this as the room in back, so a stream with even one byte too many fails
      // with Z_BUF_ERROR.
      uLongf size = static_cast<uLongf>(back.size());
      ASSERT_EQ(
          uncompress(reinterpret_cast<Bytef*>(back.data()), &size,
                     reinterpret_cast<const Bytef*>(bare.data()), static_cast<uLong>(bare.size())),
          Z_OK);
      EXPECT_TRUE(back == plain);
      EXPECT_EQ(DecodeContainer(container, At("x")), plain);
      // The container from the first thread count becomes the reference for the others, and the
      // comparisons with the builder's are made only once.
      if (first.empty()) {
        first = container;
        if (plain.size() <= kChunk) {
          EXPECT_EQ(container, BuildContainer(plain));
        }
        if (!c.noisy) {
          // Primed chunks compress repeats as well as one stream does.
          EXPECT_LT(container.size(), BuildContainer(plain).size() + 64);
        }
      }
      // Comparing inside EXPECT_TRUE keeps a failure from printing whole containers.
      EXPECT_TRUE(container == first);
    }
  }
}

TEST_F(CodecTest, OneByteGivesSizeFieldOne) {
  WriteBytes(At("plain"), "x");
  CompressFile(At("plain"), At("container"), 9, true, true);
  const std::string container = ReadBytes(At("container"));
  // The field counts plain bytes, not stream bytes: a zlib stream's header and checksum alone take
  // six.
  EXPECT_EQ(container.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(test::DecodeContainerForTest(container), "x");
}

TEST_F(CodecTest, WithoutFlagsWritesABareStream) {
  const std::string plain = NoisyBytes(5000, 3);
  WriteBytes(At("plain"), plain);
  CompressFile(At("plain"), At("stream"), 9, false, false);
  EXPECT_EQ(ReadBytes(At("stream")), ZlibStream(plain));
  // The arguments after the input are the plain size, the start position counted from 1, and
  // whether to invert the decoded bytes.
  UncompressFile(At("stream"), static_cast<std::int32_t>(plain.size()), 1, false, At("back"));
  EXPECT_EQ(ReadBytes(At("back")), plain);
}

// With an empty output path compression replaces its input file, while decompression writes beside
// it under the input's name less three characters: data.sz gives data.
TEST_F(CodecTest, EmptyOutputPaths) {
  WriteBytes(At("data.sz"), "some plain bytes");
  CompressFile(At("data.sz"), Path(), 9, true, true);
  EXPECT_EQ(ReadBytes(At("data.sz")), BuildContainer("some plain bytes"));

  // The stream begins at position 5 because the size field fills positions 1 to 4; 16 is the
  // length of the plain text.
  UncompressFile(At("data.sz"), 16, 5, true, Path());
  EXPECT_EQ(ReadBytes(At("data")), "some plain bytes");
  DecompressArchive(At("data.sz"), Path());
  EXPECT_EQ(ReadBytes(At("data")), "some plain bytes");
}

// The three characters are dropped without a look at the extension: blob.abc gives "blob." with
// its dot, and noext gives "no".
TEST_F(CodecTest, EmptyOutputPathDropsThreeCharactersWhateverTheyAre) {
  const std::string plain = NoisyBytes(300, 11);
  WriteBytes(At("blob.abc"), test::LittleEndian32(300) + ZlibStream(test::InvertBytes(plain)));
  UncompressFile(At("blob.abc"), 300, 5, true, Path());
  EXPECT_EQ(ReadBytes(At("blob.")), plain);
  WriteBytes(At("noext"), BuildContainer(plain));
  DecompressArchive(At("noext"), Path());
  EXPECT_EQ(ReadBytes(At("no")), plain);
}

TEST_F(CodecTest, TrailerFormTakesTheSizeFromTheLastFourBytes) {
  const std::string plain = NoisyBytes(777, 9);
  WriteBytes(At("trailer"), ZlibStream(plain) + test::LittleEndian32(777));
  // A stated size of 0 selects the trailer form, in which the last four bytes of the file hold the
  // plain size.
  UncompressFile(At("trailer"), 0, 1, false, At("back"));
  EXPECT_EQ(ReadBytes(At("back")), plain);
}

TEST_F(CodecTest, TrailerFormAfterAStartPositionAndWithATooSmallTrailer) {
  const std::string plain = NoisyBytes(500, 12);
  const std::string stream = ZlibStream(test::InvertBytes(plain));
  // Four bytes stand before the stream, so it starts at position 5; the size still comes from the
  // end of the file.
  WriteBytes(At("trailer"), "SKIP" + stream + test::LittleEndian32(500));
  UncompressFile(At("trailer"), 0, 5, true, At("back"));
  EXPECT_EQ(ReadBytes(At("back")), plain);

  // The trailer says 499 for 500 bytes. The result is refused, not cut to the stated size.
  WriteBytes(At("small"), stream + test::LittleEndian32(499));
  EXPECT_THROW(UncompressFile(At("small"), 0, 1, true, At("out")), Error);
  EXPECT_FALSE(FileExists(At("out")));
}

// A stated size is an upper bound: 5000 for 1000 bytes is accepted, and so is the largest positive
// 32-bit value. The stream's own end decides how long the output is.
TEST_F(CodecTest, ReadingIgnoresTrailingBytesAndAStatedSizeBeyondTheContent) {
  const std::string plain = NoisyBytes(1000, 5);
  const std::string container = BuildContainer(plain);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"bytes after the stream", container + "trailing junk"},
      {"size larger than the content", test::LittleEndian32(5000) + container.substr(4)},
      {"size of 2 GiB", test::LittleEndian32(0x7FFFFFFF) + container.substr(4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(At("container"), c.bytes);
    DecompressArchive(At("container"), At("back"));
    EXPECT_EQ(ReadBytes(At("back")), plain);
  }
}

TEST_F(CodecTest, ALongerExistingOutputIsReplacedWhole) {
  WriteBytes(At("plain"), "short");
  WriteBytes(At("out"), std::string(10000, 'z'));
  CompressFile(At("plain"), At("out"), 9, true, true);
  // Decoding would not reveal a tail of old z bytes, because bytes after the stream are ignored;
  // only comparing the whole file does.
  EXPECT_EQ(ReadBytes(At("out")), BuildContainer("short"));
  WriteBytes(At("back"), std::string(10000, 'z'));
  DecompressArchive(At("out"), At("back"));
  EXPECT_EQ(ReadBytes(At("back")), "short");
}

TEST_F(CodecTest, DamagedContainersAreRefusedAndNothingIsWritten) {
  const std::string plain = test::SyntheticIniText(20000);
  const std::string good = BuildContainer(plain);
  // Offset 4 is the first byte of the stream. A usual zlib 0x78 becomes 0x22 there, whose low four
  // bits no longer name deflate. The last offset falls in the Adler-32 checksum, so the data
  // before it still inflates and only the final check can fail.
  auto flipped = [&](std::size_t at) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    return bad;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"shorter than the size field", "\x10\x00"},
      {"size field 0", test::LittleEndian32(0) + good.substr(4)},
      {"size field negative", test::LittleEndian32(-20000) + good.substr(4)},
      {"size field too small", test::LittleEndian32(19999) + good.substr(4)},
      {"truncated stream", good.substr(0, good.size() / 2)},
      {"truncated by one byte", good.substr(0, good.size() - 1)},
      {"size field only", good.substr(0, 4)},
      {"flipped stream header", flipped(4)},
      {"flipped byte inside", flipped(good.size() / 2)},
      {"flipped checksum", flipped(good.size() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(At("container"), c.bytes);
    try {
      DecompressArchive(At("container"), At("out"));
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      // rfind with position 0 can match only at the start, so this tests for a prefix; the message
      // must also name the file.
      EXPECT_EQ(std::string(e.what()).rfind("Uncompression error", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(PathToBytes(At("container"))), std::string::npos);
    }
    EXPECT_FALSE(FileExists(At("out")));
  }
}

TEST_F(CodecTest, UncompressFileRefusesBadSizesAndShortTrailers) {
  WriteBytes(At("stream"), ZlibStream("abcdef"));
  EXPECT_THROW(UncompressFile(At("stream"), -1, 1, false, At("out")), Error);
  // One less than the six bytes in the stream.
  EXPECT_THROW(UncompressFile(At("stream"), 5, 1, false, At("out")), Error);
  WriteBytes(At("tiny"), "ab");
  // Two bytes cannot hold the four-byte trailer that a stated size of 0 asks for.
  EXPECT_THROW(UncompressFile(At("tiny"), 0, 1, false, At("out")), Error);
  EXPECT_FALSE(FileExists(At("out")));
}

TEST_F(CodecTest, CompressionFailuresAreReportedAndWriteNothing) {
  WriteBytes(At("plain"), "data");
  try {
    // zlib's levels run from -1 to 9, so 42 makes the compression itself fail.
    CompressFile(At("plain"), At("out"), 42, true, true);
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Compression error", 0), 0u) << e.what();
  }
  EXPECT_FALSE(FileExists(At("out")));

  WriteBytes(At("empty"), "");
  // An empty input has no container form: its size field would be 0, which reading refuses.
  EXPECT_THROW(CompressFile(At("empty"), At("out"), 9, true, true), Error);
  EXPECT_THROW(CompressFile(At("missing"), At("out"), 9, true, true), Error);
  EXPECT_FALSE(FileExists(At("out")));
}

// Zero bytes compress well: these containers are at most 19 MiB and would decode to
// 4 GiB. The size fields state more than the limit, as a larger size field
// than the content is no damage.
TEST_F(CodecTest, ABombIsRefusedAsSoonAsItPassesTheLimit) {
  // 4 GiB is 2 to the power 32, so a count of decoded bytes kept in 32 bits would wrap to 0 and
  // miss the limit.
  const std::uint64_t bomb = std::uint64_t{4} << 30;
  const std::string whole = test::ZeroStream(bomb, true);
  // Had the decoder run to the end before judging the size, it would report the cut.
  const std::string cut = test::ZeroStream(kMaxPlainSize + 1, false);
  struct Case {
    const char* what;
    std::string file;
    // These lambdas capture the fixture to reach its paths, so a plain function pointer could not
    // hold them.
    std::function<void()> decode;
  } cases[] = {
      {"container", test::LittleEndian32(0x7FFFFFFF) + whole,
       [&] { DecompressArchive(At("bomb"), At("out")); }},
      {"container cut one byte past the limit", test::LittleEndian32(0x7FFFFFFF) + cut,
       [&] { DecompressArchive(At("bomb"), At("out")); }},
      {"stream with a stated size", whole,
       [&] { UncompressFile(At("bomb"), 0x7FFFFFFF, 1, true, At("out")); }},
      {"trailer form", cut + "\xFF\xFF\xFF\xFF",
       [&] { UncompressFile(At("bomb"), 0, 1, false, At("out")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(At("bomb"), c.file);
    try {
      c.decode();
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Uncompression error", 0), 0u) << e.what();
      // The wording tells the limit from damage: the cut streams are also incomplete, but the
      // limit has to be noticed first.
      EXPECT_NE(std::string(e.what()).find("longer than 512 MiB"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(FileExists(At("out")));
  }
}

TEST_F(CodecTest, ThePlainSizeLimitIsTheLargestArchiveRead) {
  // Exactly the limit is accepted, while the test before this one has streams a single byte longer
  // refused.
  const std::string atLimit = test::LittleEndian32(static_cast<std::int64_t>(kMaxPlainSize)) +
                              test::ZeroStream(kMaxPlainSize, true);
  const std::string plain = DecodeContainer(atLimit, At("limit"));
  EXPECT_EQ(plain.size(), kMaxPlainSize);
  EXPECT_EQ(plain.find_first_not_of('\xFF'), std::string::npos);  // inverted zeros
}

// Files whose length alone shows them too large are refused before they are read.
TEST_F(CodecTest, FilesTooLargeForTheLimitAreNotRead) {
  WriteBytes(At("container"), BuildContainer("x"));
  // The file grows by zero bytes behind a valid container. Bytes after a stream are otherwise
  // ignored, so only the length can cause the failure. The extra 1/256, 2 MiB on 512 MiB, goes
  // beyond the plain limit because data that does not compress makes a stream slightly longer than
  // itself.
  std::filesystem::resize_file(At("container"), kMaxPlainSize + (kMaxPlainSize >> 8));
  try {
    DecompressArchive(At("container"), At("out"));
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("longer than any archive"), std::string::npos) << e.what();
  }
  WriteBytes(At("plain"), "x");
  // A plain file has no such allowance: one byte over the limit is enough.
  std::filesystem::resize_file(At("plain"), kMaxPlainSize + 1);
  try {
    CompressFile(At("plain"), At("out"), 9, true, true);
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Compression error", 0), 0u) << e.what();
  }
  EXPECT_FALSE(FileExists(At("out")));
}

}  // namespace
}  // namespace orvane
