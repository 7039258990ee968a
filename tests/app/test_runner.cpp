// The downloader runner with a fake flashcli (a shell script installed as ./flashcli/flashcli
// in a temporary application directory): the outcomes and their texts, the retry question,
// the end limit, a crash, the output pane and the receive gate.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "app/c_frm_main.h"
#include "app/c_sndhex.h"
#include "app/flashcli_command.h"
#include "core/files/konfig_cfg.h"
#include "core/link/hid_link.h"
#include "state/shell_state.h"
#include "ui_c_frm_main.h"
#include "widgets/testing/scripted_ui.h"
#include "widgets/testing/test_app.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

namespace fs = std::filesystem;

// The fake flashcli: its first argument picks what it does.
const char* const k_fake = R"(#!/bin/sh
case "$1" in
  ok-error) printf 'ERROR: the word alone decides nothing\n'; exit 0 ;;
  exit3) printf 'failing\n'; exit 3 ;;
  hang) echo $$ > "$2"; exec sleep 30 ;;
  crash) printf 'going\n'; ulimit -c 0; kill -SEGV $$ ;;
  pieces) printf 'one\n'; sleep 0.2; printf 'two\n'; sleep 0.2; printf 'thr\000ee'; exit 0 ;;
  dump) i=1; while [ $i -le 200 ]; do printf 'line %d\n' $i; sleep 0.005; i=$((i + 1)); done; exit 0 ;;
  silent) exit 0 ;;
  args) shift; for a in "$@"; do printf '[%s]' "$a"; done; exit 0 ;;
  input) read line && exit 0; exit 7 ;;
  paced) for p in one two; do
           printf '%s\n' $p
           i=0; while [ ! -e "$2.$p" ]; do i=$((i + 1)); [ $i -gt 500 ] && exit 9; sleep 0.02; done
         done; exit 0 ;;
esac
exit 1
)";

struct runner : ui_testing::app_first, ::testing::Test {
    fs::path dir;
    fs::path old_dir = fs::current_path();
    std::unique_ptr<c_frm_main> w;
    ui_testing::scripted_ui script;

    runner()
    {
        shell_reset_for_tests();
        hid_link_reset_for_tests();
        g_sndhex_limits().reset();
        dir = fs::temp_directory_path() / ("runner-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "flashcli");
        std::ofstream(dir / "flashcli" / "flashcli") << k_fake;
        fs::permissions(dir / "flashcli" / "flashcli", fs::perms::owner_all);
        fs::current_path(dir);
        w = std::make_unique<c_frm_main>(QStringList{QStringLiteral("TarvixStudio")});
        w->link_timer()->stop();
        w->show();
    }
    ~runner() override
    {
        w.reset();
        fs::current_path(old_dir);
        fs::remove_all(dir);
        g_sndhex_limits().reset();
        shell_reset_for_tests();
    }
    bool run(const char* arguments, bool retry)
    {
        return w->run_flashcli(QByteArray(flashcli_program) + " " + arguments, retry);
    }
    QString pane() const { return g_objects().output_pane->toPlainText(); }
    c_sndhex& r() const { return *g_objects().runner; }
};

QString code_text(int code)
{
    return QStringLiteral("Host: Update-Utility FLASHCLI.EXE returned an error (Code %1)! Retry?").arg(code);
}

// One run: the command's argument, the retry flag, the answers to the questions it raises
// (each a Yes or a No to the same error text), the result and what the pane holds after it.
struct outcome_case {
    const char* name;
    const char* arguments;
    bool retry;
    QString box;                  // the question's text; empty: no question
    std::vector<int> answers;
    bool result;
    int32_t run_state;
    int32_t exit_code;
    QString pane;
    QString error_text = QString();  // what the error box of a failed run would add
};

TEST_F(runner, outcomes_as_a_table)
{
    const outcome_case cases[] = {
        {"status 0 with error words is a success", "ok-error", true, {}, {}, true, 0, 0,
         QStringLiteral("ERROR: the word alone decides nothing\n")},
        {"status 3 asks with its code", "exit3", true, code_text(3), {ui::no}, false, 0, 3, QStringLiteral("failing\n")},
        {"status 3 repeats the same line on Yes", "exit3", true, code_text(3), {ui::yes, ui::no}, false, 0, 3,
         QStringLiteral("failing\n")},
        {"without retry a failure shows nothing", "exit3", false, {}, {}, false, 0, 3, QStringLiteral("failing\n")},
        {"a crash is a failure", "crash", true, code_text(SIGSEGV), {ui::no}, false, 0, SIGSEGV,
         QStringLiteral("going\n"), QStringLiteral("Process crashed")},
        {"a silent child leaves the pane empty", "silent", false, {}, {}, true, 0, 0, QString()},
        {"arguments split at blanks outside quotes", "args H:E  \"=\" ) \"./a dir/x\"  N:\"/p q/f.hex\"", false, {}, {},
         true, 0, 0, QStringLiteral("[H:E][=][)][./a dir/x][N:/p q/f.hex]")},
        {"standard input is closed", "input", false, {}, {}, false, 0, 7, QString()},
    };
    // A child that waited for input would end only at this limit.
    g_sndhex_limits().end_ms = 20000;
    for (const outcome_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int a : c.answers)
            script.expect_error(c.box, a);
        EXPECT_EQ(run(c.arguments, c.retry), c.result);
        EXPECT_TRUE(script.verify_consumed());
        int32_t state = -1, code = -1;
        QString text;
        r().get_result(state, code, text);
        EXPECT_EQ(state, c.run_state);
        EXPECT_EQ(code, c.exit_code);
        EXPECT_EQ(text, c.error_text);
        EXPECT_EQ(pane(), c.pane);
        // The picture is back, alone in its place, and the pane hidden after every run.
        EXPECT_FALSE(g_objects().output_pane->isVisible());
        EXPECT_TRUE(w->form()->graphicsView->isVisible());
        EXPECT_EQ(w->form()->page_Main->layout()->count(), 1);
        EXPECT_TRUE(hid_gate_is_set());
    }
}

TEST_F(runner, a_missing_program_fails_at_once_and_the_question_repeats_it)
{
    fs::remove(dir / "flashcli" / "flashcli");
    const QString text = QStringLiteral("Host: Update-Utility flashcli.exe could not be started!\n");
    script.expect_box_containing(ui::box_kind::critical, ui::title_error(), text, ui::yes)
        .expect_box_containing(ui::box_kind::critical, ui::title_error(), text, ui::yes)
        .expect_box_containing(ui::box_kind::critical, ui::title_error(), text, ui::no);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(run("silent", true));
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_TRUE(script.verify_consumed());
    int32_t state = -1, code = -1;
    QString error;
    r().get_result(state, code, error);
    EXPECT_EQ(state, sndhex_not_started);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(error, QStringLiteral("execvp: No such file or directory"));
}

TEST_F(runner, a_child_past_the_end_limit_is_ended)
{
    g_sndhex_limits().end_ms = 500;
    const fs::path pid_file = dir / "pid";
    script.expect_box_containing(ui::box_kind::critical, ui::title_error(),
                                 QStringLiteral("Host: USB connection error occured!\n"), ui::no);
    EXPECT_FALSE(run(("hang " + pid_file.string()).c_str(), true));
    EXPECT_TRUE(script.verify_consumed());
    int32_t state = -1, code = -1;
    QString error;
    r().get_result(state, code, error);
    EXPECT_EQ(state, sndhex_not_ended);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(error, QStringLiteral("Process operation timed out"));
    pid_t pid = 0;
    std::ifstream(pid_file) >> pid;
    ASSERT_GT(pid, 0);
    // Ended and reaped: no process of that number is left.
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(runner, output_in_pieces_is_shown_in_order_while_the_gate_is_closed)
{
    // The link timer has nothing to do during a run: it stops for it and goes on after it.
    w->link_timer()->start();
    std::vector<std::pair<QString, bool>> seen;  // pane text and gate at each notification
    QObject::connect(&r(), &c_sndhex::sndHexOutput, w.get(), [&] {
        seen.emplace_back(pane(), hid_gate_is_set());
        EXPECT_FALSE(w->link_timer()->isActive());
        EXPECT_TRUE(g_objects().output_pane->isVisible());
        EXPECT_FALSE(w->form()->graphicsView->isVisible());
        EXPECT_EQ(w->form()->page_Main->layout()->indexOf(g_objects().output_pane), 0);
        EXPECT_EQ(w->form()->page_Main->layout()->count(), 1);
    });
    EXPECT_TRUE(run("pieces", false));
    // A chunk is shown up to its first zero byte.
    EXPECT_EQ(pane(), QStringLiteral("one\ntwo\nthr"));
    ASSERT_FALSE(seen.empty());
    for (const auto& s : seen)
        EXPECT_FALSE(s.second) << "the receive gate was open during the run";
    EXPECT_TRUE(hid_gate_is_set());
    EXPECT_TRUE(w->link_timer()->isActive());
    w->link_timer()->stop();

    // The second run clears the pane first.
    EXPECT_TRUE(run("args second", false));
    EXPECT_EQ(pane(), QStringLiteral("[second]"));
}

// A dump that comes in hundreds of pieces reaches the pane whole and in order, a few times a
// second rather than one layout and paint of the pane for each piece, and the pane follows it:
// after each update its end is in view.
TEST_F(runner, a_dump_in_hundreds_of_pieces_reaches_the_pane_in_a_few_updates)
{
    int pieces = 0, updates = 0, scrolled = 0, behind = 0;
    QObject::connect(&r(), &c_sndhex::sndHexOutput, w.get(), [&] { ++pieces; });
    QObject::connect(g_objects().output_pane, &QPlainTextEdit::textChanged, w.get(), [&] { ++updates; });
    const QScrollBar* bar = g_objects().output_pane->verticalScrollBar();
    QObject::connect(
        g_objects().output_pane, &QPlainTextEdit::textChanged, w.get(),
        [&] {
            if (!g_objects().output_pane->isVisible())
                return;
            behind += bar->value() != bar->maximum();
            scrolled += bar->value() > 0;
        },
        Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(run("dump", false));
    const qint64 ms = clock.elapsed();
    QString expected;
    for (int i = 1; i <= 200; ++i)
        expected += QStringLiteral("line %1\n").arg(i);
    EXPECT_EQ(pane(), expected);
    EXPECT_LE(updates, ms / 100 + 3) << updates << " updates of the pane for " << pieces << " pieces in " << ms
                                     << " ms";
    // Nor is the window woken for each piece: only for the first one after each take.
    EXPECT_LE(pieces, ms / 100 + 3) << pieces << " notifications in " << ms << " ms";
    EXPECT_EQ(behind, 0);
    EXPECT_GT(scrolled, 0);  // 200 lines do not fit in the pane
}

// Calls `on_paint` for each paint event of the watched widget.
class paint_watch final : public QObject {
public:
    paint_watch(QWidget* watched, std::function<void()> on_paint) : on_paint_(std::move(on_paint))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            on_paint_();
        return false;
    }

private:
    std::function<void()> on_paint_;
};

// The pane paints each piece of output as it comes, in a run and in the next run: its painting,
// held while a piece goes in, is let go again. The fake flashcli prints its next piece only once
// the pane has painted the one before, and fails when it waits for that in vain.
TEST_F(runner, the_pane_paints_each_piece_of_output_in_every_run)
{
    QPlainTextEdit* out = g_objects().output_pane;
    const fs::path painted = dir / "painted";
    paint_watch watch(out->viewport(), [&] {
        for (const char* piece : {"one", "two"})
            if (out->toPlainText().endsWith(QLatin1String(piece) + QLatin1Char('\n')))
                std::ofstream(painted.string() + "." + piece);
    });
    QObject::connect(&r(), &c_sndhex::sndHexOutput, w.get(),
                     [&] { EXPECT_TRUE(out->viewport()->updatesEnabled()); });
    for (const char* round : {"first run", "next run"}) {
        SCOPED_TRACE(round);
        fs::remove(painted.string() + ".one");
        fs::remove(painted.string() + ".two");
        EXPECT_TRUE(run(("paced " + painted.string()).c_str(), false)) << "a piece was never painted";
        EXPECT_EQ(pane(), QStringLiteral("one\ntwo\n"));
    }
}

TEST_F(runner, the_head_of_every_line_carries_the_language)
{
    reset_konfig_for_tests();
    EXPECT_EQ(flashcli_command_head(), QByteArray("./flashcli/flashcli H:E  \"=\" ) "));
    g_konfig().language = 1;
    EXPECT_EQ(flashcli_command_head(), QByteArray("./flashcli/flashcli H:D  \"=\" ) "));
    reset_konfig_for_tests();
}

}  // namespace
