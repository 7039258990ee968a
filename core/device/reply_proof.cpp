#include "core/device/reply_proof.h"

namespace dp = device_protocol;

namespace {

// The writes of an exchange: their acknowledges carry nothing, and an operation proves them.
bool is_write(request_class c) { return c == request_class::exchange_write; }
// What an operation notes strays of: what it wrote or commanded.
bool writes_or_commands(request_class c)
{
    return c == request_class::exchange_write || c == request_class::exchange_command ||
           c == request_class::queued_command;
}

// An operation still open (reply_operation_begin()).
struct operation_state {
    int depth = 0;
    uint32_t write_kinds = 0;  // a bit for every kind it wrote or commanded
    // When the newest acknowledge of its writes came (in replies counted): an acknowledge
    // carries nothing, and a status round trip after it is what proves it.
    uint64_t unproven_at = 0;
    bool doubled = false;
    bool refused = false;
    device_frame refusal;
};

struct proof_state {
    // Replies handed to requests, counted in the order they came, and when the last status reply
    // came: a status reply after another reply comes after any copy of that one too.
    uint64_t replies = 0;
    uint64_t status_reply_at = 0;
    // The newest reply handed to a request, unless it was a status reply: until the next reply
    // comes, a copy of this one may still come, and a request it would answer (reply_answers())
    // waits for a status round trip.
    bool newest_may_be_copied = false;
    device_frame newest;
    uint16_t newest_length = 0;
    // The newest reply is the acknowledge of a write of an open operation: the operation's
    // next writes go on, and its end proves them all at once.
    bool newest_is_operation_write_ack = false;
    operation_state op;
};

proof_state& P()
{
    static proof_state s;
    return s;
}

}  // namespace

bool proof_note_sent(request_class cls, const device_frame& request)
{
    operation_state& op = P().op;
    if (op.depth == 0 || is_status_class(cls))
        return false;
    if (writes_or_commands(cls))
        op.write_kinds |= uint32_t(1) << request.kind();
    return true;
}

// A status reply ends what an earlier reply's copy could do (it came after any such copy); any
// other reply may still be copied until the next one comes. An acknowledge of an operation's
// write is proven by the operation's end.
void proof_note_reply(request_class cls, bool in_operation, const device_frame& reply, uint16_t length, bool cut)
{
    proof_state& p = P();
    ++p.replies;
    if (is_status_class(cls)) {
        if (!cut) {
            p.status_reply_at = p.replies;
            p.newest_may_be_copied = false;
        }
        return;
    }
    p.newest_may_be_copied = true;
    p.newest = reply;
    p.newest_length = length;
    p.newest_is_operation_write_ack = false;
    if (is_write(cls) && in_operation && !reply.is_error() && !cut) {
        p.newest_is_operation_write_ack = true;
        p.op.unproven_at = p.replies;
    }
}

// A stray during an operation that wrote or commanded: a refusal or another reply of a kind it
// wrote shows that the controller answered something twice or refused what nobody waits for any
// more, and an acknowledge of its may have been taken from such a copy. Reads prove their
// replies one by one and note nothing.
void proof_note_stray(const device_frame& f, bool cut)
{
    operation_state& op = P().op;
    if (op.depth == 0 || (f.type() & dp::type_read) || !(op.write_kinds & (uint32_t(1) << f.kind())))
        return;
    if (f.is_error() && !cut) {
        if (!op.refused)
            op.refusal = f;
        op.refused = true;
    } else {
        op.doubled = true;
    }
}

bool proof_may_send(const device_frame& request)
{
    const proof_state& p = P();
    if (request.kind() == dp::kind_status || !p.newest_may_be_copied)
        return true;
    // An operation's writes follow one another without a round trip each; its end proves them.
    if (p.op.depth > 0 && is_write(exchange_class(request)) && p.newest_is_operation_write_ack)
        return true;
    return !reply_answers(request, p.newest, p.newest_length);
}

void reply_operation_begin()
{
    operation_state& op = P().op;
    if (op.depth++ == 0) {
        op = operation_state{};
        op.depth = 1;
    }
}

operation_outcome reply_operation_end()
{
    operation_state& op = P().op;
    operation_outcome o;
    if (op.depth == 0)
        return o;
    o.doubled = op.doubled;
    o.refused = op.refused;
    o.refusal = op.refusal;
    if (--op.depth == 0)
        op = operation_state{};
    return o;
}

bool reply_operation_unproven()
{
    const proof_state& p = P();
    return p.op.unproven_at > p.status_reply_at || p.op.doubled || p.op.refused;
}

int reply_operation_depth() { return P().op.depth; }

bool reply_operation_wrote() { return P().op.write_kinds != 0; }

void proof_reset_for_tests() { P() = proof_state{}; }
