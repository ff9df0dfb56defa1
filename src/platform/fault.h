#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.h"

// The seam under every call of the platform layer that changes the disk (write,
// replace, copy, move, link, delete, make or remove a folder). Tests arm it to make
// one call fail as the system would, or to stop the program there as a crash would.
namespace orvane::fault {

enum class Mode {
  Off,
  IoError,   // call N fails with an I/O error
  DiskFull,  // call N fails as on a full disk
  Crash,     // call N and every later one throw Crash and change nothing
  // The same, counting flushes (of a file or a folder) instead of calls. Once crashed,
  // no call and no flush does anything.
  FlushIoError,
  FlushCrash,
};

// Thrown by a crash point; not an Error, so no handler of the program takes it for
// a failure it could report and go on from.
struct Crash {};

// Counts the disk-changing calls from now; call (1-based) does what mode says.
void Arm(Mode mode, std::uint64_t call);
void Disarm();
// Disk-changing calls since Arm.
std::uint64_t Calls();

// Called first by every disk-changing function, with the path it changes.
void Point(const Path& path);

// Makes the walk through the program's own folders go one component at a time with
// O_NOFOLLOW, as on a kernel without openat2, so that tests reach that way too.
void WalkWithoutOpenat2(bool on);
bool WalkingWithoutOpenat2();

// Runs act at disk-changing call number call (1-based, counted from now) before that
// call goes on: a test changes the folder there as another program could mid-action.
// Replaces what Arm set up; Disarm ends it.
void CallAt(std::uint64_t call, void (*act)(void*), void* context);

// Flushes (of a file or a folder) since the program started; for the benchmarks.
std::uint64_t Flushes();

// Called by the platform layer before each flush, after it, and after it made a new
// file or folder.
void FlushPoint(const Path& path);
void Flushed(const Path& path, bool folder);
void Created(const Path& path, bool folder);

// The power-cut model, for the tests: from RecordDurability on, the seam notes what each
// flush under root made durable. PowerCutState is what root holds after a power cut now:
// a file holds the bytes its last flush saw, a folder the entries of its last flush (what
// was there when recording began counts as flushed), a new file never flushed is empty.
void RecordDurability(const Path& root);
void StopRecording();
struct DurableEntry {
  std::string name;  // relative to root, "/" between components
  bool folder;
  std::string bytes;
};
std::vector<DurableEntry> PowerCutState();

}  // namespace orvane::fault
