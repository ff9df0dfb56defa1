// libFuzzer target for the install record reader. Reading may fail only with
// orvane::Error; a record that reads writes a text that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "record/install_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const orvane::InstallRecord record = orvane::ParseRecord(text, "fuzz.record");
    const std::string written = orvane::RecordText(record);
    if (orvane::RecordText(orvane::ParseRecord(written, "fuzz.record")) != written) std::abort();
  } catch (const orvane::Error&) {
  }
  return 0;
}
