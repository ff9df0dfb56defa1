#pragma once

// The heap's free memory given back to the system. After a long run of small blocks is
// freed, they lie between blocks still in use, where the allocator keeps them resident
// and later, larger blocks cannot use them; giving their pages back keeps the program's
// resident size near what it holds. Costs a walk over the free blocks: call it after
// freeing megabytes, not per block.
namespace orvane {

void ReturnFreeMemory();

}  // namespace orvane
