/*
 * Models a CAN driver reached through io_control. Each call is logged and checked against a table
 * of request shapes (function, input and output sizes, and where the connection byte sits), then
 * handled by its function number. Frames come from an optional bus port: pull_from_bus moves them
 * into a single slot or a bounded queue for each handle, and functions 11 and 13 hand them over.
 * Tests drive it through set_present, fail_next_request, refuse_writes and set_status_word. One
 * mutex guards all state, and each public call takes it.
 */
#include "cankdrv_model.h"

#include <cstring>
#include <stdexcept>

#include "can_bus_node.h"
#include "platform/devices/services.h"
#include "platform/devices/win_error.h"
#include "platform/le_bytes.h"

namespace sim {
namespace {
using platform::win_error::invalid_parameter;

struct request_shape {
    int function;
    uint32_t in_size;
    uint32_t out_size;
    // The byte offset of the connection number in the input, checked against connection.
    int connection_at;  // -1: the request carries no connection byte
};
// Sizes of every request; function 13's output is the FIFO memory, announced as 22 bytes.
constexpr request_shape shapes[] = {
    {1, 16, 8, -1}, {2, 16, 8, 2},  {3, 16, 8, 2},   {4, 16, 8, 2},   {6, 16, 8, 2},   {7, 16, 8, 2},
    {17, 16, 8, 2}, {8, 22, 22, 6}, {9, 22, 22, 6},  {11, 22, 22, 6}, {15, 22, 22, 6}, {16, 22, 22, -1},
    {13, 22, 22, -1}, {12, 1, 1, -1}, {14, 3, 3, -1},
};

// An unknown code gives nullptr, which io_control turns into invalid_parameter.
const request_shape* shape_of(uint32_t code)
{
    for (const request_shape& s : shapes)
        if (cankdrv_model::code_of(s.function) == code)
            return &s;
    return nullptr;
}
}  // namespace

uint32_t cankdrv_model::code_of(int f)
{
    // The function number is shifted left by 2, and function 13 also sets bit 1: f = 1 gives
    // 0xC0020004, f = 13 gives 0xC0020036.
    return 0xC0020000u | (static_cast<uint32_t>(f) << 2) | (f == 13 ? 2u : 0u);
}

cankdrv_model::cankdrv_model(std::shared_ptr<can_bus_port> bus) : bus_(std::move(bus))
{
    objects_.clear();
    // The bus runs at bitrate 0 until function 1 opens the connection.
    if (bus_)
        bus_->set_bitrate(0);
}

uint32_t cankdrv_model::open()
{
    std::lock_guard<std::mutex> lock(m_);
    // Opening depends only on set_present, not on whether a connection is open.
    return present_ ? 0 : platform::win_error::file_not_found;
}

void cankdrv_model::close() {}

std::vector<uint32_t> cankdrv_model::requests() const
{
    std::lock_guard<std::mutex> lock(m_);
    return log_;
}

std::vector<uint8_t> cankdrv_model::last_input() const
{
    std::lock_guard<std::mutex> lock(m_);
    return last_input_;
}

bool cankdrv_model::device_open() const
{
    std::lock_guard<std::mutex> lock(m_);
    return open_;
}

uint32_t cankdrv_model::bitrate() const
{
    std::lock_guard<std::mutex> lock(m_);
    return bitrate_;
}

void cankdrv_model::set_status_word(uint16_t word)
{
    std::lock_guard<std::mutex> lock(m_);
    status_word_ = word;
}

void cankdrv_model::fail_next_request(uint32_t e)
{
    std::lock_guard<std::mutex> lock(m_);
    fail_next_ = e;
}

void cankdrv_model::set_present(bool present)
{
    std::lock_guard<std::mutex> lock(m_);
    present_ = present;
}

void cankdrv_model::refuse_writes(bool refuse)
{
    std::lock_guard<std::mutex> lock(m_);
    refuse_writes_ = refuse;
}

// Returns the status word and clears it, so each status is reported once. The caller already holds
// the lock.
uint16_t cankdrv_model::take_status()
{
    uint16_t s = status_word_;
    status_word_ = 0;
    return s;
}

uint32_t cankdrv_model::io_control(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
                                   uint32_t* returned)
{
    std::lock_guard<std::mutex> lock(m_);
    log_.push_back(code);
    const uint8_t* i = static_cast<const uint8_t*>(in);
    // The input is recorded before any check, so a refused call still shows its bytes. A null
    // input records nothing.
    last_input_.assign(i, i ? i + in_size : i);
    *returned = 0;
    // A scheduled failure is used up by the very next call, whatever that call is.
    if (fail_next_) {
        uint32_t e = fail_next_;
        fail_next_ = 0;
        return e;
    }
    const request_shape* s = shape_of(code);
    uint8_t* o = static_cast<uint8_t*>(out);
    // Sizes must match exactly: function 8 with a 16-byte input is refused.
    if (!s || in_size != s->in_size || out_size != s->out_size || !i || !o)
        return invalid_parameter;
    // For shapes that carry a connection byte, the call is refused while no connection is open.
    if (s->connection_at >= 0 && (!open_ || i[s->connection_at] != connection))
        return invalid_parameter;
    return handle(s->function, i, in_size, o, out_size, returned);
}

uint32_t cankdrv_model::handle(int f, const uint8_t* in, uint32_t, uint8_t* out, uint32_t out_size,
                               uint32_t* returned)
{
    // Function 13's output is the caller's FIFO memory, so it must not be cleared; every other
    // output starts at zero.
    if (f != 13)
        std::memset(out, 0, out_size);
    *returned = out_size;
    // Most functions read the handle from bytes 4 and 5; function 7 reads it from bytes 0 and 1.
    int h = le::u16(in + 4);
    switch (f) {
    case 1: {
        int16_t baud = static_cast<int16_t>(le::u16(in + 4));
        uint16_t port = le::u16(in + 8);
        // Result word 1 reports a refusal when a connection is already open, the port is not 1 or
        // 2, or the baud index is not accepted. The index then picks the bitrate from
        // timing_table.
        if (open_ || (port != 1 && port != 2) || !candrv::baud_accepted(candrv::library::portcan, baud)) {
            le::put16(out, 1);
            return 0;
        }
        open_ = true;
        bitrate_ = candrv::timing_table[baud].bitrate;
        // Opening clears the objects and every slot and FIFO flag of the earlier connection.
        objects_.clear();
        std::memset(slot_full_, 0, sizeof(slot_full_));
        std::memset(has_fifo_, 0, sizeof(has_fifo_));
        if (bus_)
            bus_->set_bitrate(bitrate_);
        out[4] = connection;
        return 0;
    }
    case 2:
        objects_.global_mask = le::u16(in + 4);
        return 0;
    case 3:
        objects_.diag_mask = le::u16(in + 4);
        return 0;
    case 4:
        open_ = false;
        bitrate_ = 0;
        if (bus_)
            bus_->set_bitrate(0);
        return 0;
    case 6: {
        uint32_t fifo_field = le::u32(in + 8);
        // The field is only 32 bits wide: on this system it says no more than "has a FIFO".
        bool fifo = fifo_field != 0;
        // The last two objects are kept out of reach of this allocation. The candidate goes to
        // bytes 2 and 3 even when allocation fails, in which case result word 2 is written.
        auto a = objects_.allocate_receive(le::u16(in + 4), nullptr, in[12] != 0, candrv::object_count - 2);
        le::put16(out + 2, static_cast<uint16_t>(a.candidate));
        if (!a.taken) {
            le::put16(out, 2);
            return 0;
        }
        objects_.note_candidate(a.candidate);
        has_fifo_[a.candidate] = fifo;
        slot_full_[a.candidate] = false;
        fifo_queue_[a.candidate].clear();
        fifo_overflow_[a.candidate] = false;
        return 0;
    }
    case 7:
        h = le::u16(in);
        // An invalid handle is ignored and the call still succeeds.
        if (candrv::valid_handle(h)) {
            objects_.close(h);
            has_fifo_[h] = false;
            slot_full_[h] = false;
            fifo_queue_[h].clear();
        }
        return 0;
    case 17:
        // Empties every slot but leaves the FIFO queues as they are.
        std::memset(slot_full_, 0, sizeof(slot_full_));
        return 0;
    case 8:
        out[2] = 1;
        le::put16(out + 8, take_status());
        return 0;
    case 9: {
        // The top 4 bits are the length and the low 11 bits the identifier: 0x8123 gives 8 bytes
        // to 0x123, with data from byte 14.
        uint16_t word = le::u16(in + 12);
        uint8_t len = static_cast<uint8_t>(word >> 12);
        // When the frame is not sent, out[2] stays 0 and the caller sees it as not sent.
        if (refuse_writes_ || len > 8 || !bus_) {
            le::put16(out + 8, take_status());
            return 0;
        }
        can_frame fr;
        fr.id = word & 0x7FF;
        fr.dlc = len;
        std::memcpy(fr.data.data(), in + 14, len);
        out[2] = bus_->send(fr) ? 1 : 0;
        le::put16(out + 8, take_status());
        return 0;
    }
    case 11:
        // The bus is drained first, so a frame that has just arrived can be returned by this same
        // call.
        pull_from_bus();
        if (candrv::valid_handle(h) && slot_full_[h]) {
            out[2] = 1;
            std::memcpy(out + 10, slot_[h], 12);
            slot_full_[h] = false;
        }
        le::put16(out + 8, take_status());
        return 0;
    case 15:
        le::put16(out + 8, take_status());
        return 0;
    case 16:
        // Clears the slot and the queue but not the overflow flag.
        if (candrv::valid_handle(h)) {
            slot_full_[h] = false;
            fifo_queue_[h].clear();
        }
        return 0;
    case 13:
        pull_from_bus();
        if (candrv::valid_handle(h) && has_fifo_[h])
            fill_fifo(h, out);
        *returned = 22;
        return 0;
    case 12:
        out[0] = static_cast<uint8_t>(in[0] == 1 || in[0] == 2 ? 0x78 : 0xFF);
        return 0;
    case 14:
        return 0;
    }
    return invalid_parameter;
}

void cankdrv_model::pull_from_bus()
{
    if (!bus_ || !open_)
        return;
    can_frame fr;
    // Takes at most 1024 frames per call, so a flooded bus cannot keep the call busy forever.
    for (int n = 0; n < 1024 && bus_->try_receive(fr); ++n) {
        // Remote and extended frames are dropped, and so are identifiers that no object accepts
        // (dispatch returns a negative handle).
        if (fr.flags & (can_frame::flag_rtr | can_frame::flag_ext))
            continue;
        int h = objects_.dispatch(static_cast<uint16_t>(fr.id));
        if (h < 0)
            continue;
        // The length bits carry what came over the wire, up to 15.
        uint8_t rec[12] = {};
        // Record layout: bytes 0 and 1 are zero, bytes 2 and 3 hold the identifier with the length
        // in bits 12 to 15, and bytes 4 to 11 hold the data. Id 0x123 with dlc 8 gives 0x8123.
        le::put16(rec + 2, static_cast<uint16_t>((fr.id & 0x7FF) | ((fr.dlc & 0x0Fu) << 12)));
        std::memcpy(rec + 4, fr.data.data(), 8);
        // The queue holds at most queue_limit records; any more sets the overflow flag. A slot is
        // overwritten, so the newest frame wins.
        if (has_fifo_[h]) {
            if (fifo_queue_[h].size() < queue_limit)
                fifo_queue_[h].emplace_back(rec, rec + 12);
            else
                fifo_overflow_[h] = true;
        } else {
            std::memcpy(slot_[h], rec, 12);
            slot_full_[h] = true;
        }
    }
}

void cankdrv_model::fill_fifo(int h, uint8_t* fifo)
{
    // The caller's FIFO memory: its own header says how large it is.
    if (!candrv::fifo::sane(fifo))
        return;
    // Copies records until the caller's FIFO is full; the rest stay queued for the next call, and
    // overflow is marked.
    while (!fifo_queue_[h].empty()) {
        if (candrv::fifo::full(fifo)) {
            fifo_overflow_[h] = true;
            break;
        }
        candrv::fifo::push(fifo, fifo_queue_[h].front().data());
        fifo_queue_[h].pop_front();
    }
    if (fifo_overflow_[h]) {
        // Overflow is reported by OR-ing 0x02 into the FIFO's overflow field, and the model's own
        // flag is then cleared.
        candrv::put_field(fifo, candrv::fifo::overflow,
                          candrv::get_field(fifo, candrv::fifo::overflow) | 0x02);
        fifo_overflow_[h] = false;
    }
}

void register_cankdrv_service(const std::string& bus_path)
{
    // Starting the service connects to bus_path; if the connection throws runtime_error, the start
    // fails with gen_failure and no device is registered. Stopping unregisters the device.
    platform::services::configure(
        "CANKDRV", {[bus_path]() -> uint32_t {
                        std::shared_ptr<can_bus_port> bus;
                        try {
                            bus = std::make_shared<can_bus_node>(bus_path, 0);
                        } catch (const std::runtime_error&) {
                            return platform::win_error::gen_failure;
                        }
                        platform::devices::register_device("CANKDRV", std::make_shared<cankdrv_model>(bus));
                        return 0;
                    },
                    []() -> uint32_t {
                        platform::devices::unregister_device("CANKDRV");
                        return 0;
                    }});
}

}  // namespace sim
