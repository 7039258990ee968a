// A reply sent twice at every request of each road that reads, writes or commands, against the
// simulated controller in the test process: the configuration read from a controller that lacks
// a parameter, Save with and without changed process-monitor tools, the scanner set, the error
// buffer read and cleared, the self test, manual commands and a cluster's Start.
//
// A road runs once clean; its requests are counted from the wire log. Then, for each request
// the table aims at, on a fresh controller and a fresh program: the controller answers that
// request twice, the copy at once or after the next request went out, and with the reply to the
// next request kept or lost. The road must then end as the clean run did (what the controller
// holds, what the program read, the same boxes) or in a clear error (an error record, a failure
// box, a command the window learns was refused or dropped). Never "done" with anything else.
//
// Roads of up to 64 requests are aimed at every request. The longer ones (the configuration read:
// 512 function reads, 256 tool types, 500 tools and the parameter run; Save: the device
// information read again for every scanner set it counts) are aimed at the first two, the last
// two and every 64th of the requests that have the same type between the same neighbours, and
// at every request near a refusal: so every request type, every change of type and both ends of
// every run of one type are met.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/core/copy_modes.h"
#include "tests/core/road_clock.h"
#include "core/device/command_mailbox.h"
#include "core/device/device_calls.h"
#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/device/device_info.h"
#include "core/device/link_timer.h"
#include "core/device/reply_dispatcher.h"
#include "core/files/parameter_files.h"
#include "core/files/scanner_params.h"
#include "core/image/config_image.h"
#include "core/image/core_state.h"
#include "core/image/tool_records.h"
#include "core/link/hid_link.h"
#include "core/link/hid_receive_thread.h"
#include "core/text/user_seam.h"
#include "core/transfer/config_transfer.h"
#include "core/device/testing/link_seams.h"
#include "manual/c_dlgw_manualx.h"
#include "manual/manual_error_buffer.h"
#include "manual/manual_state.h"
#include "page_common/manual_commands.h"
#include "platform/clock.h"
#include "platform/hid_fake.h"
#include "sim/faults.h"
#include "sim/inprocess_device.h"
#include "sim/profiles.h"
#include "tests/core/transfer_fixture_image.h"
#include "widgets/testing/test_app.h"

namespace dp = device_protocol;

namespace {

struct shown_box {
    ui::box_kind kind;
    QString title, text;
    bool operator==(const shown_box& o) const { return kind == o.kind && title == o.title && text == o.text; }
};

// The boxes a road shows, every one answered with its first button.
class road_ui final : public ui::services {
public:
    road_ui() { ui::install(this); }
    ~road_ui() override { ui::install(nullptr); }
    int message(ui::box_kind kind, const QString& title, const QString& text, int buttons, int) override
    {
        boxes.push_back({kind, title, text});
        for (int b : {ui::ok, ui::yes, ui::ignore})
            if (buttons & b)
                return b;
        return ui::ok;
    }
    void progress_begin(const QString&) override { value_ = 1; }
    void progress_set(int percent) override { value_ = percent; }
    int progress_value() const override { return value_; }
    void progress_end() override {}
    void process_events() override {}
    QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
    int run_modal(QWidget*) override { return 0; }

    // A box that says something failed.
    bool failure_shown() const
    {
        for (const shown_box& b : boxes)
            if (b.kind == ui::box_kind::critical || b.kind == ui::box_kind::warning)
                return true;
        return false;
    }

    std::vector<shown_box> boxes;

private:
    int value_ = 0;
};

// How a road ended: whether it said it did what it was asked, whether it said that it failed,
// and, by name, what the controller holds and what the program read.
struct road_end {
    bool done = false;
    bool told = false;
    std::vector<std::pair<std::string, std::string>> state;
    // Names in `state` that may read "not known" (the program shows that it could not read
    // them) where the clean run read them.
    std::set<std::string> may_be_unknown;
    std::string why;  // the error it gave, for the trace
};

std::string bytes_of(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

std::string record_text(const error_record& e) { return std::to_string(e.type) + "/" + std::to_string(e.code); }

const std::string not_known = "<not known>";

// Where two states of a road differ first.
std::string difference(const road_end& got, const road_end& clean)
{
    for (size_t k = 0; k < clean.state.size() && k < got.state.size(); ++k) {
        const std::string& a = got.state[k].second;
        const std::string& b = clean.state[k].second;
        if (a == b || (a == not_known && got.may_be_unknown.count(got.state[k].first)))
            continue;
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        return got.state[k].first + " differs at byte " + std::to_string(at) + " (" + std::to_string(a.size()) +
               " bytes, clean " + std::to_string(b.size()) + ")";
    }
    return got.state.size() == clean.state.size() ? std::string() : "a part of the state is missing";
}

std::string boxes_text(const std::vector<shown_box>& boxes)
{
    std::string out;
    for (const shown_box& b : boxes)
        out += " [" + b.title.toStdString() + ": " + b.text.toStdString() + "]";
    return out;
}


class copy_roads;

// One road: the controller and the program before it (on a fresh controller, after the
// profile), and the road itself.
struct road {
    std::string name;
    std::string profile;
    // Once, on a fresh controller, before the clean run (may be empty).
    std::function<void(copy_roads&)> prepare;
    std::function<void(copy_roads&)> before;
    std::function<road_end(copy_roads&)> run;
    // Requests a road may have and still be aimed at every one of them; a longer one is aimed
    // as aimed_at() says.
    size_t every_up_to = 64;
    size_t stride = 64;
};

// The requests a longer road is aimed at. A request is known by its type and the types of the
// requests before and after it; of the requests known alike, the first two, the last two and
// every stride-th are aimed at, and every request within two of a refusal. So every type, every
// change of type and both ends of every run of one type are met.
std::vector<size_t> aimed_at(const std::vector<uint8_t>& types, const std::vector<bool>& refused, size_t stride)
{
    const auto key = [&types](size_t i) {
        const int before = i > 0 ? types[i - 1] : -1;
        const int after = i + 1 < types.size() ? types[i + 1] : -1;
        return std::tuple<int, int, int>(before, types[i], after);
    };
    std::map<std::tuple<int, int, int>, std::vector<size_t>> alike;
    for (size_t i = 0; i < types.size(); ++i)
        alike[key(i)].push_back(i);
    std::set<size_t> at;
    for (const auto& k : alike) {
        const std::vector<size_t>& v = k.second;
        for (size_t j = 0; j < v.size(); ++j)
            if (j < 2 || j + 2 >= v.size() || j % stride == 0)
                at.insert(v[j]);
    }
    for (size_t i = 0; i < refused.size(); ++i)
        if (refused[i])
            for (size_t j = i >= 2 ? i - 2 : 0; j <= i + 2 && j < types.size(); ++j)
                at.insert(j);
    return {at.begin(), at.end()};
}

class copy_roads : public ::testing::Test {
public:
    sim::world& world() { return dev_->state(); }
    road_ui& shown() { return ui_; }

protected:
    void SetUp() override
    {
        ui_testing::test_app();
        platform::set_clock(&clock_);
    }
    void TearDown() override
    {
        thread_.stop_and_wait();
        core_reset_for_tests();
        dev_.reset();
        platform::hid_install_backend(nullptr);
        fake_.reset();
        manual_reset_for_tests();
        platform::set_clock(nullptr);
    }

    // A fresh controller of the profile and a program that knows nothing yet, the link open.
    void restart(const std::string& profile)
    {
        thread_.stop_and_wait();
        core_reset_for_tests();
        manual_reset_for_tests();
        dev_.reset();
        auto fake = std::make_unique<platform::hid_fake_backend>();
        platform::hid_install_backend(fake.get());
        fake_ = std::move(fake);
        dev_ = std::make_unique<sim::inprocess_device>(*fake_, profile);
        error_record e;
        ASSERT_TRUE(hid_open(e)) << record_text(e);
        thread_.start();
        g_host_context().data_source = [] { return source_controller; };
        ui_.boxes.clear();
    }

    struct run_log {
        road_end end;
        std::vector<uint8_t> types;  // the request types, in order
        std::vector<bool> refused;  // the controller refused the request
        std::vector<std::string> notes;
        std::vector<shown_box> boxes;
    };

    // Runs the road once on a fresh controller; with `aim` >= 0 the controller answers request
    // `aim` twice as `mode` says.
    run_log run(const road& r, long aim, copy_mode mode)
    {
        run_log out;
        restart(r.profile);
        if (HasFatalFailure())
            return out;
        r.before(*this);
        const uint64_t seq = dev_->log().next_seq();
        if (aim >= 0) {
            // The fault plan counts the requests each fault skips; the lost reply goes first so
            // that it counts the copied request too.
            if (next_lost(mode))
                arm("drop skip=" + std::to_string(aim + 1));
            arm("duplicate skip=" + std::to_string(aim) + (late(mode) ? " late=1" : ""));
        }
        if (aim >= 0 && next_lost(mode))
            clock_.expect_loss([this] {
                return dev_->faults().armed() == 0 && fake_->wait_reports_handed_on(0) && !hid_wait(0) &&
                       (reply_exchange_waiting() || reply_waiting(request_class::link_status) ||
                        reply_waiting(request_class::queued_command));
            }, std::chrono::milliseconds(20));
        out.end = r.run(*this);
        clock_.expect_loss(nullptr, {});
        out.boxes = ui_.boxes;
        const std::vector<sim::wire_entry> wire = dev_->log().since(seq);
        for (size_t k = 0; k < wire.size(); ++k) {
            if (wire[k].direction != sim::wire_direction::in)
                continue;
            out.types.push_back(wire[k].frame(dp::type_offset));
            out.notes.push_back(wire[k].note);
            bool refusal = false;
            for (size_t j = k + 1; j < wire.size() && wire[j].direction == sim::wire_direction::out; ++j)
                refusal = refusal || (wire[j].frame(dp::type_offset) & dp::type_error);
            out.refused.push_back(refusal);
        }
        EXPECT_EQ(world().violations, 0u) << "the controller refused a malformed request";
        return out;
    }

    void arm(const std::string& text)
    {
        sim::fault f;
        std::string why;
        ASSERT_TRUE(sim::parse_fault(text, f, why)) << why;
        dev_->faults().arm(f);
    }

    // Runs the road clean, then once for every mode at every request it aims at.
    void check(const road& r)
    {
        const auto started = std::chrono::steady_clock::now();
        if (r.prepare) {
            restart(r.profile);
            ASSERT_FALSE(HasFatalFailure());
            r.prepare(*this);
            ASSERT_FALSE(HasFatalFailure());
        }
        const run_log clean = run(r, -1, copy_mode::at_once);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(clean.end.done) << r.name << ": the clean run failed: " << clean.end.why;
        const size_t n = clean.types.size();
        ASSERT_GT(n, 0u);
        std::vector<size_t> aims(n);
        std::iota(aims.begin(), aims.end(), size_t(0));
        if (n > r.every_up_to)
            aims = aimed_at(clean.types, clean.refused, r.stride);
        int done = 0, failed = 0;
        for (size_t i : aims)
            for (copy_mode m : every_mode) {
                SCOPED_TRACE(r.name + ": request " + std::to_string(i) + " of " + std::to_string(n) + " (type 0x" +
                             QString::number(clean.types[i], 16).toStdString() + "), " + mode_name(m));
                const run_log got = run(r, long(i), m);
                ASSERT_FALSE(HasFatalFailure());
                // Up to the copied request the road asked what the clean run asked.
                ASSERT_GT(got.types.size(), i);
                EXPECT_TRUE(std::equal(got.types.begin(), got.types.begin() + long(i) + 1, clean.types.begin()));
                EXPECT_EQ(got.notes[i], "fault duplicate") << "the copy missed its request";
                if (next_lost(m) && got.types.size() > i + 1) {
                    EXPECT_EQ(got.notes[i + 1], "fault drop") << "the loss missed the next request";
                }
                if (got.end.done) {
                    ++done;
                    EXPECT_EQ(difference(got.end, clean.end), "") << "done, but not what a clean run does";
                    EXPECT_TRUE(got.boxes == clean.boxes)
                        << "done, with other boxes than a clean run:" << boxes_text(got.boxes);
                } else {
                    ++failed;
                    EXPECT_TRUE(got.end.told) << "neither done nor a clear error: " << got.end.why;
                }
            }
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::string types;
        for (size_t i = 0; i < n && i < 40; ++i)
            types += " " + QString::number(clean.types[i], 16).toStdString();
        std::printf(
            "%s: %zu requests (%s%s), %zu aimed at, %d rows done as clean, %d failed with a clear error "
            "(%lld ms)\n",
            r.name.c_str(), n, types.c_str() + 1, n > 40 ? " ..." : "", aims.size(), done, failed,
            static_cast<long long>(ms));
    }

public:
    // Link steps until `until` holds; false when it never did within the bound of steps.
    bool step_until(const std::function<bool()>& until, std::vector<link_step_result>& steps)
    {
        for (int k = 0; k < 20000; ++k) {
            if (until())
                return true;
            steps.push_back(link_step(session_, [this](const device_frame& f) {
                paged_ = f;
                ++paged_count_;
            }));
        }
        return until();
    }

public:
    std::unique_ptr<platform::hid_fake_backend> fake_;
    std::unique_ptr<sim::inprocess_device> dev_;
    hid_receive_thread thread_;
    road_clock clock_;
    road_ui ui_;
    link_session session_;
    device_frame paged_;  // the status reply the pages had last
    int paged_count_ = 0;
};

// An entry of the controller's error buffer, no power-on marker.
error_buffer_entry buffer_entry(uint8_t seed)
{
    error_buffer_entry e{};
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = uint8_t(seed + 3 * i);
    std::fill(e.begin() + 8, e.begin() + 12, uint8_t(0));
    return e;
}

// A Save road: the controller holds `base` (written to it whole once), the page holds `base`
// with `edit` applied, the reference is the controller's state, and Save writes the changes.
road save_road(const std::string& name, const std::string& profile, std::function<config_image()> base,
               std::function<void(config_image&)> edit)
{
    struct written {
        sim::world world;
        config_image image;
        device_state device;
        program_variant variant;
        device_info_state info;
    };
    auto held = std::make_shared<written>();
    road r;
    r.name = name;
    r.profile = profile;
    r.prepare = [held, base](copy_roads& t) {
        g_config_image() = base();
        reset_config_image(g_reference_image());
        error_record e;
        ASSERT_TRUE(send_configuration_to_device(true, false, nullptr, {}, e)) << record_text(e);
        held->world = t.world();
        held->image = g_config_image();
        held->device = g_device();
        held->variant = g_program_variant();
        held->info = g_device_info();
    };
    r.before = [held, edit](copy_roads& t) {
        t.world() = held->world;
        g_device() = held->device;
        g_program_variant() = held->variant;
        g_device_info() = held->info;
        g_reference_image() = held->image;
        g_config_image() = held->image;
        edit(g_config_image());
        g_transfer().reference_is_device_state = true;
        t.shown().boxes.clear();
    };
    r.run = [](copy_roads& t) {
        road_end end;
        error_record e;
        end.done = send_configuration_to_device(false, false, nullptr, {}, e);
        end.told = e.failed() || t.shown().failure_shown();
        end.why = record_text(e);
        const sim::world& w = t.world();
        std::string functions, tool_types, tools;
        for (size_t n = 0; n < sim::world::function_count; ++n)
            functions += char(w.function_used[n]) + bytes_of(w.functions[n].data(), w.functions[n].size());
        for (size_t n = 0; n < w.tool_types.size(); ++n)
            tool_types += char(w.tool_type_used[n]) + bytes_of(w.tool_types[n].data(), w.tool_types[n].size());
        for (size_t n = 0; n < w.tools.size(); ++n)
            tools += char(w.tool_used[n]) + bytes_of(w.tools[n].data(), w.tools[n].size());
        std::string parameters;
        for (const auto& p : w.parameters)
            parameters += std::to_string(p.first) + "=" + std::to_string(p.second) + ";";
        end.state = {
            {"functions", functions}, {"tool types", tool_types}, {"tools", tools}, {"parameters", parameters}};
        return end;
    };
    return r;
}

// The program for the manual commands and the cluster: a cluster of four (0 to 3) and single
// functions 10, 20 and 63.
void command_program(copy_roads& t)
{
    g_config_image() = premium_pm_image();
    t.session_ = link_session{};
    t.paged_count_ = 0;
    // A lost reply takes the link down after this long without it.
    g_link_settings().reply_timeout_ms = 1000;
    t.paged_ = device_frame{};
}

// A command road: `script` queues commands one after the other as a user presses them, each
// once the one before settled and the pages had two status replies since; the road ends when
// the pages had two more and they show the controller's cycle ended. The link steps go on
// between the presses as the link timer's ticks do, so that what a step has to show (a
// refusal, a lost link) is shown.
road command_road(const std::string& name, std::vector<std::function<void()>> script)
{
    road r;
    r.name = name;
    r.profile = "premium";
    r.before = command_program;
    r.run = [script](copy_roads& t) {
        road_end end;
        std::vector<link_step_result> steps;
        std::vector<command_watch> watches;
        const auto two_more = [&t] {
            const int from = t.paged_count_;
            return [&t, from] { return t.paged_count_ >= from + 2; };
        };
        bool bounded = t.step_until([&t] { return t.paged_count_ > 0; }, steps);
        for (const auto& press : script) {
            if (!bounded)
                break;
            press();
            const command_watch w = queue_watch_newest();
            watches.push_back(w);
            bounded = t.step_until([&] { return w.fate() != command_fate::pending; }, steps) &&
                      t.step_until(two_more(), steps);
        }
        bounded = bounded && t.step_until(two_more(), steps) &&
                  t.step_until([&t] { return !(t.paged_[dp::data_offset] & 0x02); }, steps);
        EXPECT_TRUE(bounded) << "the road never ended";
        end.done = bounded;
        end.why = "fates";
        for (const command_watch& w : watches) {
            end.done = end.done && w.fate() == command_fate::acknowledged;
            end.why += " " + std::to_string(int(w.fate()));
        }
        end.why += "; events";
        for (const link_step_result& s : steps) {
            if (s.event != link_event::nothing)
                end.why += " " + std::to_string(int(s.event));
            if (s.event == link_event::device_error || s.event == link_event::lost || s.commands_dropped ||
                s.went_down) {
                end.told = true;
                end.done = false;
            }
        }
        // A command the window counts as acknowledged reached the controller.
        const sim::world& w = t.world();
        std::string frames;
        for (const device_frame& f : w.commands)
            frames += bytes_of(f.data() + 1, dp::frame_size - 1);
        end.state = {{"commands the controller took", frames},
                     {"the cycle state the pages got", bytes_of(t.paged_.data() + dp::data_offset, 1)},
                     {"the measured value the pages got", bytes_of(t.paged_.data() + dp::data_offset + 34, 4)}};
        return end;
    };
    return r;
}

TEST_F(copy_roads, configuration_read_from_a_controller_that_lacks_a_parameter)
{
    road r;
    r.name = "configuration read";
    r.profile = "premium-pm";
    r.before = [](copy_roads& t) {
        // The parameter read before parameter 1 is missing; parameter 1 holds a value of its own.
        const auto& steps = parameter_steps();
        const auto one =
            std::find_if(steps.begin() + 1, steps.end(), [](const parameter_step& s) { return s.param == 1; });
        ASSERT_NE(one, steps.end());
        ASSERT_EQ(t.world().parameters.erase((one - 1)->param), 1u);
        t.world().parameters[1] = 1;
    };
    r.run = [](copy_roads& t) {
        road_end end;
        error_record e;
        end.done = read_configuration_from_device(e);
        end.told = e.failed() || t.shown().failure_shown();
        end.why = record_text(e);
        const device_state& d = g_device();
        const program_variant& v = g_program_variant();
        end.state = {
            {"the program read", bytes_of(g_config_image().data(), config_image::size())},
            {"the controller as the program knows it",
             std::to_string(v.family_flag) + " " + std::to_string(v.pm_capable) + " " + std::to_string(v.family_code) +
                 " " + std::to_string(d.revision_word) + " " + std::to_string(d.change_flags)},
            // A text that could not be read is shown as dashes: the program does not know it.
            {"the device text", d.info_text == "\"----------\"" ? not_known : d.info_text}};
        end.may_be_unknown = {"the device text"};
        return end;
    };
    check(r);
}

TEST_F(copy_roads, save_of_changed_functions_and_settings)
{
    check(save_road(
        "Save without PM Tools", "premium",
        [] {
            config_image w = premium_pm_image();
            w.header().set_field(hdr::variant_bits, 0);
            return w;
        },
        [](config_image& w) {
            w.function(10).set_name("Changed ten");
            w.function(20).set_in_use(false);
            w.function(30).set_in_use(true);
            w.function(30).set_name("Thirty");
            w.header().set_field(hdr::outputs_time, w.header().field(hdr::outputs_time) + 5);
        }));
}

TEST_F(copy_roads, save_of_changed_process_monitor_tools)
{
    check(save_road(
        "Save with PM Tools", "premium-pm",
        [] {
            config_image w = premium_pm_image();
            for (uint32_t n : {3u, 7u}) {
                w.tool(n).set_in_use(1);
                w.tool(n).set_u16(slot::record + tr::number, uint16_t(n));
            }
            return w;
        },
        [](config_image& w) {
            // Tool 3 deleted, tool 7 and tool type 200 edited, tool type 129 deleted.
            w.tool(3).set_in_use(0);
            for (size_t i = 40; i < 200; i += 7)
                w.tool(7).data()[slot::record + i] ^= 0x5A;
            w.tool_type(200).data()[slot::record + 100] ^= 0x5A;
            w.tool_type(129).set_in_use(0);
            w.header().set_field(hdr::outputs_time, w.header().field(hdr::outputs_time) + 5);
        }));
}

TEST_F(copy_roads, scanner_set_written_to_the_controller)
{
    road r;
    r.name = "scanner set";
    r.profile = "premium";
    r.before = [](copy_roads&) {
        scanner_param_state& s = g_scanner_params();
        s.source = source_controller;
        s.user_set = 1;
        for (int i = 0; i < scanner_record::size; ++i)
            s.user.bytes[size_t(i)] = uint8_t(i * 5 + 1);
    };
    r.run = [](copy_roads& t) {
        road_end end;
        error_record e;
        end.done = send_scanner_parameters(false, e);
        end.told = e.failed() || t.shown().failure_shown();
        end.why = record_text(e);
        const std::vector<uint8_t>& set = t.world().scanner_sets[0x81];
        end.state = {{"user set 1", bytes_of(set.data(), set.size())}};
        return end;
    };
    check(r);
}

TEST_F(copy_roads, error_buffer_read_and_cleared)
{
    std::unique_ptr<c_dlgw_manualx> page;
    road r;
    r.name = "error buffer";
    r.profile = "premium";
    r.before = [&page](copy_roads& t) {
        t.world().error_buffer = {buffer_entry(1), buffer_entry(40), buffer_entry(90)};
        g_error_buffer().sleep = [](int) {};
        if (!page)
            page = std::make_unique<c_dlgw_manualx>();
    };
    r.run = [&page](copy_roads& t) {
        road_end end;
        error_record e;
        const bool read = page->load_error_buffer(e, true);
        const error_buffer_state& b = g_error_buffer();
        const std::string entries = bytes_of(b.entries.data(), size_t(b.count) * error_buffer_entry_size);
        // Clear, as the button offers it once entries are shown.
        if (b.count > 0)
            page->on_bn_Clear_ErrBuf_clicked();
        end.done = read && b.count == 0 && !t.shown().failure_shown();
        end.told = e.failed() || t.shown().failure_shown();
        end.why = record_text(e);
        end.state = {{"the entries read", entries},
                     {"entries the controller holds", std::to_string(t.world().error_buffer.size())}};
        return end;
    };
    check(r);
}

TEST_F(copy_roads, self_test)
{
    road r;
    r.name = "self test";
    r.profile = "premium";
    r.before = [](copy_roads&) {};
    r.run = [](copy_roads& t) {
        road_end end;
        error_record e;
        int32_t values[6] = {};
        end.done = dev_query_info_28(values, true, e);
        end.told = e.failed() || t.shown().failure_shown();
        end.why = record_text(e);
        end.state = {{"the six values", bytes_of(values, sizeof values)}};
        return end;
    };
    check(r);
}

TEST_F(copy_roads, manual_commands)
{
    check(command_road("manual commands", {
                                              [] { queue_start_function(10, dp::cmd_start); },
                                              [] { queue_request(step_frame(true, 40)); },
                                              [] { queue_request(stop_stepping_frame()); },
                                              [] { queue_stop(); },
                                          }));
}

TEST_F(copy_roads, cluster_start)
{
    check(command_road("cluster Start", {[] { queue_start_function(0, dp::cmd_start); }}));
}

}  // namespace
