// A reply sent twice at the requests of the roads that need flashcli and a restart: Program
// Clone with and without the loader and firmware download, and FW Update with the PROFINET image
// after the firmware. The main window runs each road against the tvxsim process and the real
// flashcli, every prompt answered as a user who goes on would.
//
// A road runs once clean; its requests are those the controller received from the road's first
// box on (the flow owns the link from there: the link timer neither sends nor polls), the
// transfer protocol of the downloads aside. For each request the table aims at, the controller
// answers it twice, the copy at once or after the next request went out, and with the reply to
// the next request kept or lost; the road must then end as the clean run did (what the
// controller holds, the same boxes) or in an error box, never "done" with anything else.
//
// A fault is aimed at a request by its type and how many of that type came before it in the
// clean run, so the polls of the waits for a restart cannot shift it. A run takes seconds (the
// device memory, flashcli, the restarts), so the rows are few: in every stretch between two
// downloads the first request of each type, and the first two and the last two of every run of
// one type (the 1536 pieces of the device memory, the 93 pieces of the PROFINET image). Program
// Clone with the downloads is aimed only where it differs from the road without them (see
// after_each_restart()). A status request is never aimed at (the in-process roads copy every
// one), and the next reply is lost only where the next request is not a status request either.
// A lost reply costs a second: the clock leaps past the time-out once an exchange waited that
// long.
#include "tests/core/copy_modes.h"
#include "tests/core/road_clock.h"
#include "update_fixture.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "app/clone_file.h"
#include "core/device/reply_dispatcher.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/device/testing/link_seams.h"
#include "platform/clock.h"
#include "widgets/c_dlg_message.h"

namespace {

namespace dp = device_protocol;
using namespace update_testing;
using txt::label;
using txt::message;

std::string read_bytes(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct shown_box {
    ui::box_kind kind;
    QString title, text;
    bool operator==(const shown_box& o) const { return kind == o.kind && title == o.title && text == o.text; }
};

// Answers every prompt as a user who goes on would (Ok, Yes, the file named), and records the
// boxes. `first_box` runs at the road's first box, once.
class answering_ui final : public ui::services {
public:
    answering_ui() : previous_(&ui::current()) { ui::install(this); }
    ~answering_ui() override { ui::install(previous_); }

    int message(ui::box_kind kind, const QString& title, const QString& text, int buttons, int) override
    {
        if (first_box) {
            auto once = std::move(first_box);
            first_box = nullptr;
            once();
        }
        boxes.push_back({kind, title, text});
        for (int b : {ui::yes, ui::ok})
            if (buttons & b)
                return b;
        return ui::ok;
    }
    void progress_begin(const QString&) override { value_ = 1; }
    void progress_set(int percent) override { value_ = percent; }
    int progress_value() const override { return value_; }
    void progress_end() override {}
    void process_events() override { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }
    QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return file; }
    QString save_file_name(QWidget*, const QString&, const QString&, const QString&) override { return file; }
    QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
    // A file dialog takes the file named; any other dialog is accepted as it comes.
    int run_modal(QWidget* dialog) override
    {
        if (auto* files = qobject_cast<QFileDialog*>(dialog))
            files->selectFile(file);
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->accept();
        return int(QDialog::Accepted);
    }
    bool failure_shown() const
    {
        for (const shown_box& b : boxes)
            if (b.kind == ui::box_kind::critical)
                return true;
        return false;
    }

    QString file;
    std::function<void()> first_box;
    std::vector<shown_box> boxes;

private:
    ui::services* previous_;
    int value_ = 0;
};

// How a road ended, and what the controller holds by name.
struct road_end {
    bool done = false;
    bool told = false;
    std::vector<std::pair<std::string, std::string>> state;
};

std::string difference(const road_end& got, const road_end& clean)
{
    for (size_t k = 0; k < clean.state.size() && k < got.state.size(); ++k)
        if (got.state[k].second != clean.state[k].second) {
            const std::string& a = got.state[k].second;
            const std::string& b = clean.state[k].second;
            size_t at = 0;
            while (at < a.size() && at < b.size() && a[at] == b[at])
                ++at;
            return got.state[k].first + " differs at byte " + std::to_string(at);
        }
    return std::string();
}


// A request of the road: its type, how many of that type came before it, and whether a
// download ran since the request before it (the controller restarted in between).
struct request {
    uint8_t type = 0;
    uint32_t before = 0;
    bool after_download = false;
    std::string note;
};

class copy_roads_tvxsim : public update_world {
protected:
    void SetUp() override
    {
        update_world::SetUp();
        platform::set_clock(&clock_);
    }
    void TearDown() override
    {
        update_world::TearDown();
        platform::set_clock(nullptr);
    }
    // The window connected to the controller; restarts and replugs are quick.
    void connect(const update_images::installed_set& files)
    {
        start(files);
        hid_settings().reopen_interval_ms = 20;
        quick_restarts();
    }
    void quick_restarts() { ask("mailbox 3 1 4500 50"); }

    // One road: the controller put back before each run, the window's flow, and what the
    // controller holds afterwards.
    struct road {
        std::string name;
        std::function<void()> before;
        std::function<void()> flow;
        // The road said it did what it was asked (no error box aside).
        std::function<bool(const std::vector<shown_box>&)> done;
        std::function<std::vector<std::pair<std::string, std::string>>()> state;
        // A request the road queues for the link timer to send after its flow (the reset that
        // starts the controller with the clone): the last of the road.
        int queued_last = -1;
        // The requests it is aimed at; empty: as aimed_at() says.
        std::function<std::vector<size_t>(const std::vector<request>&)> aims;
    };

    struct run_log {
        road_end end;
        std::vector<request> requests;
        std::vector<shown_box> boxes;
    };

    // The requests of the road from `seq` on, up to `end` (and the first of `queued_last` after
    // it): frames of the controller's protocol, the transfer protocol of the downloads aside.
    std::vector<request> requests_between(uint64_t seq, uint64_t end, int queued_last)
    {
        std::vector<request> out;
        std::map<uint8_t, uint32_t> seen;
        bool download = false;
        for (const sim::wire_entry& e : sim->control().wire_log(seq)) {
            if (e.direction != sim::wire_direction::in)
                continue;
            if (e.note.rfind("sdo", 0) == 0) {
                download = true;
                continue;
            }
            if (e.report.size() < dp::report_frame_offset || e.report[dp::report_length_offset] != dp::frame_size)
                continue;
            const uint8_t type = e.frame(dp::type_offset);
            if (e.seq >= end && type != queued_last)
                continue;
            out.push_back({type, seen[type]++, download, e.note});
            download = false;
            if (e.seq >= end)
                break;
        }
        return out;
    }

    run_log run(const road& r, long aim, copy_mode mode, const std::vector<request>& clean)
    {
        run_log out;
        ask("faults-clear");
        // A road that failed in a download may leave the controller in its loader.
        if (ask("personality").rfind("loader", 0) == 0) {
            ask("profile " + profile_);
            ask("param 75 5206252");
            quick_restarts();
            EXPECT_TRUE(sim->wait_settled(60000));
        }
        r.before();
        EXPECT_TRUE(answers()) << "the controller never answered before the road";
        answering_ui ui;
        uint64_t seq = 0;
        ui.first_box = [&] {
            // From here the flow owns the link.
            seq = sim->control().log_next_seq();
            if (aim < 0)
                return;
            const request& at = clean[size_t(aim)];
            if (next_lost(mode)) {
                const request& next = clean[size_t(aim) + 1];
                ask("fault drop type=" + std::to_string(next.type) + " skip=" + std::to_string(next.before));
            }
            ask("fault duplicate type=" + std::to_string(at.type) + " skip=" + std::to_string(at.before) +
                (late(mode) ? " late=1" : ""));
        };
        ui.file = file_;
        // tvxsim answers within milliseconds: an exchange that waited a second for its reply
        // waits for the lost one.
        if (aim >= 0 && next_lost(mode))
            clock_.expect_loss([] { return reply_exchange_waiting(); }, std::chrono::seconds(1));
        r.flow();
        clock_.expect_loss(nullptr, {});
        const uint64_t end = sim->control().log_next_seq();
        out.boxes = ui.boxes;
        out.end.done = r.done(ui.boxes) && !ui.failure_shown();
        out.end.told = ui.failure_shown();
        // The controller restarts after the road (a reset, or the last download): its state is
        // read once it runs and the window answers again.
        EXPECT_TRUE(sim->wait_settled(60000));
        EXPECT_TRUE(QTest::qWaitFor([] { return !g_objects().message_dialog->isVisible(); }, 60000));
        EXPECT_TRUE(answers(60000)) << "the controller never answered after the road";
        out.end.state = r.state();
        out.requests = requests_between(seq, end, r.queued_last);
        ask("faults-clear");
        return out;
    }

    // The requests a road is aimed at: in every stretch between two downloads the first request
    // of each type, and the first two and the last two of every run of one type; never a status
    // request.
    static std::vector<size_t> aimed_at(const std::vector<request>& q)
    {
        std::set<size_t> at;
        std::set<uint8_t> seen;
        for (size_t first = 0; first < q.size();) {
            if (q[first].after_download)
                seen.clear();
            size_t end = first + 1;
            while (end < q.size() && q[end].type == q[first].type && !q[end].after_download)
                ++end;
            if (q[first].type != dp::req_status) {
                if (seen.insert(q[first].type).second)
                    at.insert(first);
                if (end - first > 4)
                    for (size_t i : {first, first + 1, end - 2, end - 1})
                        at.insert(i);
            }
            first = end;
        }
        return {at.begin(), at.end()};
    }

    void check(const road& r)
    {
        const auto started = std::chrono::steady_clock::now();
        const run_log clean = run(r, -1, copy_mode::at_once, {});
        ASSERT_TRUE(clean.end.done) << r.name << ": the clean run failed";
        const std::vector<request>& q = clean.requests;
        ASSERT_FALSE(q.empty());
        const std::vector<size_t> aims = r.aims ? r.aims(q) : aimed_at(q);
        int done = 0, failed = 0;
        for (size_t i : aims)
            for (copy_mode m : every_mode) {
                if (next_lost(m) && (i + 1 >= q.size() || q[i + 1].type == dp::req_status))
                    continue;
                SCOPED_TRACE(r.name + ": request " + std::to_string(i) + " of " + std::to_string(q.size()) +
                             " (type 0x" + QString::number(q[i].type, 16).toStdString() + " number " +
                             std::to_string(q[i].before) + "), " + mode_name(m));
                const run_log got = run(r, long(i), m, q);
                ASSERT_FALSE(HasFatalFailure());
                bool met = false;
                for (const request& g : got.requests)
                    met = met || (g.type == q[i].type && g.before == q[i].before && g.note == "fault duplicate");
                EXPECT_TRUE(met) << "the copy missed its request";
                if (got.end.done) {
                    ++done;
                    EXPECT_EQ(difference(got.end, clean.end), "") << "done, but not what a clean run does";
                    EXPECT_TRUE(got.boxes == clean.boxes) << "done, with other boxes than a clean run";
                } else {
                    ++failed;
                    EXPECT_TRUE(got.end.told) << "neither done nor an error box";
                }
            }
        std::string aimed;
        for (size_t i : aims)
            aimed += " " + std::to_string(i) + ":" + QString::number(q[i].type, 16).toStdString();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::printf("%s: %zu requests, aimed at%s; %d rows done as clean, %d failed with an error box (%lld ms)\n",
                    r.name.c_str(), q.size(), aimed.c_str(), done, failed, static_cast<long long>(ms));
    }

    std::string saved(const std::string& command, const std::string& name)
    {
        const std::string file = (root / name).string();
        ask(command + " " + file);
        return read_bytes(file);
    }

    road_clock clock_;
    QString file_;
    std::string profile_ = "premium";
};

// Program Clone of a clone made from this controller, onto it again with the clone's versions
// or with others (the loader and the firmware then go first), its device memory blank and its
// flash configuration its own.
class program_clone : public copy_roads_tvxsim {
protected:
    static constexpr uint32_t flash_address = 0x80000;

    void SetUp() override
    {
        copy_roads_tvxsim::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        update_images::installed_set files;
        files.firmware = {1, 17, 6, 12};
        files.loader = {1, 5, 3, 0};
        ask("param 75 5206252");
        ask("version firmware 1 17 6 12");
        ask("version loader 1 5 3");
        // The clone's device memory and flash configuration.
        std::string area(0x10000, '\0'), flash(0x8000, '\0'), blank(0x10000, '\0');
        for (size_t i = 0; i < area.size(); ++i)
            area[i] = char((i * 31 + 7 + (i >> 8)) & 0xFF);
        for (size_t i = 0; i < flash.size(); ++i)
            flash[i] = char((i * 17 + 3) & 0xFF);
        own_flash_ = flash;
        for (size_t i = 0; i < 4; ++i)
            own_flash_[8 + i] = own_flash_[0x2008 + i] = char(0xB1 + i);
        area_file_ = (root / "area.bin").string();
        blank_file_ = (root / "blank.bin").string();
        own_flash_file_ = (root / "own-flash.bin").string();
        const std::string flash_file = (root / "flash.bin").string();
        ASSERT_TRUE(update_images::write_file(area_file_, area.data(), area.size()));
        ASSERT_TRUE(update_images::write_file(blank_file_, blank.data(), blank.size()));
        ASSERT_TRUE(update_images::write_file(flash_file, flash.data(), flash.size()));
        ASSERT_TRUE(update_images::write_file(own_flash_file_, own_flash_.data(), own_flash_.size()));
        ask("area-load 3 " + area_file_);
        ask("memory-load " + std::to_string(flash_address) + " " + flash_file);
        connect(files);
        ASSERT_FALSE(HasFatalFailure());
        // The loader image of the clone, as Create Clone takes it in.
        const std::vector<uint8_t> loader = update_images::loader_image({1, 5, 3});
        ASSERT_TRUE(update_images::write_file(path("tvx_firmload/F251_10503.bin"), loader.data(), loader.size()));
        clone_ = QString::fromStdString(path("tvx_clones/copy.clns"));
        {
            answering_ui ui;
            ui.file = clone_;
            window->on_ac_CreateClone_triggered();
            ASSERT_FALSE(ui.failure_shown()) << "Create Clone failed";
        }
        uint8_t header[clone_header_size];
        ASSERT_TRUE(check_clone_file(clone_, header));
        ASSERT_TRUE(sim->wait_settled(60000));
        file_ = clone_;
    }

    road clone_road(const std::string& name, bool other_versions)
    {
        road r;
        r.name = name;
        r.before = [this, other_versions] {
            ask(other_versions ? "version firmware 1 17 7 3" : "version firmware 1 17 6 12");
            ask(other_versions ? "version loader 1 5 4" : "version loader 1 5 3");
            ask("area-load 3 " + blank_file_);
            ask("memory-load " + std::to_string(flash_address) + " " + own_flash_file_);
        };
        r.flow = [this] { window->on_ac_ProgramClone_triggered(); };
        // The controller is reset to start with its new data: the message waits for it.
        r.done = [](const std::vector<shown_box>&) { return g_objects().message_dialog->isVisible(); };
        r.state = [this] {
            const std::string v = ask("versions");
            return std::vector<std::pair<std::string, std::string>>{
                {"device memory", saved("area-save 3", "saved-area.bin")},
                {"flash configuration",
                 saved("memory-save " + std::to_string(flash_address) + " 32768", "saved-flash.bin")},
                {"versions", v.substr(0, v.find(" logic"))}};
        };
        r.queued_last = dp::req_command;
        if (other_versions)
            r.aims = after_each_restart;
        return r;
    }

    // Where the road with the downloads differs from the road without them: the first request
    // after the loader's download and after the firmware's (the controller restarted under the
    // road), the first and the last piece of the device memory written after them, and the reset.
    // The reads before the downloads and after the flash configuration, and the pieces next to
    // the ends, are those of the road without the downloads, aimed at there.
    static std::vector<size_t> after_each_restart(const std::vector<request>& q)
    {
        std::vector<size_t> at;
        int downloads = 0;
        size_t memory_last = 0;
        for (size_t i = 0; i < q.size(); ++i) {
            downloads += q[i].after_download ? 1 : 0;
            if (q[i].after_download && downloads <= 2)
                at.push_back(i);
            if (q[i].type == dp::req_write_memory) {
                if (q[i].before == 0)
                    at.push_back(i);
                memory_last = i;
            }
            if (q[i].type == dp::req_command)
                at.push_back(i);
        }
        at.push_back(memory_last);
        std::sort(at.begin(), at.end());
        return at;
    }

    QString clone_;
    std::string area_file_, blank_file_, own_flash_file_, own_flash_;
};

TEST_F(program_clone, with_the_clones_versions)
{
    check(clone_road("Program Clone, the controller of the clone's versions", false));
}

TEST_F(program_clone, after_a_loader_and_firmware_download)
{
    check(clone_road("Program Clone after a loader and firmware download", true));
}

// FW Update of a PROFINET controller: the newer firmware of the user's choice, then the newer
// PROFINET image, 93 pieces of 54 bytes.
TEST_F(copy_roads_tvxsim, fw_update_with_profinet_after_the_firmware)
{
    profile_ = "premium-24";
    ask("profile " + profile_);
    update_images::installed_set files;
    files.firmware = {1, 17, 6, 0};
    files.loader = {1, 5, 0, 0};
    files.profinet = {2, 1, 1, 0};
    files.profinet_bytes = 5000;
    for (uint16_t i = 0; i < 7; ++i)
        files.logic.push_back({3, 20, uint16_t(48 + 16 * i)});
    connect(files);
    ASSERT_FALSE(HasFatalFailure());
    file_ = QString::fromStdString(path(update_images::firmware_name(files.firmware)));
    road r;
    r.name = "FW Update, firmware then PROFINET";
    r.before = [this] {
        ask("version firmware 1 16 2 45");
        ask("version profinet 2 1 0 7");
    };
    r.flow = [this] { window->on_ac_FW_Update_triggered(); };
    r.done = [](const std::vector<shown_box>& boxes) {
        return !boxes.empty() && boxes.back().text == label(label_update_done);
    };
    r.state = [this] {
        const std::string v = ask("versions");
        return std::vector<std::pair<std::string, std::string>>{{"versions", v},
                                                                {"PROFINET image", saved("stream-save", "stream.bin")}};
    };
    check(r);
}

}  // namespace
