// Faults the simulated controller can be told to commit: armed one by one, each for
// frames of a given type (or any), after skipping some, for a number of times.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

enum class fault_kind : uint8_t {
    drop,          // no reply
    delay,         // the reply comes ms later (late=1: held back until the next request, ahead of its replies)
    wrong_kind,    // the reply carries another kind
    error_reply,   // an error reply with code, text type, argument and data count
    short_report,  // the input report is one byte shorter than declared
    bad_length,    // the report's length byte is 64
    duplicate,     // the reply is sent twice (late=1: the copy goes out with the next request's replies, ahead
                   // of them, as a paced link delivers it after the next request went out)
    unplug,        // the device leaves instead of replying; back after replug ms (if >= 0)
    short_reply,   // the reply's data count is `count`, the data past it zero
    echo,          // the reply's byte 4 is `arg` (an info reply that answers another index)
    fill,          // the reply's bytes from `at` to the frame's end are `arg` (0xFF: every value -1)
    cut,           // the frame length (report byte 1) is `count`: the frame ends there, its data count stays
};

struct fault {
    fault_kind kind = fault_kind::drop;
    int type = -1;   // request frame type it applies to; -1 any
    int index = -1;  // request frame byte 4 it applies to (info index, command); -1 any
    uint32_t skip = 0;
    uint32_t times = 1;
    uint32_t ms = 0;
    uint8_t reply_kind = 0;  // wrong_kind: the kind to send (0: another than the request's)
    uint8_t code = 1, text_type = 3, argument = 0, count = 2;
    uint8_t at = 0;  // fill: the first frame byte it overwrites
    int32_t replug_ms = -1;
    bool late = false;  // delay: the reply, duplicate: the copy is held back until the next request
};

// Text form: "<kind> [type=N] [index=N] [skip=N] [times=N] [ms=N] [kind=N] [code=N] [ttype=N]
// [arg=N] [count=N] [at=N] [replug=N] [late=0|1]"; numbers in decimal or 0x hex.
bool parse_fault(const std::string& text, fault& out, std::string& error);
std::string fault_kind_name(fault_kind k);

class fault_plan {
public:
    void arm(const fault& f);
    void clear();
    // The fault that applies to a request of this type, consumed once; false when none.
    bool take(uint8_t request_type, uint8_t byte4, fault& out);
    size_t armed() const;

private:
    mutable std::mutex m_;
    std::vector<fault> faults_;
};

}  // namespace sim
