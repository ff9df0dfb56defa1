#pragma once

#include <string>
#include <vector>

#include "action/outcome.h"
#include "base/host.h"
#include "record/install_record.h"
#include "record/record_index.h"
#include "removal/uninstall_package.h"
#include "transaction/transaction.h"

namespace orvane {

// The removal of a package that has an install record, as steps of tx: what the
// install placed and edited goes, exactly as the record says, and the things that a
// later package took over are handed on to it (its record is rewritten in the same
// commit, the index of the records with it). Things that changed since the install
// without another package's doing are left as they are; notes says so, a sentence
// each. Halted (with the message shown) when an archive the record names is missing
// or damaged.
[[nodiscard]] ActionOutcome PlanRecordedRemoval(Transaction& tx, Host& host,
                                                const InstallRecord& record,
                                                RecordIndex& index, RemovalScope scope,
                                                std::vector<std::string>& notes);

}  // namespace orvane
