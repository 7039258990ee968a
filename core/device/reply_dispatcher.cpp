#include "core/device/reply_dispatcher.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/device/command_mailbox.h"
#include "core/link/hid_link.h"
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
};

// A run of writes still open (reply_run_begin()).
struct run_state {
    int depth = 0;
    uint32_t kinds = 0;  // a bit for every kind the run sent, the status request's aside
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
    uint64_t command_reply_at = 0;
    uint64_t status_reply_at = 0;
    run_state run;
    bool unplug_unseen = false;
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

// Where a reply repeats the numbers of its request, frame byte 4 on: `whole` bytes in a reply
// that carries data, at least `least` bytes in any reply that is not a refusal (the "no such
// record" and "free" replies echo the number only). 0: the reply carries no numbers.
struct echo_rule {
    size_t whole = 0;
    size_t least = 0;
};

echo_rule echo_of(const device_frame& request)
{
    switch (request.type()) {
    case dp::req_read_parameter:   // parameter number
    case dp::req_write_parameter:  // the write echoes its number too
    case dp::req_read_function:    // function number
    case dp::req_read_scanner:     // set and block
        return {2, 2};
    case dp::req_read_memory:  // area, offset and piece length
        return {dp::memory_data_offset - dp::memory_area_offset, dp::memory_data_offset - dp::memory_area_offset};
    case dp::req_read_record179:  // record number and piece
        return {dp::record179_data_offset - dp::record_number_offset, 2};
    case dp::req_read_record222:         // record or list number and piece
    case dp::req_read_record222_second:  // (a "no such record" reply echoes the number only)
        return {dp::record222_piece_offset + 4 - dp::record_number_offset, 2};
    case dp::req_info:  // information index, and the entry of the error buffer
        if (request.data_count() == dp::count_info_sub && request[dp::info_index_offset] == dp::info_error_buffer)
            return {2, 2};
        return {1, 1};
    default:
        return {};
    }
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

// A stray during a run of writes: a refusal, or a reply of a kind the run sent, shows that the
// controller answered something twice or refused what nobody waits for any more.
void note_stray_in_run(const device_frame& f, bool cut)
{
    run_state& run = D().run;
    if (run.depth == 0)
        return;
    if (f.is_error() && !cut) {
        if (!run.refused)
            run.refusal = f;
        run.refused = true;
    } else if (f.is_error() || (run.kinds & (uint32_t(1) << f.kind()))) {
        run.doubled = true;
    }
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

}  // namespace

pump_result reply_dispatch(const device_frame& f, uint16_t length)
{
    dispatcher_state& d = D();
    pump_result r;
    r.frame = f;
    // A frame without the start byte is no reply of the controller's.
    auto match = d.known.end();
    const bool from_controller = f[dp::start_offset] == dp::start_byte;
    if (from_controller)
        match = std::find_if(d.known.begin(), d.known.end(), [&](const known_request& k) {
            return k.id != 0 && k.state != request_state::answered && reply_answers(k.request, f, length);
        });
    if (match == d.known.end()) {
        trace_stray(f);
        if (from_controller)
            note_stray_in_run(f, cut_short(f, length));
        if (f.kind() == dp::kind_command && f.is_error() && from_controller && !cut_short(f, length))
            keep_refusal_to_show(f);
        r.event = pump_event::stray;
        return r;
    }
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
    const bool cut = cut_short(f, length);
    ++d.replies;
    if (match->request.kind() == dp::kind_command)
        d.command_reply_at = d.replies;

    if (match->state == request_state::given_up) {
        // Its owner waits no more: the late reply settles nothing, but a refusal is shown.
        const bool show = match->owner == request_owner::command && f.is_error() && !cut;
        d.known.erase(match);
        if (show)
            keep_refusal_to_show(f);
        return r;
    }

    if (match->request.kind() == dp::kind_status && !cut)
        d.status_reply_at = d.replies;
    match->state = request_state::answered;
    match->answer.id = id;
    match->answer.frame = f;
    if (cut)
        match->answer.outcome.set(err_type_usb_host, hid_code_bad_report);
    if (match->command) {
        // The queue learns at once how its command ended, whoever pumped; a reply cut short
        // tells nothing of it.
        if (cut)
            queue_drop_command(match->command);
        else
            queue_settle_command(match->command, f, d.last_sent);
    }
    return r;
}

bool reply_answers(const device_frame& request, const device_frame& reply, uint16_t frame_length)
{
    if (reply.kind() != request.kind())
        return false;
    // A read is answered by a read's reply; a request in its second form (a free record, a
    // deletion) by a reply in its second form.
    if ((reply.type() & dp::type_read) != (request.type() & dp::type_read))
        return false;
    if (reply.is_error())
        return true;  // a refusal carries its code where the numbers would be: known by order
    if ((request.type() & dp::type_second) && !(reply.type() & dp::type_second))
        return false;
    const echo_rule echo = echo_of(request);
    if (reply.data_count() < echo.least)
        return false;  // a reply without the numbers cannot show that it is this request's
    size_t n = std::min<size_t>(echo.whole, reply.data_count());
    n = std::min<size_t>(n, frame_length > dp::data_offset ? frame_length - dp::data_offset : 0);
    return std::memcmp(request.data() + dp::data_offset, reply.data() + dp::data_offset, n) == 0;
}

request_id reply_expect(request_owner owner, const device_frame& request, std::shared_ptr<command_record> command)
{
    dispatcher_state& d = D();
    if (d.run.depth > 0 && request.kind() != dp::kind_status)
        d.run.kinds |= uint32_t(1) << request.kind();
    known_request k;
    k.id = ++d.last_sent;
    k.owner = owner;
    k.request = request;
    k.command = std::move(command);
    d.known.push_back(k);
    bound_known();
    return k.id;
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
}

const device_frame* reply_command_on_wire()
{
    const auto& known = D().known;
    auto it = std::find_if(known.begin(), known.end(), [](const known_request& k) {
        return k.command && k.state == request_state::waiting;
    });
    return it == known.end() ? nullptr : &it->request;
}

bool reply_command_may_go()
{
    const dispatcher_state& d = D();
    return reply_in_step() && d.status_reply_at >= d.command_reply_at;
}

void reply_run_begin()
{
    run_state& run = D().run;
    if (run.depth++ == 0) {
        run = run_state{};
        run.depth = 1;
    }
}

run_outcome reply_run_end()
{
    run_state& run = D().run;
    run_outcome o;
    if (run.depth == 0)
        return o;
    o.doubled = run.doubled;
    o.refused = run.refused;
    o.refusal = run.refusal;
    o.outermost = --run.depth == 0;
    if (o.outermost)
        run = run_state{};
    return o;
}

int reply_run_depth() { return D().run.depth; }

bool reply_run_sent() { return D().run.kinds != 0; }

request_id reply_last_status_asked() { return D().last_status_asked; }

bool reply_unplug_unseen() { return D().unplug_unseen; }

void reply_unplug_taken() { D().unplug_unseen = false; }

uint64_t reply_strays() { return D().strays; }

std::function<void(const device_frame&)>& reply_stray_observer()
{
    static std::function<void(const device_frame&)> observer;
    return observer;
}

void reply_dispatcher_reset_for_tests() { D() = dispatcher_state{}; }
