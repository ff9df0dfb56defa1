#pragma once

namespace orvane {

// How an action ended that did not fail with an Error. A halt has already told the
// person why (a halt or refusal message); what it changed is in that message.
enum class [[nodiscard]] ActionOutcome{
    Done,    // finished; the completion message was shown
    Halted,  // stopped with a halt or refusal message
};

}  // namespace orvane
