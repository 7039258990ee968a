// The reply dispatcher on frames given by hand: which request each reply answers, byte for
// byte, and what becomes of a reply that answers none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/device/command_mailbox.h"
#include "core/device/device_exchange.h"
#include "core/device/reply_dispatcher.h"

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
             const request_id first = reply_expect(request_owner::exchange, record_read(3, 0));
             EXPECT_EQ(reply_dispatch(record_reply(3, 0, 0xA0), 63).id, first);
             taken_reply t;
             ASSERT_TRUE(reply_take(first, t));
             const request_id second = reply_expect(request_owner::exchange, record_read(3, 1));
             EXPECT_EQ(reply_dispatch(record_reply(3, 0, 0xA0), 63).event, pump_event::stray);
             EXPECT_FALSE(reply_take(second, t));
             EXPECT_EQ(reply_dispatch(record_reply(3, 1, 0xA1), 63).id, second);
             ASSERT_TRUE(reply_take(second, t));
             EXPECT_EQ(t.frame.bytes, record_reply(3, 1, 0xA1).bytes);
         }},
        {"a late reply of a read given up goes to it, not to the next read of another record",
         [] {
             const request_id late = reply_expect(request_owner::exchange, record_read(1, 0));
             reply_give_up(late);
             EXPECT_FALSE(reply_in_step());
             const request_id next = reply_expect(request_owner::exchange, record_read(0, 0));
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
             const request_id id = reply_expect(request_owner::exchange, parameter_read(66));
             EXPECT_EQ(reply_dispatch(parameter_reply(28), 63).event, pump_event::stray);
             EXPECT_EQ(reply_dispatch(parameter_reply(66), 63).id, id);
         }},
        {"a reply of another kind is a stray",
         [] {
             const request_id id = reply_expect(request_owner::exchange, parameter_read(66));
             EXPECT_EQ(reply_dispatch(status_reply(1), 63).event, pump_event::stray);
             EXPECT_TRUE(reply_waiting(request_owner::exchange));
             EXPECT_EQ(reply_dispatch(parameter_reply(66), 63).id, id);
         }},
        {"an acknowledge goes to the oldest command known: a given-up start's, not the teach's",
         [] {
             queue_set_single(command(dp::cmd_start));
             const command_watch start = queue_watch_newest();
             queue_mark_sent();
             const request_id start_id = reply_expect(request_owner::command, *queue_on_wire());
             reply_give_up(start_id);
             EXPECT_EQ(start.fate(), command_fate::dropped);
             queue_set_single(command(dp::cmd_teach));
             const command_watch teach = queue_watch_newest();
             queue_mark_sent();
             const request_id teach_id = reply_expect(request_owner::command, *queue_on_wire());
             EXPECT_EQ(reply_dispatch(ack, 63).id, start_id);
             EXPECT_EQ(teach.fate(), command_fate::pending);
             EXPECT_EQ(reply_dispatch(refusal(dp::req_command, 12), 63).id, teach_id);
             EXPECT_EQ(teach.fate(), command_fate::refused);
             EXPECT_EQ(start.fate(), command_fate::dropped);
         }},
        {"a status reply shows the requests given up before it will never be answered",
         [] {
             reply_give_up(reply_expect(request_owner::exchange, record_read(1, 0)));
             reply_give_up(reply_expect(request_owner::exchange, parameter_read(5)));
             EXPECT_FALSE(reply_in_step());
             const request_id sync = reply_expect(request_owner::exchange, make_status_request());
             EXPECT_EQ(reply_dispatch(status_reply(7), 63).id, sync);
             EXPECT_TRUE(reply_in_step());
             // Their replies, should they still come, are strays now.
             EXPECT_EQ(reply_dispatch(parameter_reply(5), 63).event, pump_event::stray);
         }},
        {"a status request given up is forgotten; the next status request takes the next status",
         [] {
             reply_give_up(reply_expect(request_owner::status, make_status_request()));
             EXPECT_TRUE(reply_in_step());
             EXPECT_FALSE(reply_waiting(request_owner::status));
             const request_id next = reply_expect(request_owner::status, make_status_request());
             EXPECT_EQ(reply_dispatch(status_reply(2), 63).id, next);
             taken_reply t;
             ASSERT_TRUE(reply_take_next(request_owner::status, t));
             EXPECT_EQ(reply_last_status_asked(), next);
         }},
        {"a frame that ends before its data count is refused to its request",
         [] {
             const request_id id = reply_expect(request_owner::exchange, record_read(3, 0));
             EXPECT_EQ(reply_dispatch(record_reply(3, 0, 0xA0), 30).id, id);
             taken_reply t;
             ASSERT_TRUE(reply_take(id, t));
             EXPECT_EQ(t.outcome.type, err_type_host);
             EXPECT_EQ(t.outcome.code, host_error_wrong_reply);
         }},
        {"a frame that carries its data count whole is taken",
         [] {
             const request_id id = reply_expect(request_owner::exchange, parameter_read(66));
             EXPECT_EQ(reply_dispatch(parameter_reply(66), dp::data_offset + 6).id, id);
             taken_reply t;
             ASSERT_TRUE(reply_take(id, t));
             EXPECT_EQ(t.outcome.code, 0);
         }},
        {"a refusal that answers nothing is kept for the link step to show",
         [] {
             EXPECT_EQ(reply_dispatch(refusal(dp::req_command, 9), 63).event, pump_event::stray);
             taken_reply t;
             ASSERT_TRUE(reply_take_next(request_owner::command, t));
             EXPECT_EQ(t.id, 0u);
             EXPECT_EQ(t.frame[dp::error_code_offset], 9);
         }},
        {"a frame without the start byte answers nothing",
         [] {
             reply_expect(request_owner::exchange, parameter_read(66));
             device_frame f = parameter_reply(66);
             f[dp::start_offset] = 0;
             EXPECT_EQ(reply_dispatch(f, 63).event, pump_event::stray);
             EXPECT_TRUE(reply_waiting(request_owner::exchange));
         }},
        {"the controller's status goes to the link step's request, an exchange's status to the exchange, in order",
         [] {
             const request_id timer = reply_expect(request_owner::status, make_status_request());
             const request_id mine = reply_expect(request_owner::exchange, make_status_request());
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

// However many requests are given up and never answered, what the dispatcher keeps stays small.
TEST_F(ReplyDispatcher, RequestsGivenUpAndNeverAnsweredAreNotKeptForEver)
{
    for (int i = 0; i < 1000; ++i)
        reply_give_up(reply_expect(request_owner::exchange, parameter_read(uint16_t(i))));
    const request_id id = reply_expect(request_owner::exchange, parameter_read(7));
    // The oldest given-up requests made room: a reply to the first is a stray now.
    EXPECT_EQ(reply_dispatch(parameter_reply(0), 63).event, pump_event::stray);
    EXPECT_EQ(reply_dispatch(parameter_reply(7), 63).id, id);
}

}  // namespace
