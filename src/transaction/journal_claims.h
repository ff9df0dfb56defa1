#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "transaction/transaction.h"

// What a journal and a scratch list may name. Both lie in the game folder, which
// others may be able to write, so a line is carried out only when it is one this
// program writes; any other is refused before anything changes.
namespace orvane {

// Why a step of kind with these names (relative to the game folder; "" where the step
// names none) is none that a commit writes: each kind changes files in its own places
// only (the staging area, the asset folder, the package folders, the kept copies under
// dlc\backup, the game's archives at their fixed names, the install records).
// nullopt for a step the program could have written.
std::optional<std::string> ForeignStep(Transaction::StepKind kind, std::string_view first,
                                       std::string_view second, std::string_view undo);

// Why a name of the scratch list (relative to the game folder) is none of the work
// files that the patch tools make in the tools folder; nullopt when it is one.
std::optional<std::string> ForeignScratch(std::string_view name);

}  // namespace orvane
