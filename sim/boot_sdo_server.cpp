/*
 * Simulates the boot loader's object-transfer server. handle counts and logs each request, picks
 * any injected fault for that request number, and routes the request by the top three bits of its
 * command byte to the download or upload handlers. An initiate handler opens a transfer in
 * boot_objects and sets the shared index_, subindex_, toggle_ and mode_. The segment handlers
 * check mode_ and toggle_, then move data through objects_ in chunks whose framing the session
 * sets. The cached last segment exchange lets a repeated segment be answered again without being
 * applied twice.
 */
#include "sim/boot_sdo_server.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/le_bytes.h"

namespace {

// Reads the index from bytes 1 and 2, little-endian; callers make sure at least 4 bytes exist.
uint16_t index_of(const uint8_t* r) { return le::u16(r + 1); }

// Builds an 8-byte frame with the command in byte 0, the index low byte first in bytes 1 and 2,
// the subindex in byte 3 and value little-endian in bytes 4 to 7; index 0x1F50 gives f[1] = 0x50
// and f[2] = 0x1F.
boot_frame object_reply(uint8_t command, uint16_t index, uint8_t subindex, uint32_t value)
{
    boot_frame f(8, 0);
    f[0] = command;
    f[1] = static_cast<uint8_t>(index);
    f[2] = static_cast<uint8_t>(index >> 8);
    f[3] = subindex;
    le::put32(f.data() + 4, value);
    return f;
}

// Data bytes an 8-byte segment frame can carry.
constexpr size_t plain_segment = 7;

}  // namespace

boot_sdo_server::boot_sdo_server(boot_objects& objects, boot_session session)
    : objects_(objects), session_(session)
{
}

// Faults, the wire log, the request counter and the session are kept. lastWasUpload_ is kept too,
// but a toggle of -1 never matches a real toggle bit (0 or 1), so neither duplicate check can
// fire.
void boot_sdo_server::reset()
{
    mode_ = mode::idle;
    lastSegmentRequest_.clear();
    lastSegmentReply_.clear();
    lastSegmentToggle_ = -1;
    upload_.clear();
    uploadPos_ = 0;
}

std::vector<boot_frame> boot_sdo_server::handle(const uint8_t* request, size_t length)
{
    std::vector<boot_frame> replies;
    if (length == 0)
        return replies;
    // The counter goes up before the fault lookup, so at_request 1 matches the first non-empty
    // request; empty requests are neither counted nor logged.
    ++requests_;
    if (logging_)
        log_.push_back({true, platform::tick_count_ms(), boot_frame(request, request + length)});

    const boot_fault* fault = nullptr;
    // Faults stay in the list after they fire, and only one whose at_request equals the current
    // count matches; if several match, the last one wins.
    for (const auto& f : faults_)
        if (f.at_request == requests_)
            fault = &f;

    boot_frame reply;
    if (fault && fault->kind == boot_fault::aborted) {
        // Only initiate requests (specifiers 1 and 2) carry an index in bytes 1 to 3; any other
        // request takes the open transfer's index. dispatch is skipped, so the request is never
        // carried out, and any open transfer is dropped.
        bool initiate = (request[0] >> 5) == 1 || (request[0] >> 5) == 2;
        uint16_t index = initiate && length >= 4 ? index_of(request) : index_;
        uint8_t subindex = initiate && length >= 4 ? request[3] : subindex_;
        mode_ = mode::idle;
        reply = abort_reply(index, subindex, fault->reason);
    } else {
        reply = dispatch(request, length);
    }
    // An empty reply (the client's own abort) sends nothing, whatever fault is set.
    if (!reply.empty()) {
        // Bit 4 of byte 0 is where segment replies carry the toggle; the server's own toggle_ has
        // already advanced.
        if (fault && fault->kind == boot_fault::toggle_error)
            reply[0] ^= 0x10;
        // The request was already carried out by dispatch; only its reply is dropped.
        if (!(fault && fault->kind == boot_fault::no_reply))
            replies.push_back(reply);
        if (fault && fault->kind == boot_fault::duplicate_reply)
            replies.push_back(reply);
    }
    if (logging_)
        for (const auto& r : replies)
            log_.push_back({false, platform::tick_count_ms(), r});
    return replies;
}

boot_frame boot_sdo_server::dispatch(const uint8_t* request, size_t length)
{
    // The top three bits select the handler: 0x23 >> 5 = 1 is an initiate download, 0x60 >> 5 = 3
    // is an upload segment request, and specifiers 5 to 7 are aborted.
    switch (request[0] >> 5) {
    case 0:
        return download_segment(request, length);
    case 1:
        return initiate_download(request, length);
    case 2:
        return initiate_upload(request, length);
    case 3:
        return upload_segment(request, length);
    case 4:
        // The client gave up: forget the transfer, say nothing.
        mode_ = mode::idle;
        return {};
    default:
        return abort_reply(length >= 4 ? index_of(request) : 0, length >= 4 ? request[3] : 0,
                           boot_reason::wrong_parameters);
    }
}

// Reason toggle (7) gives the value 0x08000007 in bytes 4 to 7.
boot_frame boot_sdo_server::abort_reply(uint16_t index, uint8_t subindex, uint8_t reason)
{
    return object_reply(0x80, index, subindex, boot_abort_base | reason);
}

boot_frame boot_sdo_server::initiate_download(const uint8_t* request, size_t length)
{
    // An initiate needs all 8 bytes; shorter frames still report the index and subindex when they
    // are present.
    if (length < 8)
        return abort_reply(length >= 4 ? index_of(request) : 0, length >= 4 ? request[3] : 0,
                           boot_reason::wrong_parameters);
    // One transfer at a time: a new initiate replaces whatever was open.
    mode_ = mode::idle;
    lastSegmentToggle_ = -1;
    uint8_t command = request[0];
    uint16_t index = index_of(request);
    uint8_t subindex = request[3];
    // Bit 1 means the data sits in bytes 4 to 7; with bit 0 also set, bits 2 and 3 count the
    // unused bytes. Command 0x2F gives (0x2F >> 2) & 3 = 3, so 1 byte is written. The write
    // completes in this exchange and mode_ stays idle.
    if (command & 0x02) {
        uint32_t n = (command & 0x01) ? 4 - ((command >> 2) & 3) : 4;
        uint32_t confirm = 0;
        if (uint8_t reason = objects_.write(index, subindex, request + 4, n, &confirm))
            return abort_reply(index, subindex, reason);
        return object_reply(0x60, index, subindex, confirm);
    }
    // The size is announced only when bit 0 is set; otherwise open_download gets 0.
    uint32_t size = (command & 0x01) ? le::u32(request + 4) : 0;
    if (uint8_t reason = objects_.open_download(index, subindex, size))
        return abort_reply(index, subindex, reason);
    mode_ = mode::downloading;
    index_ = index;
    subindex_ = subindex;
    toggle_ = 0;
    return object_reply(0x60, index, subindex, 0);
}

boot_frame boot_sdo_server::download_segment(const uint8_t* request, size_t length)
{
    uint8_t command = request[0];
    int toggle = (command >> 4) & 1;
    // The client repeated its last segment (its confirmation was lost): confirm again,
    // do not apply the data twice.
    if (!lastWasUpload_ && toggle == lastSegmentToggle_ && boot_frame(request, request + length) == lastSegmentRequest_)
        return lastSegmentReply_;
    if (mode_ != mode::downloading)
        return abort_reply(index_, subindex_, boot_reason::not_started);
    // A wrong toggle ends the transfer, so the client must initiate again.
    if (toggle != toggle_) {
        mode_ = mode::idle;
        return abort_reply(index_, subindex_, boot_reason::toggle);
    }
    size_t n;
    // In fast framing every byte after the command is data, so a 9-byte frame carries 8. In plain
    // framing bits 1 to 3 count the unused bytes: command 0x0B gives 7 - 5 = 2 data bytes, and bit
    // 0 marks it as the last segment.
    if (session_.fast) {
        n = length - 1;
    } else {
        if (length < 8) {
            mode_ = mode::idle;
            return abort_reply(index_, subindex_, boot_reason::wrong_parameters);
        }
        n = plain_segment - ((command >> 1) & 7);
    }
    if (uint8_t reason = objects_.append_download(request + 1, static_cast<uint32_t>(n))) {
        mode_ = mode::idle;
        return abort_reply(index_, subindex_, reason);
    }
    // mode_ goes idle before finish_download, so the transfer is closed even when finishing fails.
    if (command & 0x01) {
        mode_ = mode::idle;
        if (uint8_t reason = objects_.finish_download())
            return abort_reply(index_, subindex_, reason);
    }
    boot_frame reply(8, 0);
    // The confirmation echoes the request's toggle. toggle_ flips and the cache is filled only for
    // a successful segment, so an abort is never replayed.
    reply[0] = static_cast<uint8_t>(0x20 | toggle << 4);
    toggle_ ^= 1;
    lastSegmentRequest_.assign(request, request + length);
    lastSegmentReply_ = reply;
    lastSegmentToggle_ = toggle;
    lastWasUpload_ = false;
    return reply;
}

boot_frame boot_sdo_server::initiate_upload(const uint8_t* request, size_t length)
{
    if (length < 8)
        return abort_reply(length >= 4 ? index_of(request) : 0, length >= 4 ? request[3] : 0,
                           boot_reason::wrong_parameters);
    mode_ = mode::idle;
    lastSegmentToggle_ = -1;
    uint16_t index = index_of(request);
    uint8_t subindex = request[3];
    std::vector<uint8_t> content;
    if (uint8_t reason = objects_.open_upload(index, subindex, &content))
        return abort_reply(index, subindex, reason);
    // Content of 1 to 4 bytes goes out in this reply with the unused count in bits 2 and 3: 3
    // bytes give 0x43 | 1 << 2 = 0x47. The upload finishes at once and mode_ stays idle. Empty
    // content falls through to the segmented path.
    if (uploadAnswer_ == boot_upload_answer::expedited_small && !content.empty() && content.size() <= 4) {
        boot_frame reply = object_reply(static_cast<uint8_t>(0x43 | (4 - content.size()) << 2), index, subindex, 0);
        std::copy(content.begin(), content.end(), reply.begin() + 4);
        objects_.finish_upload();
        return reply;
    }
    mode_ = mode::uploading;
    index_ = index;
    subindex_ = subindex;
    toggle_ = 0;
    upload_ = std::move(content);
    uploadPos_ = 0;
    // Command 0x40 carries a zero value, while 0x41 carries the content size in bytes 4 to 7.
    if (uploadAnswer_ == boot_upload_answer::unsized)
        return object_reply(0x40, index, subindex, 0);
    return object_reply(0x41, index, subindex, static_cast<uint32_t>(upload_.size()));
}

// Plain framing holds at most 7 data bytes whatever size the session asks for. Fast framing is
// capped at 2049, so an ethernet session gives 1024.
uint16_t boot_sdo_server::upload_segment_size() const
{
    if (!session_.fast)
        return static_cast<uint16_t>(std::min<size_t>(session_.segment_size, plain_segment));
    return std::min<uint16_t>(session_.segment_size, 2049);
}

boot_frame boot_sdo_server::upload_segment(const uint8_t* request, size_t length)
{
    (void)length;  // the filler bytes carry nothing
    int toggle = (request[0] >> 4) & 1;
    // A repeated request (same toggle as the last one served) gets the same segment again.
    if (lastWasUpload_ && toggle == lastSegmentToggle_)
        return lastSegmentReply_;
    if (mode_ != mode::uploading)
        return abort_reply(index_, subindex_, boot_reason::not_started);
    if (toggle != toggle_) {
        mode_ = mode::idle;
        return abort_reply(index_, subindex_, boot_reason::toggle);
    }
    // With empty content n is 0 and the first segment is already the last one.
    size_t n = std::min<size_t>(upload_segment_size(), upload_.size() - uploadPos_);
    bool last = uploadPos_ + n == upload_.size();
    boot_frame reply;
    if (session_.fast) {
        reply.assign(n + 1, 0);
        reply[0] = static_cast<uint8_t>(toggle << 4 | (last ? 1 : 0));
    } else {
        reply.assign(8, 0);
        // The unused count goes in bits 1 to 3: with 3 bytes left, (7 - 3) << 1 = 0x08, plus bit 0
        // for the last segment, gives 0x09 or 0x19 depending on the toggle.
        reply[0] = static_cast<uint8_t>(toggle << 4 | static_cast<int>(plain_segment - n) << 1 | (last ? 1 : 0));
    }
    std::copy_n(upload_.data() + uploadPos_, n, reply.data() + 1);
    uploadPos_ += n;
    toggle_ ^= 1;
    lastSegmentReply_ = reply;
    lastSegmentToggle_ = toggle;
    lastWasUpload_ = true;
    // The upload is finished only after its last segment has been built and cached.
    if (last) {
        mode_ = mode::idle;
        objects_.finish_upload();
    }
    return reply;
}
