// The reply dispatcher on frames given by hand: which request each reply answers, byte for
// byte, and what becomes of a reply that answers none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/device/command_mailbox.h"
#include "tests/core/link_test_util.h"
#include "core/device/device_exchange.h"
#include "core/device/reply_dispatcher.h"
#include "core/device/reply_proof.h"
#include "core/link/hid_link.h"
#include "core/device/testing/link_seams.h"

namespace dp = device_protocol;

namespace {

device_frame record_read(uint16_t number, uint32_t piece)
{
    device_frame f = device_frame::make(dp::req_read_record222, dp::count_block);
    f.set_u16(dp::record_number_offset, number);
    f.set_u32(dp::record222_piece_offset, piece);
    return f;
}

// The controller's reply to a record read: number and piece repeated, the data after them.
device_frame record_reply(uint16_t number, uint32_t piece, uint8_t data)
{
    device_frame f = record_read(number, piece);
    f[dp::record222_data_offset] = data;
    return f;
}

device_frame parameter_read(uint16_t number)
{
    device_frame f = device_frame::make(dp::req_read_parameter, dp::count_read_parameter);
    f.set_u16(dp::parameter_number_offset, number);
    return f;
}

device_frame parameter_reply(uint16_t number)
{
    device_frame f = device_frame::make(dp::req_read_parameter, 6);
    f.set_u16(dp::parameter_number_offset, number);
    return f;
}

device_frame command(uint8_t c)
{
    device_frame f = device_frame::make(dp::req_command, dp::count_command);
    f[dp::command_offset] = c;
    return f;
}

const device_frame ack = device_frame::make(dp::req_command, 0);

device_frame refusal(uint8_t kind_type, uint8_t code)
{
    device_frame f = device_frame::make(uint8_t(kind_type | dp::type_error), dp::error_count_without_argument);
    f[dp::error_code_offset] = code;
    f[dp::error_type_offset] = dp::error_text_type_device;
    return f;
}

device_frame typed_write222()
{
    device_frame f = record_read(7, 0);
    f[dp::type_offset] = dp::req_write_record222;
    return f;
}

device_frame status_reply(uint8_t marker)
{
    device_frame f = device_frame::make(dp::req_status, dp::status_data_count);
    f[dp::data_offset + 10] = marker;
    return f;
}

class ReplyDispatcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev_exchange_reset_for_tests();
        queue_reset_for_tests();
    }
    void TearDown() override
    {
        dev_exchange_reset_for_tests();
        queue_reset_for_tests();
    }
};

// Each case sends requests, gives some up, and lets replies come; the reply each request
// takes is checked, byte for byte, and what came to nothing is a stray.
TEST_F(ReplyDispatcher, EachReplyGoesToTheRequestItAnswers)
{
    struct row {
        const char* name;
        std::function<void()> run;
    };
    const row rows[] = {
        {"a repeated record piece is a stray; the next piece takes its own reply",
         [] {
             const request_id first = link_test::expect_exchange(record_read(3, 0));
             EXPECT_EQ(reply_dispatch(record_reply(3, 0, 0xA0), 63).id, first);
             taken_reply t;
             ASSERT_TRUE(reply_take(first, t));
             const request_id second = link_test::expect_exchange(record_read(3, 1));
             EXPECT_EQ(reply_dispatch(record_reply(3, 0, 0xA0), 63).event, pump_event::stray);
             EXPECT_FALSE(reply_take(second, t));
             EXPECT_EQ(reply_dispatch(record_reply(3, 1, 0xA1), 63).id, second);
             ASSERT_TRUE(reply_take(second, t));
             EXPECT_EQ(t.frame.bytes, record_reply(3, 1, 0xA1).bytes);
         }},
        {"a late reply of a read given up goes to it, not to the next read of another record",
         [] {
             const request_id late = link_test::expect_exchange(record_read(1, 0));
             reply_give_up(late);
             EXPECT_FALSE(reply_in_step());
             const request_id next = link_test::expect_exchange(record_read(0, 0));
             EXPECT_EQ(reply_dispatch(record_reply(1, 0, 0x11), 63).id, late);
             taken_reply t;
             EXPECT_FALSE(reply_take(next, t));
             EXPECT_TRUE(reply_in_step());
             EXPECT_EQ(reply_dispatch(record_reply(0, 0, 0x22), 63).id, next);
             ASSERT_TRUE(reply_take(next, t));
             EXPECT_EQ(t.frame[dp::record222_data_offset], 0x22);
         }},
        {"a parameter reply naming another parameter is a stray",
         [] {
             const request_id id = link_test::expect_exchange(parameter_read(66));
             EXPECT_EQ(reply_dispatch(parameter_reply(28), 63).event, pump_event::stray);
             EXPECT_EQ(reply_dispatch(parameter_reply(66), 63).id, id);
         }},
        {"a reply of another kind is a stray",
         [] {
             const request_id id = link_test::expect_exchange(parameter_read(66));
             EXPECT_EQ(reply_dispatch(status_reply(1), 63).event, pump_event::stray);
             EXPECT_TRUE(reply_exchange_waiting());
             EXPECT_EQ(reply_dispatch(parameter_reply(66), 63).id, id);
         }},
        {"an acknowledge goes to the oldest command known: a given-up start's, not the teach's",
         [] {
             queue_set_single(command(dp::cmd_start));
             const command_watch start = queue_watch_newest();
             const request_id start_id = queue_mark_sent();
             reply_give_up(start_id);
             EXPECT_EQ(start.fate(), command_fate::dropped);
             queue_set_single(command(dp::cmd_teach));
             const command_watch teach = queue_watch_newest();
             const request_id teach_id = queue_mark_sent();
             EXPECT_EQ(reply_dispatch(ack, 63).id, start_id);
             EXPECT_EQ(teach.fate(), command_fate::pending);
             EXPECT_EQ(reply_dispatch(refusal(dp::req_command, 12), 63).id, teach_id);
             EXPECT_EQ(teach.fate(), command_fate::refused);
             EXPECT_EQ(start.fate(), command_fate::dropped);
         }},
        {"a status reply shows the requests given up before it will never be answered",
         [] {
             reply_give_up(link_test::expect_exchange(record_read(1, 0)));
             reply_give_up(link_test::expect_exchange(parameter_read(5)));
             EXPECT_FALSE(reply_in_step());
             const request_id sync = link_test::expect_exchange(make_status_request());
             EXPECT_EQ(reply_dispatch(status_reply(7), 63).id, sync);
             EXPECT_TRUE(reply_in_step());
             // Their replies, should they still come, are strays now.
             EXPECT_EQ(reply_dispatch(parameter_reply(5), 63).event, pump_event::stray);
         }},
        {"a status request given up is forgotten; the next status request takes the next status",
         [] {
             reply_give_up(link_test::expect_request(request_class::link_status, make_status_request()));
             EXPECT_TRUE(reply_in_step());
             EXPECT_FALSE(reply_waiting(request_class::link_status));
             const request_id next = link_test::expect_request(request_class::link_status, make_status_request());
             EXPECT_EQ(reply_dispatch(status_reply(2), 63).id, next);
             taken_reply t;
             ASSERT_TRUE(reply_take_next(request_class::link_status, t));
             EXPECT_EQ(reply_last_status_asked(), next);
         }},
        {"a frame that ends before its data count is refused to its request",
         [] {
             const request_id id = link_test::expect_exchange(record_read(3, 0));
             EXPECT_EQ(reply_dispatch(record_reply(3, 0, 0xA0), 30).id, id);
             taken_reply t;
             ASSERT_TRUE(reply_take(id, t));
             EXPECT_EQ(t.outcome.type, err_type_usb_host);
             EXPECT_EQ(t.outcome.code, hid_code_bad_report);
         }},
        {"a frame that carries its data count whole is taken",
         [] {
             const request_id id = link_test::expect_exchange(parameter_read(66));
             EXPECT_EQ(reply_dispatch(parameter_reply(66), dp::data_offset + 6).id, id);
             taken_reply t;
             ASSERT_TRUE(reply_take(id, t));
             EXPECT_EQ(t.outcome.code, 0);
         }},
        {"a refusal that answers nothing is kept for the link step to show",
         [] {
             EXPECT_EQ(reply_dispatch(refusal(dp::req_command, 9), 63).event, pump_event::stray);
             device_frame kept;
             ASSERT_TRUE(reply_take_refusal(kept));
             EXPECT_EQ(kept[dp::error_code_offset], 9);
         }},
        {"a frame without the start byte answers nothing",
         [] {
             link_test::expect_exchange(parameter_read(66));
             device_frame f = parameter_reply(66);
             f[dp::start_offset] = 0;
             EXPECT_EQ(reply_dispatch(f, 63).event, pump_event::stray);
             EXPECT_TRUE(reply_exchange_waiting());
         }},
        {"the controller's status goes to the link step's request, an exchange's status to the exchange, in order",
         [] {
             const request_id timer = link_test::expect_request(request_class::link_status, make_status_request());
             const request_id mine = link_test::expect_exchange(make_status_request());
             EXPECT_EQ(reply_dispatch(status_reply(1), 63).id, timer);
             EXPECT_EQ(reply_dispatch(status_reply(2), 63).id, mine);
             taken_reply t;
             ASSERT_TRUE(reply_take(mine, t));
             EXPECT_EQ(t.frame[dp::data_offset + 10], 2);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dev_exchange_reset_for_tests();
        queue_reset_for_tests();
        r.run();
    }
}

// The requests whose replies repeat numbers of theirs, each with a neighbour of its kind that
// differs only in those numbers (the next piece, block, entry, parameter ...).
struct numbered {
    const char* name;
    device_frame first, next;
};

std::vector<numbered> numbered_requests()
{
    auto make = [](uint8_t type, uint8_t count, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
        device_frame f = device_frame::make(type, count);
        for (const auto& b : bytes)
            f[b.first] = b.second;
        return f;
    };
    const size_t piece222 = dp::record222_piece_offset, piece179 = dp::record179_piece_offset;
    return {
        {"parameter read", parameter_read(75), parameter_read(76)},
        {"parameter write", make(dp::req_write_parameter, 6, {{4, 75}}), make(dp::req_write_parameter, 6, {{4, 76}})},
        {"function read", make(dp::req_read_function, 2, {{4, 0}}), make(dp::req_read_function, 2, {{4, 1}})},
        {"memory read", make(dp::req_read_memory, 6, {{4, 3}, {5, 0}, {9, 49}}),
         make(dp::req_read_memory, 6, {{4, 3}, {5, 49}, {9, 49}})},
        {"tool type piece", make(dp::req_read_record179, dp::count_block, {{4, 200}, {piece179, 0}}),
         make(dp::req_read_record179, dp::count_block, {{4, 200}, {piece179, 1}})},
        {"tool piece", record_read(7, 0), record_read(7, 1)},
        {"second store record", make(dp::req_read_record222_second, dp::count_block, {{4, 11}}),
         make(dp::req_read_record222_second, dp::count_block, {{4, 12}})},
        {"value list piece", make(dp::req_read_record222, dp::count_block, {{4, 5}, {piece222 + 3, 0x80}}),
         make(dp::req_read_record222, dp::count_block, {{4, 5}, {piece222, 1}, {piece222 + 3, 0x80}})},
        {"scanner block", make(dp::req_read_scanner, 2, {{4, 0x80}, {5, 0}}),
         make(dp::req_read_scanner, 2, {{4, 0x80}, {5, 1}})},
        {"information block", make(dp::req_info, 1, {{4, 0x14}}), make(dp::req_info, 1, {{4, 0x13}})},
        {"error buffer entry", make(dp::req_info, 2, {{4, dp::info_error_buffer}, {5, 0}}),
         make(dp::req_info, 2, {{4, dp::info_error_buffer}, {5, 1}})},
    };
}

// The controller's reply to a numbered request: the request's bytes repeated, data after them.
device_frame answer_to(const device_frame& request, uint8_t count = dp::count_block)
{
    device_frame f = request;
    f[dp::count_offset] = count;
    f[62] = 0x5A;
    return f;
}

// A reply the controller sends twice reaches the link after the next request of its kind went
// out: the copy names the first request's numbers and answers nothing; the next request takes
// its own reply. A reply that carries none of the numbers (data count 0) answers none of them.
TEST_F(ReplyDispatcher, ARepeatedOrNumberlessReplyNeverAnswersAnotherNumberedRequest)
{
    for (const numbered& n : numbered_requests()) {
        SCOPED_TRACE(n.name);
        dev_exchange_reset_for_tests();
        const request_id first = link_test::expect_exchange(n.first);
        EXPECT_EQ(reply_dispatch(answer_to(n.first), 63).id, first);
        const request_id next = link_test::expect_exchange(n.next);
        EXPECT_EQ(reply_dispatch(answer_to(n.first), 63).event, pump_event::stray);
        EXPECT_EQ(reply_dispatch(answer_to(n.next, 0), 63).event, pump_event::stray);
        device_frame none = answer_to(n.first, 0);
        none[dp::type_offset] = uint8_t(none.type() | dp::type_second);
        EXPECT_EQ(reply_dispatch(none, 63).event, pump_event::stray);
        EXPECT_TRUE(reply_exchange_waiting());
        EXPECT_EQ(reply_dispatch(answer_to(n.next), 63).id, next);
        taken_reply t;
        ASSERT_TRUE(reply_take(next, t));
        EXPECT_EQ(t.frame.bytes, answer_to(n.next).bytes);
    }
}

// What the reply's type must repeat of its request's: the read flag, and the second form of a
// request in its reply. A "no such record" reply (the second form, the number alone) answers a
// read of that number only.
TEST_F(ReplyDispatcher, TheTypeFlagsAndTheNoDataReplyAreCompared)
{
    struct row {
        const char* name;
        device_frame request, reply;
        bool answers;
    };
    auto typed = [](device_frame f, uint8_t type) {
        f[dp::type_offset] = type;
        return f;
    };
    auto no_data = [](uint16_t number) {
        device_frame f = device_frame::make(uint8_t(dp::req_read_record222 | dp::type_second), 2);
        f.set_u16(dp::record_number_offset, number);
        return f;
    };
    device_frame write222 = typed(record_read(7, 0), dp::req_write_record222);
    device_frame free222 = typed(record_read(7, 0), dp::req_free_record222);
    const device_frame ack222 = device_frame::make(dp::req_write_record222, 0);
    const device_frame freed222 = device_frame::make(dp::req_free_record222, 0);
    const row rows[] = {
        {"a write's acknowledge does not answer a read", parameter_read(5),
         device_frame::make(dp::req_write_parameter, 0), false},
        {"a read's reply does not answer a write", typed(parameter_read(5), dp::req_write_parameter),
         parameter_reply(5), false},
        {"a plain acknowledge does not answer a request in its second form", free222, ack222, false},
        {"the second form answers a request in its second form", free222, freed222, true},
        {"an acknowledge answers a write", write222, ack222, true},
        {"no such record, for this record", record_read(7, 0), no_data(7), true},
        {"no such record, for another record", record_read(7, 0), no_data(8), false},
        {"a refusal answers by order", free222, refusal(dp::req_free_record222, 12), true},
        {"a read's refusal does not answer a write", write222, refusal(dp::req_read_record222, 12), false},
        // The forms are compared both ways, refusals too: a copy of a free's reply never stands
        // in for a lost write's, nor a write's refusal for a free's.
        {"a reply in the second form does not answer a write in its first form", write222, freed222, false},
        {"a refusal in the second form does not answer a write", write222, refusal(dp::req_free_record222, 12),
         false},
        {"a refusal in the first form does not answer a free", free222, refusal(dp::req_write_record222, 12), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(reply_answers(r.request, r.reply, 63), r.answers);
    }
}

// An acknowledge carries nothing, so the next command waits for a status round trip that
// followed the last command's reply; a status request sent before that reply does not count.
TEST_F(ReplyDispatcher, ACommandGoesOutOnlyAfterAStatusRoundTripThatFollowedTheLastCommandsReply)
{
    EXPECT_TRUE(reply_command_may_go());
    const request_id early_status = link_test::expect_request(request_class::link_status, make_status_request());
    queue_set_single(command(dp::cmd_start));
    queue_mark_sent();
    EXPECT_EQ(reply_dispatch(status_reply(1), 63).id, early_status);
    EXPECT_EQ(reply_dispatch(ack, 63).cls, request_class::queued_command);
    EXPECT_FALSE(reply_command_may_go());
    const request_id after = link_test::expect_exchange(make_status_request());
    EXPECT_FALSE(reply_command_may_go());
    // The copy of the acknowledge comes before the status reply: it meets no command.
    EXPECT_EQ(reply_dispatch(ack, 63).event, pump_event::stray);
    EXPECT_EQ(reply_dispatch(status_reply(2), 63).id, after);
    EXPECT_TRUE(reply_command_may_go());
}

// Only a copy of the newest reply can still come (the controller sends a copy before its next
// reply): a request that such a copy would answer is held back until a status reply came. A
// refusal or an acknowledge answers the next request of its kind (kind, read flag and form); an
// information reply that echoes the index alone answers the self test's next part; a record's
// "no data" reply answers only a read of that record; a reply that echoes its numbers only a
// request with the same numbers. A status request always goes, and other kinds are not held.
// Inside an operation the acknowledge of a write holds its next writes back: the operation owes
// its proof at its end.
TEST_F(ReplyDispatcher, ARequestThatACopyOfTheNewestReplyWouldAnswerWaitsForAStatusReply)
{
    auto info = [](uint8_t index, uint8_t sub) {
        device_frame f = device_frame::make(dp::req_info, dp::count_info_sub);
        f[dp::info_index_offset] = index;
        f[dp::info_sub_offset] = sub;
        return f;
    };
    auto info_reply = [](const device_frame& request) {
        device_frame f = request;
        f[dp::count_offset] = 20;
        return f;
    };
    device_frame no_data = device_frame::make(uint8_t(dp::req_read_record222 | dp::type_second), 2);
    no_data.set_u16(dp::record_number_offset, 7);
    const device_frame self_test = info(dp::info_self_test, dp::self_test_first);
    const device_frame entry = info(dp::info_error_buffer, 3);
    struct row {
        const char* name;
        device_frame request, reply;
        uint16_t length;
        bool in_operation;
        device_frame next;  // the next request of the kind
        bool held;
        bool acknowledged_write_before = false;  // a write of the operation was acknowledged first
    };
    const row rows[] = {
        {"a parameter's value, another parameter next", parameter_read(5), parameter_reply(5), 63, false,
         parameter_read(6), false},
        {"a parameter's value, the same parameter again", parameter_read(5), parameter_reply(5), 63, false,
         parameter_read(5), true},
        {"a parameter read refused", parameter_read(5), refusal(dp::req_read_parameter, 12), 63, false,
         parameter_read(6), true},
        {"a record piece with its data", record_read(3, 0), record_reply(3, 0, 0xA0), 63, false, record_read(3, 1),
         false},
        {"a record's no-data reply, another record next", record_read(7, 0), no_data, 63, false, record_read(8, 0),
         false},
        {"a record's no-data reply, the same record again", record_read(7, 0), no_data, 63, false,
         record_read(7, 0), true},
        {"a self test part (the index alone)", self_test, info_reply(self_test), 63, false,
         info(dp::info_self_test, dp::self_test_second), true},
        {"an error buffer entry (index and entry)", entry, info_reply(entry), 63, false,
         info(dp::info_error_buffer, 4), false},
        {"a write's acknowledge", typed_write222(), device_frame::make(dp::req_write_record222, 0), 63, false,
         typed_write222(), true},
        {"a write's acknowledge inside an operation", typed_write222(),
         device_frame::make(dp::req_write_record222, 0), 63, true, typed_write222(), false},
        {"a write refused inside an operation", typed_write222(), refusal(dp::req_write_record222, 12), 63, true,
         typed_write222(), true},
        {"a write refused after an acknowledged one inside an operation", typed_write222(),
         refusal(dp::req_write_record222, 12), 63, true, typed_write222(), true, true},
        {"a command's acknowledge", command(dp::cmd_start), ack, 63, false, command(dp::cmd_stop), true},
        {"a record piece cut short in its data, the same piece again", record_read(3, 0), record_reply(3, 0, 0xA0),
         30, false, record_read(3, 0), true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dev_exchange_reset_for_tests();
        queue_reset_for_tests();
        if (r.in_operation)
            reply_operation_begin();
        if (r.acknowledged_write_before) {
            const request_id first = link_test::expect_exchange(typed_write222());
            EXPECT_EQ(reply_dispatch(device_frame::make(dp::req_write_record222, 0), 63).id, first);
        }
        const request_id id = link_test::expect_exchange(r.request);
        EXPECT_EQ(reply_dispatch(r.reply, r.length).id, id);
        EXPECT_EQ(reply_may_send(r.next), !r.held);
        EXPECT_TRUE(reply_may_send(make_status_request()));
        EXPECT_TRUE(reply_may_send(r.request.kind() == dp::kind_parameter ? record_read(1, 0) : parameter_read(1)));
        if (r.in_operation) {
            // The write's acknowledge waits for the operation's proof.
            EXPECT_EQ(reply_operation_unproven(), !r.reply.is_error() || r.acknowledged_write_before);
        }
        const request_id sync = link_test::expect_exchange(make_status_request());
        EXPECT_FALSE(reply_may_send(r.next) && r.held);
        EXPECT_EQ(reply_dispatch(status_reply(1), 63).id, sync);
        EXPECT_TRUE(reply_may_send(r.next));
        if (r.in_operation) {
            EXPECT_FALSE(reply_operation_unproven());
            reply_operation_end();
        }
    }
}

// A status request given up is forgotten whoever sent it: the link step's own status reply is
// never taken as the late reply of an exchange's status request.
TEST_F(ReplyDispatcher, AGivenUpStatusRequestOfAnExchangeIsForgotten)
{
    reply_give_up(link_test::expect_exchange(make_status_request()));
    EXPECT_TRUE(reply_in_step());
    const request_id step = link_test::expect_request(request_class::link_status, make_status_request());
    EXPECT_EQ(reply_dispatch(status_reply(3), 63).id, step);
    taken_reply t;
    ASSERT_TRUE(reply_take_next(request_class::link_status, t));
    EXPECT_EQ(t.frame[dp::data_offset + 10], 3);
}

// One record of the command on the wire: a clear (the link went) gives it up through the
// dispatcher, so the queue and the dispatcher agree that nothing waits for it, and the link is
// out of step until a status round trip.
TEST_F(ReplyDispatcher, AClearedCommandIsGivenUpInTheDispatcherToo)
{
    queue_set_single(command(dp::cmd_start));
    const command_watch start = queue_watch_newest();
    queue_mark_sent();
    ASSERT_NE(queue_on_wire(), nullptr);
    queue_clear();
    EXPECT_EQ(queue_on_wire(), nullptr);
    EXPECT_FALSE(reply_waiting(request_class::queued_command));
    EXPECT_EQ(start.fate(), command_fate::dropped);
    EXPECT_FALSE(reply_command_may_go());
    const request_id sync = link_test::expect_request(request_class::link_status, make_status_request());
    // The late acknowledge goes to the given-up start and settles nothing.
    EXPECT_EQ(reply_dispatch(ack, 63).cls, request_class::queued_command);
    EXPECT_EQ(start.fate(), command_fate::dropped);
    EXPECT_EQ(reply_dispatch(status_reply(4), 63).id, sync);
    EXPECT_TRUE(reply_command_may_go());
}

// A command reply cut short by its frame length tells nothing of the command: it is dropped,
// never taken as acknowledged or refused.
TEST_F(ReplyDispatcher, ACommandReplyCutShortSettlesItsCommandAsDropped)
{
    for (const device_frame& reply : {device_frame::make(dp::req_command, 2), refusal(dp::req_command, 12)}) {
        dev_exchange_reset_for_tests();
        queue_reset_for_tests();
        queue_set_single(command(dp::cmd_teach));
        const command_watch teach = queue_watch_newest();
        queue_mark_sent();
        EXPECT_EQ(reply_dispatch(reply, dp::data_offset + 1).cls, request_class::queued_command);
        EXPECT_EQ(teach.fate(), command_fate::dropped);
    }
}

// A status reply of data count 0 holds its word in bytes 4 to 7 (a loader's, which names its
// hardware kind): one cut before the word's end is malformed, never an empty status.
TEST_F(ReplyDispatcher, AStatusReplyOfCountZeroCutBeforeItsWordIsMalformed)
{
    device_frame loader = device_frame::make(dp::req_status, 0);
    loader.set_u32(dp::data_offset, dp::loader_status_word_redesign);
    for (const uint16_t length : {uint16_t(dp::data_offset + 3), uint16_t(dp::data_offset + 4), uint16_t(63)}) {
        SCOPED_TRACE(length);
        dev_exchange_reset_for_tests();
        link_test::expect_request(request_class::link_status, make_status_request());
        EXPECT_EQ(reply_dispatch(loader, length).cls, request_class::link_status);
        taken_reply t;
        ASSERT_TRUE(reply_take_next(request_class::link_status, t));
        EXPECT_EQ(t.outcome.failed(), length < dp::data_offset + 4);
    }
}

// A run of writes notes what answered nothing: a copy of a reply of a kind it sent, or a
// refusal; a late status reply, or a reply of a kind the run did not send, is not its concern.
// A command of the queue sent during the run counts as the run's own command; what the run only
// read notes nothing.
TEST_F(ReplyDispatcher, ARunOfWritesNotesTheRepliesThatAnsweredNothing)
{
    const device_frame ack222 = device_frame::make(dp::req_write_record222, 0);
    struct sent {
        request_class cls;
        device_frame request, reply;
    };
    const sent write{request_class::exchange_write, typed_write222(), ack222};
    const sent queued{request_class::queued_command, command(dp::cmd_start), ack};
    const sent read{request_class::exchange_read, parameter_read(5), parameter_reply(5)};
    struct row {
        const char* name;
        const sent& run;  // what the run sent, answered
        std::vector<device_frame> strays;
        bool doubled, refused;
    };
    const row rows[] = {
        {"nothing", write, {}, false, false},
        {"a copy of a write's acknowledge", write, {ack222}, true, false},
        {"a refusal", write, {refusal(dp::req_write_record222, 12)}, false, true},
        {"a refusal of a kind the run did not write", write, {refusal(dp::req_command, 12)}, false, false},
        {"a refusal of a read of the kind it wrote", write, {refusal(dp::req_read_record222, 12)}, false, false},
        {"a status reply", write, {status_reply(1)}, false, false},
        {"a reply of a kind the run did not send", write, {parameter_reply(5)}, false, false},
        {"a copy of the acknowledge of a queued command", queued, {ack}, true, false},
        {"a command refused after a queued command", queued, {refusal(dp::req_command, 12)}, false, true},
        {"an acknowledge of a write of the kind the run only read", read,
         {device_frame::make(dp::req_write_parameter, 0)}, false, false},
        {"a refusal of a write of the kind the run only read", read, {refusal(dp::req_write_parameter, 12)}, false,
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dev_exchange_reset_for_tests();
        reply_operation_begin();
        reply_operation_begin();
        const request_id w = link_test::expect_request(r.run.cls, r.run.request);
        EXPECT_EQ(reply_dispatch(r.run.reply, 63).id, w);
        EXPECT_EQ(reply_operation_wrote(), r.run.cls != request_class::exchange_read);
        for (const device_frame& f : r.strays)
            EXPECT_EQ(reply_dispatch(f, 63).event, pump_event::stray);
        (void)reply_operation_end();
        EXPECT_EQ(reply_operation_depth(), 1);
        const operation_outcome outer = reply_operation_end();
        EXPECT_EQ(outer.doubled, r.doubled);
        EXPECT_EQ(outer.refused, r.refused);
        EXPECT_EQ(reply_operation_depth(), 0);
    }
}

// However many requests are given up and never answered, what the dispatcher keeps stays small.
TEST_F(ReplyDispatcher, RequestsGivenUpAndNeverAnsweredAreNotKeptForEver)
{
    for (int i = 0; i < 1000; ++i)
        reply_give_up(link_test::expect_exchange(parameter_read(uint16_t(i))));
    const request_id id = link_test::expect_exchange(parameter_read(7));
    // The oldest given-up requests made room: a reply to the first is a stray now.
    EXPECT_EQ(reply_dispatch(parameter_reply(0), 63).event, pump_event::stray);
    EXPECT_EQ(reply_dispatch(parameter_reply(7), 63).id, id);
}

}  // namespace
