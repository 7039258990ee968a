// What tests of the link use to play the link's part: a request taken as sent without the
// write, and a look at the dispatcher's records. Not for the program.
#pragma once
#include <cstdint>
#include <functional>

#include "core/device/reply_dispatcher.h"
#include "core/protocol/device_frame.h"

// The expect half of reply_send() alone: the request is known as sent.
request_id reply_expect(const request_spec& spec);
// An exchange's request waits for its reply.
bool reply_exchange_waiting();
// queue_send_oldest() without the write: the oldest queued frame is taken as sent, with the
// link step's time-out for a command's reply.
request_id queue_mark_sent(uint32_t timeout_ms = request_timeout_ms);

// Frames queued and not yet sent: slot 0 is the newest, slot queue_count()-1 the oldest.
const device_frame& queue_frame(int slot);

// The strays the dispatcher dropped since the start, and an observer told of each.
uint64_t reply_strays();
std::function<void(const device_frame& stray)>& reply_stray_observer();
