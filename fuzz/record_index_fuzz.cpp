// libFuzzer target for the index of the install records: whatever the index file
// holds, loading it fails only with orvane::Error, gives the one record the folder
// holds, and the index it writes loads back to the same.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "record/record_index.h"

namespace {

// The record the folder holds, as a version-2 record of A.ini.
constexpr std::string_view kRecord =
    "orvane install record 2\n"
    "package\tA.ini\n"
    "member\tconfig\\coalesced.ini\tmk9game.ini\t5\t00000001\t9\t00000002\t\n"
    "hunk\t0\tk=1%0D%0A\tk=2%0D%0A\n"
    "apply\tedit\tmk9game.ini\tS\tk\t2\t1\n"
    "key\tS\tk\t2\theld\t1\t\n"
    "end\n";

std::string Summaries(const orvane::RecordIndex& index) {
  std::string text;
  for (const auto& r : index.Summaries()) text += orvane::RecordText(r);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvane::fuzz::ScratchFolder scratch("record-index");
  const std::filesystem::path& root = scratch.Fresh();
  const std::filesystem::path state = root / "dlc" / ".orvane";
  std::filesystem::create_directories(state);
  orvane::WriteFile(state / "A.ini.record", kRecord);
  orvane::WriteFile(state / "records.index", orvane::fuzz::Bytes(data, size));
  const orvane::GameFolder game(root);
  try {
    const orvane::RecordIndex index = orvane::RecordIndex::Load(game);
    orvane::fuzz::Check(index.Summaries().size() == 1 &&
                        index.Summaries()[0].package == "A.ini");
    orvane::WriteFile(state / "records.index", index.Text());
    orvane::fuzz::Check(Summaries(orvane::RecordIndex::Load(game)) == Summaries(index));
  } catch (const orvane::Error&) {
  }
  return 0;
}
