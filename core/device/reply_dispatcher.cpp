#include "core/device/reply_dispatcher.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/device/command_mailbox.h"
#include "core/device/request_rules.h"
#include "core/link/hid_link.h"
#include "core/text/text_tables.h"
#include "platform/clock.h"

namespace dp = device_protocol;

namespace {

enum class request_state : uint8_t { waiting, answered, given_up };

struct known_request {
    request_id id = 0;
    request_owner owner = request_owner::exchange;
    device_frame request;
    request_state state = request_state::waiting;
    taken_reply answer;
    std::shared_ptr<command_record> command;  // a queued command's frame: what its reply settles
    bool in_operation = false;  // sent while an operation was open
};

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

// At most a status request, a command, an exchange and its sync wait at once; what else is
// kept is given up and waits for its late reply. Past this many the oldest of those goes.
constexpr size_t most_known = 16;
// A storm of strays is traced once a second at most, with the count dropped meanwhile.
constexpr uint32_t stray_trace_interval_ms = 1000;

struct dispatcher_state {
    std::vector<known_request> known;  // oldest first
    request_id last_sent = 0;
    request_id last_status_asked = 0;
    // Replies taken, counted in the order they came: when the last reply to a command came, and
    // when the last status reply did. The controller answers in order and sends a copy of a reply
    // before its next reply, so a status reply after the command's reply comes after any copy of
    // it too: a command may go once the second is above the first.
    uint64_t replies = 0;
    uint64_t status_reply_at = 0;
    // The newest reply handed to a request, unless it was a status reply: the controller sends
    // a copy of a reply before its next reply, so until the next reply comes, a copy of this one
    // may still come, and a request it would answer (reply_answers()) waits for a status round
    // trip. An acknowledge, a refusal, the self test's first part answer the next request of
    // their kind; a reply that echoes its numbers answers only a request with the same numbers.
    bool newest_may_be_copied = false;
    device_frame newest;
    uint16_t newest_length = 0;
    // The newest reply is the acknowledge of a write of an open operation: the operation's
    // next writes go on, and its end proves them all at once.
    bool newest_is_run_write_ack = false;
    operation_state op;
    // A command of several frames (a cluster's start or teach) from its first frame sent until a
    // status round trip after its last acknowledge proves it: its frames go back to back, and a
    // copy or a refusal among their replies fails it.
    std::shared_ptr<command_record> several;
    bool gone = false;           // the controller left and has not answered since
    bool unplug_unseen = false;  // the controller left, and the link step has not taken it yet
    uint64_t strays = 0;
    uint64_t strays_traced = 0;
    uint32_t last_stray_trace = 0;
    bool stray_traced_once = false;
};

dispatcher_state& D()
{
    static dispatcher_state s;
    return s;
}

const request_rule no_rule{};

const request_rule& rule_of(const device_frame& request)
{
    const request_rule* r = request_rule_of(request.data());
    return r ? *r : no_rule;
}

// A frame that does not carry its data count: the bytes the count names past its end would be
// read as zeros.
bool cut_short(const device_frame& reply, uint16_t frame_length)
{
    return size_t(frame_length) < dp::data_offset + size_t(reply.data_count());
}

void trace_stray(const device_frame& f)
{
    dispatcher_state& d = D();
    ++d.strays;
    if (auto& observer = reply_stray_observer())
        observer(f);
    const uint32_t now = platform::tick_count_ms();
    if (d.stray_traced_once && now - d.last_stray_trace < stray_trace_interval_ms)
        return;
    qDebug("reply answers no request: type %02X count %u (%llu dropped since the last trace)", unsigned(f.type()),
           unsigned(f.data_count()), static_cast<unsigned long long>(d.strays - d.strays_traced));
    d.strays_traced = d.strays;
    d.last_stray_trace = now;
    d.stray_traced_once = true;
}

// A stray during an operation that wrote or commanded: a refusal or another reply of a kind
// it wrote shows that the controller answered something twice or refused what nobody waits
// for any more, and an acknowledge of its may have been taken from such a copy. Reads prove
// their replies one by one and note nothing.
void note_stray_in_operation(const device_frame& f, bool cut)
{
    operation_state& op = D().op;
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

// A refusal of our own making, for a command whose replies proved to be out of order.
device_frame out_of_order_refusal()
{
    device_frame f = device_frame::make(uint8_t(dp::req_command | dp::type_error), dp::error_count_without_argument);
    f[dp::error_code_offset] = uint8_t(host_error_wrong_reply);
    f[dp::error_type_offset] = uint8_t(err_type_host);
    return f;
}

// A refusal that answers nothing known is still the controller's word: the link step shows
// it. One is kept; a later one replaces it.
void keep_refusal_to_show(const device_frame& f)
{
    auto& known = D().known;
    known.erase(std::remove_if(known.begin(), known.end(),
                               [](const known_request& r) { return r.id == 0; }),
                known.end());
    known_request r;
    r.owner = request_owner::command;
    r.state = request_state::answered;
    r.answer.frame = f;
    known.push_back(r);
}

bool any_known(request_owner owner, request_state state)
{
    const auto& known = D().known;
    return std::any_of(known.begin(), known.end(),
                       [=](const known_request& k) { return k.owner == owner && k.state == state; });
}

// Takes the oldest answered request that `which` picks; it is forgotten as it is taken.
template <typename Pick>
bool take_first_answer(Pick which, taken_reply& out)
{
    auto& known = D().known;
    auto it = std::find_if(known.begin(), known.end(),
                           [&](const known_request& k) { return k.state == request_state::answered && which(k); });
    if (it == known.end())
        return false;
    out = it->answer;
    known.erase(it);
    return true;
}

void bound_known()
{
    auto& known = D().known;
    while (known.size() > most_known) {
        auto oldest = std::find_if(known.begin(), known.end(),
                                   [](const known_request& r) { return r.state == request_state::given_up; });
        if (oldest == known.end())
            break;
        known.erase(oldest);
    }
}

// Books the newest reply handed to a request: a status reply ends what an earlier reply's copy
// could do (it came after any such copy); any other reply may still be copied until the next
// one comes. An acknowledge of an operation's write is proven by the operation's end.
void book_proof(const known_request& k, const device_frame& f, uint16_t length, bool cut)
{
    dispatcher_state& d = D();
    if (k.request.kind() == dp::kind_status) {
        if (!cut) {
            d.status_reply_at = d.replies;
            d.newest_may_be_copied = false;
        }
        return;
    }
    d.newest_may_be_copied = true;
    d.newest = f;
    d.newest_length = length;
    d.newest_is_run_write_ack = false;
    const bool write = !(k.request.type() & dp::type_read) && k.request.kind() != dp::kind_command;
    if (write && k.in_operation && !f.is_error() && !cut) {
        d.newest_is_run_write_ack = true;
        d.op.unproven_at = d.replies;
    }
}

// A command of several frames is proven by a status reply after its last acknowledge, and failed
// by a stray command reply before that.
// The command of several frames still to be proven, or nullptr (one that ended otherwise,
// replaced or dropped, is forgotten).
command_record* several_pending()
{
    dispatcher_state& d = D();
    if (d.several && d.several->fate != command_fate::pending)
        d.several.reset();
    return d.several.get();
}

void prove_several_by_status()
{
    dispatcher_state& d = D();
    if (several_pending() && queue_command_awaits_proof(d.several)) {
        queue_command_proven(d.several);
        d.several.reset();
    }
}

// A stray command reply came while a command of several frames is not yet proven: one of its
// frames was answered by a copy, and its refusal (or the stray itself) is shown.
bool fail_several(const device_frame& shown)
{
    dispatcher_state& d = D();
    if (!several_pending())
        return false;
    queue_command_failed(d.several);
    d.several.reset();
    keep_refusal_to_show(shown);
    return true;
}

}  // namespace

pump_result reply_dispatch(const device_frame& f, uint16_t length)
{
    dispatcher_state& d = D();
    pump_result r;
    r.frame = f;
    // A frame without the start byte is no reply of the controller's.
    auto match = d.known.end();
    const bool from_controller = f[dp::start_offset] == dp::start_byte;
    const bool cut = cut_short(f, length);
    if (from_controller)
        match = std::find_if(d.known.begin(), d.known.end(), [&](const known_request& k) {
            return k.id != 0 && k.state != request_state::answered && reply_answers(k.request, f, length);
        });
    if (match == d.known.end()) {
        trace_stray(f);
        if (from_controller)
            note_stray_in_operation(f, cut);
        // A stray command reply fails a command of several frames still to be proven (its own
        // refusal shown, or ours); else a refusal of the controller's is shown.
        const bool command_stray = from_controller && f.kind() == dp::kind_command;
        const bool refusal = f.is_error() && !cut;
        if (command_stray && !fail_several(refusal ? f : out_of_order_refusal()) && refusal)
            keep_refusal_to_show(f);
        r.event = pump_event::stray;
        return r;
    }
    // The controller answers again: whatever left before is back.
    d.gone = false;
    // The controller answers in order: a request given up before this one will never be
    // answered now.
    const request_id id = match->id;
    d.known.erase(std::remove_if(d.known.begin(), d.known.end(),
                                 [id](const known_request& k) {
                                     return k.id != 0 && k.id < id && k.state == request_state::given_up;
                                 }),
                  d.known.end());
    match = std::find_if(d.known.begin(), d.known.end(), [id](const known_request& k) { return k.id == id; });
    r.event = pump_event::answered;
    r.id = id;
    r.owner = match->owner;
    ++d.replies;
    book_proof(*match, f, length, cut);

    if (match->state == request_state::given_up) {
        // Its owner waits no more: the late reply settles nothing, but a refusal is shown.
        const bool show = match->owner == request_owner::command && f.is_error() && !cut;
        d.known.erase(match);
        if (show)
            keep_refusal_to_show(f);
        return r;
    }

    if (match->request.kind() == dp::kind_status && !cut)
        prove_several_by_status();
    match->state = request_state::answered;
    match->answer.id = id;
    match->answer.frame = f;
    if (cut)
        match->answer.outcome.set(err_type_usb_host, hid_code_bad_report);
    if (match->command) {
        // The queue learns at once how its command ended, whoever pumped; a reply cut short
        // tells nothing of it.
        const std::shared_ptr<command_record> command = match->command;
        if (cut)
            queue_drop_command(command);
        else
            queue_settle_command(command, f, d.last_sent);
        if (d.several == command && (cut || f.is_error()))
            d.several.reset();
    }
    return r;
}

bool reply_answers(const device_frame& request, const device_frame& reply, uint16_t frame_length)
{
    if (reply.kind() != request.kind())
        return false;
    // A read is answered by a read's reply.
    if ((reply.type() & dp::type_read) != (request.type() & dp::type_read))
        return false;
    // A request in its first form is answered in its first form, one in its second form (a
    // free record, a deletion) in its second form; only a read's data reply may carry the
    // second form, which there means "no data".
    const bool read_data = (request.type() & dp::type_read) && !reply.is_error();
    if (!read_data && (reply.type() & dp::type_second) != (request.type() & dp::type_second))
        return false;
    if (reply.is_error())
        return true;  // a refusal carries its code where the numbers would be: known by order
    const request_rule& rule = rule_of(request);
    if (reply.data_count() < rule.least)
        return false;  // a reply without the numbers cannot show that it is this request's
    size_t n = std::min<size_t>(rule.whole, reply.data_count());
    n = std::min<size_t>(n, frame_length > dp::data_offset ? frame_length - dp::data_offset : 0);
    return std::memcmp(request.data() + dp::data_offset, reply.data() + dp::data_offset, n) == 0;
}

request_id reply_expect(request_owner owner, const device_frame& request, std::shared_ptr<command_record> command)
{
    dispatcher_state& d = D();
    known_request k;
    if (d.op.depth > 0 && request.kind() != dp::kind_status) {
        k.in_operation = true;
        if (!(request.type() & dp::type_read))
            d.op.write_kinds |= uint32_t(1) << request.kind();
    }
    if (command && queue_command_frames(command) > 1)
        d.several = command;
    k.id = ++d.last_sent;
    k.owner = owner;
    k.request = request;
    k.command = std::move(command);
    d.known.push_back(k);
    bound_known();
    return k.id;
}

const request_rule* request_rule_of(const uint8_t* request)
{
    const uint8_t type = request[dp::type_offset];
    if (type == dp::req_info && request[dp::count_offset] == dp::count_info_sub) {
        // The error buffer's entry is echoed; any other sub-index is not.
        static constexpr request_rule entry{dp::req_info, 2, 2};
        static constexpr request_rule by_index_alone{dp::req_info, 1, 1};
        return request[dp::info_index_offset] == dp::info_error_buffer ? &entry : &by_index_alone;
    }
    for (const request_rule& r : request_rules::table)
        if (r.type == type)
            return &r;
    return nullptr;
}

pump_result reply_pump(uint32_t wait_ms)
{
    pump_result r;
    error_record e;
    bool got = hid_poll(e);
    if (!got && wait_ms > 0 && hid_wait(wait_ms))
        got = hid_poll(e);
    if (!got)
        return r;
    if (e.code == hid_status_unplugged) {
        reply_forget_all();
        queue_clear();
        D().gone = true;
        D().unplug_unseen = true;
        r.event = pump_event::unplugged;
        r.error = e;
        return r;
    }
    if (e.code != 0) {
        r.event = pump_event::receive_error;
        r.error = e;
        return r;
    }
    device_frame f;
    uint16_t length = 0;
    if (!hid_take_frame(f.data(), length, e)) {
        r.event = pump_event::bad_report;
        r.error = e;
        return r;
    }
    return reply_dispatch(f, length);
}

bool reply_pump_waiting(error_record& status)
{
    for (;;) {
        const pump_result r = reply_pump(0);
        switch (r.event) {
        case pump_event::nothing:
            return true;
        case pump_event::unplugged:
        case pump_event::receive_error:
            status = r.error;
            return false;
        default:
            break;
        }
    }
}

bool reply_take(request_id id, taken_reply& out)
{
    return take_first_answer([id](const known_request& k) { return k.id == id; }, out);
}

bool reply_take_next(request_owner owner, taken_reply& out)
{
    if (!take_first_answer([owner](const known_request& k) { return k.owner == owner; }, out))
        return false;
    if (owner == request_owner::status)
        D().last_status_asked = out.id;
    return true;
}

void reply_give_up(request_id id)
{
    auto& known = D().known;
    auto it = std::find_if(known.begin(), known.end(), [id](const known_request& k) {
        return k.id == id && k.id != 0 && k.state == request_state::waiting;
    });
    if (it == known.end())
        return;
    if (it->request.kind() == dp::kind_status) {
        known.erase(it);
        return;
    }
    it->state = request_state::given_up;
    if (it->command)
        queue_drop_command(it->command);
}

void reply_give_up_owner(request_owner owner)
{
    std::vector<request_id> ids;
    for (const auto& k : D().known)
        if (k.owner == owner && k.id != 0 && k.state == request_state::waiting)
            ids.push_back(k.id);
    for (request_id id : ids)
        reply_give_up(id);
}

bool reply_waiting(request_owner owner) { return any_known(owner, request_state::waiting); }

bool reply_answered(request_owner owner) { return any_known(owner, request_state::answered); }

bool reply_in_step()
{
    const auto& known = D().known;
    return std::none_of(known.begin(), known.end(),
                        [](const known_request& k) { return k.state == request_state::given_up; });
}

void reply_forget_all()
{
    // A command out goes with the link: it was not (wholly) taken, as far as anyone knows.
    auto& known = D().known;
    for (const known_request& k : known)
        if (k.command && k.state == request_state::waiting)
            queue_drop_command(k.command);
    known.clear();
    if (D().several) {
        queue_drop_command(D().several);
        D().several.reset();
    }
}

const device_frame* reply_command_on_wire()
{
    const auto& known = D().known;
    auto it = std::find_if(known.begin(), known.end(), [](const known_request& k) {
        return k.command && k.state == request_state::waiting;
    });
    return it == known.end() ? nullptr : &it->request;
}

bool reply_may_send(const device_frame& request)
{
    const dispatcher_state& d = D();
    if (!reply_in_step())
        return false;
    if (request.kind() == dp::kind_status || !d.newest_may_be_copied)
        return true;
    // An operation's writes follow one another without a round trip each; its end proves them.
    const bool run_write =
        d.op.depth > 0 && !(request.type() & dp::type_read) && request.kind() != dp::kind_command;
    if (run_write && d.newest_is_run_write_ack)
        return true;
    return !reply_answers(request, d.newest, d.newest_length);
}

bool reply_command_may_go()
{
    static const device_frame command = device_frame::make(dp::req_command, dp::count_command);
    return reply_may_send(command);
}

void reply_operation_begin()
{
    operation_state& op = D().op;
    if (op.depth++ == 0) {
        op = operation_state{};
        op.depth = 1;
    }
}

operation_outcome reply_operation_end()
{
    operation_state& op = D().op;
    operation_outcome o;
    if (op.depth == 0)
        return o;
    o.doubled = op.doubled;
    o.refused = op.refused;
    o.refusal = op.refusal;
    o.outermost = --op.depth == 0;
    if (o.outermost)
        op = operation_state{};
    return o;
}

bool reply_operation_unproven()
{
    const dispatcher_state& d = D();
    return d.op.unproven_at > d.status_reply_at || d.op.doubled || d.op.refused;
}

int reply_operation_depth() { return D().op.depth; }

bool reply_operation_wrote() { return D().op.write_kinds != 0; }

request_id reply_last_status_asked() { return D().last_status_asked; }

bool reply_unplug_unseen() { return D().unplug_unseen; }

bool reply_controller_gone() { return D().gone; }

void reply_unplug_taken() { D().unplug_unseen = false; }

uint64_t reply_strays() { return D().strays; }

std::function<void(const device_frame&)>& reply_stray_observer()
{
    static std::function<void(const device_frame&)> observer;
    return observer;
}

void reply_dispatcher_reset_for_tests() { D() = dispatcher_state{}; }
