#include "core/device/reply_dispatcher.h"

#include <QtGlobal>
#include <algorithm>
#include <utility>
#include <vector>

#include "core/device/controller_presence.h"
#include "core/device/reply_proof.h"
#include "core/device/request_rules.h"
#include "core/device/testing/link_seams.h"
#include "core/link/hid_link.h"
#include "core/text/text_tables.h"
#include "platform/clock.h"

namespace dp = device_protocol;

namespace {

// A request waits for its reply until it is answered or given up. The answer of a frame of a
// cluster's command, once its owner took it, is held until the command's outcome settles: its
// last frame's record is the command's proof state (its acknowledge waits there for a status
// round trip after it).
enum class request_state : uint8_t { waiting, answered, held, given_up };

const request_rule no_rule{};

// One request, from the moment it went out until its reply is taken or it is known that none
// will come.
struct request_record {
    request_id id = 0;
    request_class cls = request_class::exchange_read;
    device_frame frame;
    const request_rule* rule = &no_rule;
    // When it is given up, on the clock seam: every request has one.
    uint32_t deadline_ms = 0;
    request_state state = request_state::waiting;
    taken_reply answer;
    // A queued command's: what its reply settles, whether a frame of it follows, whether its
    // frames are proven together by a status round trip after the last (a cluster's command).
    std::shared_ptr<request_outcome> outcome;
    bool last_frame = true;
    bool proven_together = false;
    bool in_operation = false;  // sent while an operation was open

    // The acknowledge of the last frame of a cluster's command, waiting for its proof.
    bool awaits_proof() const
    {
        return proven_together && last_frame && (state == request_state::answered || state == request_state::held) &&
               outcome && outcome->fate == request_fate::pending && !answer.outcome.failed() &&
               !answer.frame.is_error();
    }
    // A frame of a cluster's command whose outcome is still open.
    bool cluster_open() const
    {
        return proven_together && outcome && outcome->fate == request_fate::pending;
    }
};

// A request of the link step (its status request or a queued command).
bool is_link_step(request_class c) { return c == request_class::link_status || c == request_class::queued_command; }

// At most a status request, a command, an exchange and its sync wait at once; what else is
// kept is given up and waits for its late reply. Past this many the oldest of those goes.
constexpr size_t most_known = 16;
// A storm of strays is traced once a second at most, with the count dropped meanwhile.
constexpr uint32_t stray_trace_interval_ms = 1000;

struct dispatcher_state {
    std::vector<request_record> known;  // oldest first
    request_id last_sent = 0;
    request_id last_status_asked = 0;
    // A refusal that answered nothing known, kept for the link step to show.
    bool refusal_kept = false;
    device_frame refusal;
    // The newest request of the link step given up at its own deadline (not by its owner).
    request_id last_timed_out = 0;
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

// The outcomes a walk over the records settles, settled once the walk is done: what runs when an
// outcome settles (the queue's own bookkeeping) may call back into the dispatcher, which walks
// and changes the records again.
class settlements {
public:
    settlements() = default;
    settlements(const settlements&) = delete;
    settlements& operator=(const settlements&) = delete;
    void add(std::shared_ptr<request_outcome> outcome, request_fate fate)
    {
        if (outcome)
            due_.emplace_back(std::move(outcome), fate);
    }
    // Settles them in the order they were found.
    void settle()
    {
        std::vector<std::pair<std::shared_ptr<request_outcome>, request_fate>> due;
        due.swap(due_);
        for (auto& [outcome, fate] : due)
            outcome->settle(fate);
    }

private:
    std::vector<std::pair<std::shared_ptr<request_outcome>, request_fate>> due_;
};

const request_rule& rule_of(const device_frame& request)
{
    const request_rule* r = request_rule_of(request.data());
    return r ? *r : no_rule;
}

// A frame that does not carry what its form holds: the bytes its data count names, and for a
// status reply of data count 0 the word of bytes 4 to 7 that tells a loader (and its hardware
// kind) from an empty status. The bytes past the frame's end would be read as zeros.
bool cut_short(const device_frame& reply, uint16_t frame_length)
{
    size_t carried = dp::data_offset + size_t(reply.data_count());
    if (reply.kind() == dp::kind_status && !reply.is_error() && reply.data_count() == 0)
        carried = dp::data_offset + sizeof(uint32_t);
    return size_t(frame_length) < carried;
}

// An error reply whose data count does not carry its code and text type (or whose code is 0):
// nothing in it is the controller's word.
bool error_without_code(const device_frame& reply)
{
    return reply.is_error() && !dp::error_reply_carries_code(reply.data());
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

// A refusal of our own making, for a command whose replies proved to be out of order.
device_frame out_of_order_refusal()
{
    device_frame f = device_frame::make(uint8_t(dp::req_command | dp::type_error), dp::error_count_without_argument);
    f[dp::error_code_offset] = uint8_t(host_error_wrong_reply);
    f[dp::error_type_offset] = uint8_t(err_type_host);
    return f;
}

void keep_refusal_to_show(const device_frame& f)
{
    D().refusal = f;
    D().refusal_kept = true;
}

// Takes the oldest answered request that `which` picks. It is forgotten as it is taken, except
// the frame of a cluster's command still open: that one is held as the command's proof state.
template <typename Pick>
bool take_first_answer(Pick which, taken_reply& out)
{
    auto& known = D().known;
    auto it = std::find_if(known.begin(), known.end(),
                           [&](const request_record& k) { return k.state == request_state::answered && which(k); });
    if (it == known.end())
        return false;
    out = it->answer;
    if (it->cluster_open())
        it->state = request_state::held;
    else
        known.erase(it);
    return true;
}

void bound_known()
{
    auto& known = D().known;
    while (known.size() > most_known) {
        auto oldest = std::find_if(known.begin(), known.end(),
                                   [](const request_record& r) { return r.state == request_state::given_up; });
        if (oldest == known.end())
            break;
        known.erase(oldest);
    }
}

// The held answers of clusters' commands that settled meanwhile (replaced, dropped, given up)
// prove nothing any more.
void forget_settled_held()
{
    auto& known = D().known;
    known.erase(std::remove_if(known.begin(), known.end(),
                               [](const request_record& k) {
                                   return k.state == request_state::held && !k.cluster_open();
                               }),
                known.end());
}

// A status reply after the last acknowledge of a cluster's command proves all its frames.
void prove_cluster_by_status(settlements& due)
{
    auto& known = D().known;
    for (auto it = known.begin(); it != known.end();) {
        if (!it->awaits_proof()) {
            ++it;
            continue;
        }
        due.add(it->outcome, request_fate::acknowledged);
        if (it->state == request_state::held)
            it = known.erase(it);
        else
            ++it;
    }
}

// A stray command reply came while a cluster's command is not yet proven: one of its frames
// was answered by a copy, and its refusal (or the stray itself) is shown. False when no
// cluster's command is open.
bool fail_cluster(const device_frame& shown, settlements& due)
{
    auto& known = D().known;
    auto it = std::find_if(known.begin(), known.end(), [](const request_record& k) { return k.cluster_open(); });
    if (it == known.end())
        return false;
    due.add(it->outcome, request_fate::refused);
    if (it->state == request_state::held)
        known.erase(it);
    keep_refusal_to_show(shown);
    return true;
}

// What the reply to a queued command's frame settles: a refusal or a reply out of its form ends
// the command. An acknowledge marks the newest request sent so far (the frames of a cluster's
// command are answered in order, so its last frame's mark is the one that stays); it ends a
// single frame and leaves a cluster's command to its proof (the record's, awaits_proof()).
void settle_command(const request_record& k, const device_frame& f, bool malformed, settlements& due)
{
    if (!k.outcome)
        return;
    if (malformed || f.is_error()) {
        due.add(k.outcome, malformed ? request_fate::dropped : request_fate::refused);
        return;
    }
    k.outcome->answered_after = D().last_sent;
    if (!k.proven_together)
        due.add(k.outcome, request_fate::acknowledged);
}

bool deadline_passed(const request_record& k, uint32_t now)
{
    // The signed difference keeps the test right when the tick count wraps during a wait.
    return int32_t(now - k.deadline_ms) >= 0;
}

// Gives up a request still waiting: a status request is forgotten (the iterator moves past
// it); a queued command is dropped; any other stays known, given up, until its late reply comes
// or a later reply shows that it never will. The one place a request is given up.
std::vector<request_record>::iterator give_up(std::vector<request_record>::iterator it, settlements& due)
{
    if (is_status_class(it->cls))
        return D().known.erase(it);
    it->state = request_state::given_up;
    due.add(it->outcome, request_fate::dropped);
    return it + 1;
}

// Every request still waiting whose deadline had passed by `now` is given up.
void expire_due(settlements& due, uint32_t now)
{
    dispatcher_state& d = D();
    for (auto it = d.known.begin(); it != d.known.end();) {
        if (it->state != request_state::waiting || !deadline_passed(*it, now)) {
            ++it;
            continue;
        }
        if (is_link_step(it->cls))
            d.last_timed_out = it->id;
        it = give_up(it, due);
    }
}

// Gives up, now, every request still waiting that `which` picks.
template <typename Pick>
void give_up_now(Pick which, settlements& due)
{
    auto& known = D().known;
    for (auto it = known.begin(); it != known.end();) {
        if (it->state == request_state::waiting && which(*it))
            it = give_up(it, due);
        else
            ++it;
    }
}

bool any_known(request_class cls, request_state state)
{
    const auto& known = D().known;
    return std::any_of(known.begin(), known.end(),
                       [=](const request_record& k) { return k.cls == cls && k.state == state; });
}

}  // namespace

bool request_outcome::settle(request_fate f)
{
    if (fate != request_fate::pending)
        return false;
    fate = f;
    if (on_settle)
        on_settle(*this);
    return true;
}

namespace {

// reply_dispatch() within one walk: the outcomes it settles are settled by the caller after it.
pump_result dispatch(const device_frame& f, uint16_t length, settlements& due)
{
    dispatcher_state& d = D();
    forget_settled_held();
    pump_result r;
    r.frame = f;
    // A frame without the start byte is no reply of the controller's.
    auto match = d.known.end();
    const bool from_controller = f[dp::start_offset] == dp::start_byte;
    // A reply out of its form settles what it answers as a failure, never as its value or the
    // controller's refusal.
    const bool cut = cut_short(f, length);
    const bool no_code = error_without_code(f);
    const bool malformed = cut || no_code;
    if (from_controller)
        match = std::find_if(d.known.begin(), d.known.end(), [&](const request_record& k) {
            return (k.state == request_state::waiting || k.state == request_state::given_up) &&
                   reply_answers_by_rule(k.frame, *k.rule, f, length);
        });
    if (match == d.known.end()) {
        trace_stray(f);
        if (from_controller)
            proof_note_stray(f, malformed);
        // A stray command reply fails a cluster's command still to be proven (its own refusal
        // shown, or ours); else a refusal of the controller's is shown.
        const bool command_stray = from_controller && f.kind() == dp::kind_command;
        const bool refusal = f.is_error() && !malformed;
        if (command_stray && !fail_cluster(refusal ? f : out_of_order_refusal(), due) && refusal)
            keep_refusal_to_show(f);
        r.event = pump_event::stray;
        return r;
    }
    // The controller answers again: whatever left before is back.
    presence_answered();
    // The controller answers in order: a request given up before this one will never be
    // answered now.
    const request_id id = match->id;
    d.known.erase(std::remove_if(d.known.begin(), d.known.end(),
                                 [id](const request_record& k) {
                                     return k.id < id && k.state == request_state::given_up;
                                 }),
                  d.known.end());
    match = std::find_if(d.known.begin(), d.known.end(), [id](const request_record& k) { return k.id == id; });
    r.event = pump_event::answered;
    r.id = id;
    r.cls = match->cls;
    proof_note_reply(match->cls, match->in_operation, f, length, malformed);

    if (match->state == request_state::given_up) {
        // Its owner waits no more: the late reply settles nothing, but a command's refusal is
        // shown.
        const bool show = match->cls == request_class::queued_command && f.is_error() && !malformed;
        d.known.erase(match);
        if (show)
            keep_refusal_to_show(f);
        return r;
    }

    match->state = request_state::answered;
    match->answer.id = id;
    match->answer.frame = f;
    if (cut)
        match->answer.outcome.set(err_type_usb_host, hid_code_bad_report);
    else if (no_code)
        match->answer.outcome.set(err_type_host, host_error_wrong_reply);
    // The command's owner learns at once how it ended, whoever pumped.
    settle_command(*match, f, malformed, due);
    if (is_status_class(r.cls) && !malformed)
        prove_cluster_by_status(due);
    return r;
}

// Every record is forgotten: what waits is given up first, and what a cluster's command held for
// its proof is dropped with it.
void forget_all(settlements& due)
{
    dispatcher_state& d = D();
    give_up_now([](const request_record&) { return true; }, due);
    for (const request_record& k : d.known)
        if (k.cluster_open())
            due.add(k.outcome, request_fate::dropped);
    d.known.clear();
}

}  // namespace

pump_result reply_dispatch(const device_frame& f, uint16_t length)
{
    settlements due;
    const pump_result r = dispatch(f, length, due);
    due.settle();
    return r;
}

request_id reply_expect(const request_spec& spec)
{
    dispatcher_state& d = D();
    request_record k;
    k.in_operation = proof_note_sent(spec.cls, spec.frame);
    k.id = ++d.last_sent;
    k.cls = spec.cls;
    k.frame = spec.frame;
    k.rule = &rule_of(spec.frame);
    k.deadline_ms = platform::tick_count_ms() + spec.timeout_ms;
    k.outcome = spec.outcome;
    k.last_frame = spec.last_frame;
    k.proven_together = spec.proven_together;
    d.known.push_back(k);
    bound_known();
    return k.id;
}

request_id reply_send(const request_spec& spec, error_record& err)
{
    if (!request_rule_of(spec.frame.data())) {
        err.set(err_type_host, host_error_wrong_reply);
        return 0;
    }
    if (!hid_send_frame(spec.frame.data(), dp::frame_size, err))
        return 0;
    return reply_expect(spec);
}

namespace {

// Takes at most one report, one that waits or one that comes within wait_ms, and dispatches it.
pump_result take_report(uint32_t wait_ms)
{
    pump_result r;
    error_record e;
    bool got = hid_poll(e);
    if (!got && wait_ms > 0 && hid_wait(wait_ms))
        got = hid_poll(e);
    if (!got)
        return r;
    if (e.code == hid_status_unplugged) {
        // Reported, whoever pumped: nothing known will be answered, and what others keep for
        // the controller goes with it.
        settlements due;
        forget_all(due);
        due.settle();
        presence_unplugged();
        for (const auto& observer : reply_unplug_observers())
            observer();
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

}  // namespace

pump_result reply_pump(uint32_t wait_ms)
{
    // A report that already waits goes first; only when none does are the requests whose
    // deadline had passed by then given up, before the wait: a reply that came in time is never
    // lost because it sat unread while its deadline passed.
    const uint32_t looked_at = platform::tick_count_ms();
    const pump_result waiting = take_report(0);
    if (waiting.event != pump_event::nothing)
        return waiting;
    settlements due;
    expire_due(due, looked_at);
    due.settle();
    return wait_ms > 0 ? take_report(wait_ms) : waiting;
}

bool reply_pump_waiting(error_record& status)
{
    // What already came answers what was sent before: it goes to its request before any
    // deadline is looked at again.
    for (;;) {
        const pump_result r = take_report(0);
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
    return take_first_answer([id](const request_record& k) { return k.id == id; }, out);
}

bool reply_take_next(request_class cls, taken_reply& out)
{
    if (!take_first_answer([cls](const request_record& k) { return k.cls == cls; }, out))
        return false;
    if (cls == request_class::link_status)
        D().last_status_asked = out.id;
    return true;
}

bool reply_take_refusal(device_frame& out)
{
    if (!D().refusal_kept)
        return false;
    out = D().refusal;
    D().refusal_kept = false;
    return true;
}

void reply_give_up(request_id id)
{
    settlements due;
    give_up_now([id](const request_record& k) { return k.id == id; }, due);
    due.settle();
}

void reply_give_up_class(request_class cls)
{
    settlements due;
    give_up_now([cls](const request_record& k) { return k.cls == cls; }, due);
    due.settle();
}

uint32_t reply_time_left(request_id id, uint32_t cap)
{
    const auto& known = D().known;
    auto it = std::find_if(known.begin(), known.end(), [id](const request_record& k) { return k.id == id; });
    if (it == known.end() || it->state != request_state::waiting)
        return 0;
    const int32_t left = int32_t(it->deadline_ms - platform::tick_count_ms());
    return left <= 0 ? 0 : std::min(uint32_t(left), cap);
}

bool reply_timed_out(request_id id) { return id != 0 && id == D().last_timed_out; }

request_id reply_last_timed_out() { return D().last_timed_out; }

bool reply_waiting(request_class cls) { return any_known(cls, request_state::waiting); }

bool reply_waiting_for(request_id id)
{
    const auto& known = D().known;
    return std::any_of(known.begin(), known.end(),
                       [id](const request_record& k) { return k.id == id && k.state == request_state::waiting; });
}

bool reply_exchange_waiting()
{
    const auto& known = D().known;
    return std::any_of(known.begin(), known.end(), [](const request_record& k) {
        return !is_link_step(k.cls) && k.state == request_state::waiting;
    });
}

bool reply_answered(request_class cls) { return any_known(cls, request_state::answered); }

bool reply_in_step()
{
    const auto& known = D().known;
    return std::none_of(known.begin(), known.end(),
                        [](const request_record& k) { return k.state == request_state::given_up; });
}

void reply_give_up_all()
{
    settlements due;
    forget_all(due);
    due.settle();
}

const device_frame* reply_command_on_wire()
{
    const auto& known = D().known;
    auto it = std::find_if(known.begin(), known.end(), [](const request_record& k) {
        return k.cls == request_class::queued_command && k.state == request_state::waiting;
    });
    return it == known.end() ? nullptr : &it->frame;
}

request_id reply_last_status_asked() { return D().last_status_asked; }

bool reply_may_send(const device_frame& request) { return reply_in_step() && proof_may_send(request); }

bool reply_command_may_go()
{
    static const device_frame command = device_frame::make(dp::req_command, dp::count_command);
    return reply_may_send(command);
}

std::vector<std::function<void()>>& reply_unplug_observers()
{
    static std::vector<std::function<void()>> observers;
    return observers;
}

uint64_t reply_strays() { return D().strays; }

std::function<void(const device_frame&)>& reply_stray_observer()
{
    static std::function<void(const device_frame&)> observer;
    return observer;
}

void reply_dispatcher_reset_for_tests()
{
    D() = dispatcher_state{};
    proof_reset_for_tests();
}
