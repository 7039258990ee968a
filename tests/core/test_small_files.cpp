// konfig.cfg, trace files, paths and the directory helpers.
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/file_helpers.h"
#include "core/files/file_paths.h"
#include "files_fixture.h"

using small_files = files_test;

// The fixture has already made the data directory, so each of the five folders must exist as a
// directory. default_data_directory then follows PROGRAMDATA when it is set, and XDG_DATA_HOME
// when only that is set, adding the same two folder levels to either base. Each variable is unset
// again so later tests see the environment unchanged.
TEST_F(small_files, start_up_makes_the_data_directory_and_its_folders)
{
    for (const char* sub : {"cd_data", "pm_cache", "tvx_clones", "trace", "diagnostic"})
        EXPECT_TRUE(QFileInfo(data_file(sub)).isDir()) << sub;
    qputenv("PROGRAMDATA", "/srv/pd");
    EXPECT_EQ(default_data_directory(), QString("/srv/pd/Tarvix/Tarvix_QT"));
    qunsetenv("PROGRAMDATA");
    qputenv("XDG_DATA_HOME", "/home/u/.data");
    EXPECT_EQ(default_data_directory(), QString("/home/u/.data/Tarvix/Tarvix_QT"));
    qunsetenv("XDG_DATA_HOME");
}

// Each row starts from a fresh konfig_settings, where language and a read 0 and 50 unless a line
// changes them. m is preset to 3 so a rejected M value shows as 3. The rows show that keys match
// in either case ("a:77" is taken), that unknown keys, comments and lines without a colon and
// value are skipped, and that a value out of range or too big for an int leaves the setting alone.
// A last line without a line end still counts.
TEST_F(small_files, konfig_lines_follow_the_key_rules)
{
    struct row {
        const char* text;
        int language;
        int m;
        int a;
    };
    const row rows[] = {
        {"l:7\r\n", 0, 3, 50},        // out of range language: 0
        {"L:3\n", 3, 3, 50},
        {";L:3\r\n", 0, 3, 50},       // comment
        {"L3\r\nL:\r\n", 0, 3, 50},   // no colon, too short
        {"M:2\r\nA:120\r\n", 0, 2, 120},
        {"m:5\r\na:77", 0, 3, 77},    // last line without line end
        {"X:1\r\nC:9\r\nL:4", 4, 3, 50},
        {"A:99999999999\r\n", 0, 3, 50},  // a number too big for an int is no number
    };
    for (const row& r : rows) {
        konfig_settings s;
        s.m = 3;
        parse_konfig_cfg(r.text, s);
        EXPECT_EQ(s.language, r.language) << r.text;
        EXPECT_EQ(s.m, r.m) << r.text;
        EXPECT_EQ(s.a, r.a) << r.text;
    }
}

TEST_F(small_files, konfig_written_with_four_crlf_lines_reads_back_from_crlf_and_lf)
{
    // The fields fill in the order a, c, m, language, as the written text shows: A:120, C:7, M:2,
    // L:3, each ended by CRLF.
    g_konfig() = {120, 7, 2, 3};
    ASSERT_TRUE(write_konfig_cfg());
    const QByteArray written = read(data_file("konfig.cfg"));
    EXPECT_EQ(written, QByteArray("A:120\r\nC:7\r\nM:2\r\nL:3\r\n"));

    // The second copy swaps every CRLF for LF, so both line-end styles must read back to the same
    // four values.
    for (const QByteArray& text : {written, QByteArray(written).replace("\r\n", "\n")}) {
        write(data_file("konfig.cfg"), text);
        g_konfig() = {};
        // Language is set to 1 after clearing, so a 3 afterwards can only have come from the file.
        g_konfig().language = 1;
        ASSERT_TRUE(read_konfig_cfg());
        EXPECT_EQ(g_konfig().a, 120);
        EXPECT_EQ(g_konfig().c, 7);
        EXPECT_EQ(g_konfig().m, 2);
        EXPECT_EQ(g_konfig().language, 3);
    }
    // Neither the write nor the two reads may have recorded an error.
    EXPECT_TRUE(shown.empty());
}

TEST_F(small_files, missing_konfig_keeps_defaults_and_unwritable_reports_host_error_63)
{
    g_konfig().language = 4;
    g_konfig().m = 2;
    // read_konfig_cfg on a missing file returns false and still puts the defaults back, so the 4
    // and 2 set above end as 0 and 3.
    EXPECT_FALSE(read_konfig_cfg());
    EXPECT_EQ(g_konfig().language, 0);
    EXPECT_EQ(g_konfig().m, 3);

    // A data directory that is a regular file cannot hold the file, even for root.
    write(q(app.file("plain")), "x");
    // With the data directory pointing at a regular file, opening konfig.cfg below it fails with
    // ENOTDIR.
    g_app_dirs().data = q(app.file("plain"));
    EXPECT_FALSE(write_konfig_cfg());
    // Exactly one host error with code 63 is recorded, with the errno as its single argument; the
    // host text for code 63 prints it through its %d.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].code, 63);
    EXPECT_EQ(shown[0].type, err_type_host);
    EXPECT_EQ(shown[0].argument_kind, err_arg_once);
    EXPECT_EQ(shown[0].argument, ENOTDIR);
}

TEST_F(small_files, a_failed_replace_keeps_the_old_file)
{
    const QString path = q(app.file("keep.cfg"));
    write(path, "old contents");
    // Only owner read is left on the target, and that alone must make replace_file fail.
    QFile(path).setPermissions(QFileDevice::ReadOwner);  // read-only, as Windows would refuse it
    const file_write_result r = replace_file(path, "new");
    EXPECT_FALSE(r.ok);
    // The call reports no open file and errno EACCES, and the old contents stay.
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.sys_errno, EACCES);
    EXPECT_EQ(read(path), QByteArray("old contents"));
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Once owner write is back, the same call succeeds.
    EXPECT_TRUE(replace_file(path, "new").ok);
    EXPECT_EQ(read(path), QByteArray("new"));
    // Exactly one regular file in the folder means neither call left a temporary behind.
    EXPECT_EQ(QDir(q(app.path())).entryList(QDir::Files).size(), 1);  // no temporary left behind
}

// The replacement is written under a private temporary name; the file that takes the old
// one's place must carry the old permission bits, whatever the umask, and a new file those
// the umask leaves.
TEST_F(small_files, a_replaced_file_keeps_its_permission_bits)
{
    struct row {
        const char* name;
        mode_t old_mode;  // 0: no file before
        mode_t umask;
        mode_t after;
    };
    // For the new file, the usual 0666 with umask 027 taken away leaves 0640; every other row
    // keeps its old bits, whatever the umask.
    const row rows[] = {
        {"0644 under umask 077", 0644, 077, 0644},
        {"0600 under umask 022", 0600, 022, 0600},
        {"0640 under umask 077", 0640, 077, 0640},
        {"new file under umask 027", 0, 027, 0640},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = q(app.file("mode.cfg"));
        // Removing first makes a row with old_mode 0 really start without a file.
        QFile::remove(path);
        if (r.old_mode) {
            write(path, "old contents");
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), r.old_mode), 0);
        }
        // The umask changes only around the call and is restored before any ASSERT, so a failing
        // row cannot leave the process with the row's umask.
        const mode_t saved = ::umask(r.umask);
        const bool ok = replace_file(path, "new").ok;
        ::umask(saved);
        ASSERT_TRUE(ok);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
        // sticky bits.
        EXPECT_EQ(st.st_mode & 07777, r.after);
        EXPECT_EQ(read(path), QByteArray("new"));
    }
}

TEST_F(small_files, a_file_made_piece_by_piece_is_all_or_nothing)
{
    const QString path = q(app.file("pieces.csv"));
    write(path, "old contents");
    // pieces(fail_at) builds a source that hands out "one ", "two ", "three" in turn and returns
    // false on call number fail_at, counting from 0. With -1 it never fails.
    const auto pieces = [](int fail_at) {
        // The lambda is mutable so its captured i advances with each call of the same source.
        return [fail_at, i = 0](const char*& p, size_t& n) mutable {
            static const char* const parts[] = {"one ", "two ", "three"};
            if (i == fail_at)
                return false;
            // After the three parts it reports nullptr with length 0, which ends the file as "one
            // two three".
            p = i < 3 ? parts[i] : nullptr;
            n = i < 3 ? std::strlen(parts[i]) : 0;
            ++i;
            return true;
        };
    };
    // With fail_at 2 the source gives up before "three", so the whole replacement is dropped and
    // the old file stays.
    EXPECT_FALSE(replace_file(path, pieces(2), write_durability::unsynced).ok);  // the source gives up
    EXPECT_EQ(read(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(q(app.path())).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(replace_file(path, pieces(-1)).ok);
    EXPECT_EQ(read(path), QByteArray("one two three"));
}

// A replacement in steps: the target keeps its old bytes until commit, whatever was written
// and finished before; dropped, it leaves nothing; a failed file kept under another name
// travels to another file system by copy.
TEST_F(small_files, a_replacement_takes_the_place_of_the_target_only_on_commit)
{
    const QString path = q(app.file("two.pdf"));
    write(path, "old contents");
    // Hidden is included so a temporary whose name starts with a dot would also be counted.
    const auto files = [this] { return QDir(q(app.path())).entryList(QDir::Files | QDir::Hidden).size(); };
    {
        replacement_file r;
        ASSERT_TRUE(r.open(path));
        ASSERT_TRUE(r.write("new", 3));
        // finish completes the temporary but leaves the target untouched; the new bytes are
        // readable only under temporary_path.
        ASSERT_TRUE(r.finish());
        EXPECT_EQ(read(path), QByteArray("old contents"));
        EXPECT_EQ(read(r.temporary_path()), QByteArray("new"));
    }  // dropped
    // Leaving the scope without commit removes the temporary, so only the target is left.
    EXPECT_EQ(read(path), QByteArray("old contents"));
    EXPECT_EQ(files(), 1);
    {
        replacement_file r;
        ASSERT_TRUE(r.open(path));
        ASSERT_TRUE(r.write("new", 3));
        // commit moves the temporary over the target, after which the object holds no file.
        EXPECT_TRUE(r.commit());
        EXPECT_FALSE(r.has_file());
    }
    EXPECT_EQ(read(path), QByteArray("new"));
    EXPECT_EQ(files(), 1);

    // A separate small file system is set up below the data folder; where it cannot be mounted,
    // the rest of the test is skipped.
    testing_support::small_filesystem other(data.file("other"), 64);
    if (!other.mounted())
        GTEST_SKIP() << other.why_not();
    replacement_file r;
    ASSERT_TRUE(r.open(path));
    ASSERT_TRUE(r.write("failed", 6));
    const QString kept = q(data.file("other/kept.bin"));
    // keep_as puts the unfinished temporary under a name on that other file system, which a rename
    // cannot reach, so the bytes arrive by copy and the temporary leaves the application folder.
    EXPECT_TRUE(r.keep_as(kept));
    EXPECT_EQ(read(kept), QByteArray("failed"));
    EXPECT_EQ(read(path), QByteArray("new"));
    EXPECT_EQ(files(), 1);
    // Only kept.bin ends up on the other file system.
    EXPECT_EQ(QDir(q(data.file("other"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Two files replaced together: when the second cannot take its place, the first goes back to
// what it was (or away again when it was new); nothing is left under another name.
TEST_F(small_files, two_replacements_take_their_places_together_or_not_at_all)
{
    const QString first = q(app.file("conf.pdf"));
    const QString second = q(app.file("conf-functions.pdf"));
    // AllEntries with Hidden also lists folders and dot-files, so a leftover temporary or backup
    // of either kind would change the list.
    const auto names = [this] { return QDir(q(app.path())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    // An ASSERT failing inside this lambda returns only from the lambda; the test body goes on.
    const auto prepare = [](replacement_file& r, const QString& path, const char* text) {
        ASSERT_TRUE(r.open(path));
        ASSERT_TRUE(r.write(text, std::strlen(text)));
        ASSERT_TRUE(r.finish());
    };
    for (const bool first_existed : {true, false}) {
        SCOPED_TRACE(first_existed ? "the first file existed" : "the first file is new");
        QFile::remove(first);
        // This removes the folder left by the previous pass; on the first pass rmdir just returns
        // false.
        QDir(q(app.path())).rmdir(QStringLiteral("conf-functions.pdf"));
        if (first_existed)
            write(first, "old settings");
        write(second, "old table");
        const QStringList before = names();
        {
            replacement_file a, b;
            prepare(a, first, "new settings");
            prepare(b, second, "new table");
            // The second target turns into a folder before the commit: its rename must fail.
            ASSERT_TRUE(QFile::remove(second));
            ASSERT_TRUE(QDir(q(app.path())).mkdir(QStringLiteral("conf-functions.pdf")));
            // The failure is reported both by commit_together and on b's result.
            EXPECT_FALSE(commit_together(a, b));
            EXPECT_FALSE(b.result().ok);
        }
        if (first_existed)
            EXPECT_EQ(read(first), QByteArray("old settings"));
        else
            EXPECT_FALSE(QFileInfo::exists(first));
        QStringList now = names();
        // The folder carries the name the file had, so the lists match only if the first target
        // was restored or removed again and no temporary remains.
        EXPECT_EQ(now, before) << now.join(' ').toStdString();
    }
    QDir(q(app.path())).rmdir(QStringLiteral("conf-functions.pdf"));
    write(second, "old table");
    replacement_file a, b;
    prepare(a, first, "new settings");
    prepare(b, second, "new table");
    // Without the folder, both take their places and exactly two entries remain.
    EXPECT_TRUE(commit_together(a, b));
    EXPECT_EQ(read(first), QByteArray("new settings"));
    EXPECT_EQ(read(second), QByteArray("new table"));
    EXPECT_EQ(names().size(), 2);
}

// open_trace_file reads the number at the start of the last non-empty line and returns one more: "
// 41  end" gives 42. A line that is not a number followed by text, or a number whose successor
// would overflow int, starts again at 0. So 2147483646 gives 2147483647, but 2147483647 gives 0.
// An empty file counts as new.
TEST_F(small_files, trace_numbering_continues_whatever_the_line_ends_and_lengths)
{
    struct row {
        QByteArray text;
        int number;
        bool is_new;
    };
    const row rows[] = {
        {"     1  start\r\n     2  a longer line than the first\r\n    41  end\r\n", 42, false},
        {"     1  start\n    41  end of a line of another length\n", 42, false},
        {"     7  no line end at all", 8, false},
        {"    12  text\r\n\r\n\n", 13, false},
        {"garbage line\r\n", 0, false},
        {"   41\r\n", 0, false},  // a number without text does not read as "%d %s"
        {"99999999999 x\r\n", 0, false},   // a number too big for the count starts it again
        {"2147483647 x\r\n", 0, false},
        {"2147483646 x\r\n", 2147483647, false},
        {"", 0, true},
    };
    for (const row& r : rows) {
        const QString path = q(app.file("t.trc"));
        write(path, r.text);
        // The presets are not expected results, so each value checked must come from the call.
        int number = -1;
        bool is_new = false;
        ASSERT_TRUE(open_trace_file(path, number, is_new));
        EXPECT_EQ(number, r.number) << r.text.toStdString();
        EXPECT_EQ(is_new, r.is_new) << r.text.toStdString();
        ASSERT_TRUE(close_trace_file());
    }
}

TEST_F(small_files, trace_lines_are_appended_with_crlf_and_continue_in_the_next_file_session)
{
    const QString path = q(app.file("trace.trc"));
    int number = -1;
    bool is_new = false;
    ASSERT_TRUE(open_trace_file(path, number, is_new));
    // A file that did not exist opens as new, numbered from 0.
    EXPECT_TRUE(is_new);
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(trace_print_line(QString::asprintf("%6d  first", number)));
    EXPECT_TRUE(trace_print_line(QString::asprintf("%6d  second, longer", number + 1)));
    {
        // The disk fills up part way into a line: false at once, and the part written is cut off.
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // SIGXFSZ is ignored so that going over the size limit makes the write fail instead of
        // ending the test process.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // The limit leaves room for only 6 bytes of the third line, its padded number "     2".
        small.rlim_cur = QFileInfo(path).size() + 6;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = trace_print_line(QString::asprintf("%6d  past the limit", number + 2));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_FALSE(written);
    }
    EXPECT_TRUE(close_trace_file());
    // With no file open, trace_print_line returns false.
    EXPECT_FALSE(trace_print_line("no file"));
    // The 6 bytes that fitted were cut off; only the two whole CRLF lines remain.
    EXPECT_EQ(read(path), QByteArray("     0  first\r\n     1  second, longer\r\n"));
    ASSERT_TRUE(open_trace_file(path, number, is_new));
    EXPECT_FALSE(is_new);
    // Reopening continues at 2, after the last line's number 1.
    EXPECT_EQ(number, 2);
    EXPECT_TRUE(close_trace_file());
    // Closing with no trace file open still returns true.
    EXPECT_TRUE(close_trace_file());  // none open
}

TEST_F(small_files, paths_with_backslashes_and_other_case_resolve_to_the_existing_entries)
{
    const QString root = q(app.path());
    ASSERT_TRUE(QDir().mkpath(root + "/tvx_config/Sub"));
    write(root + "/tvx_config/Sub/Cust.BIN", "x");
    // resolve_path turns backslashes into slashes and replaces each component that exists,
    // compared without regard to case, with its spelling on disk.
    EXPECT_EQ(resolve_path(root + "\\tvx_Config\\sub\\cust.bin"), root + "/tvx_config/Sub/Cust.BIN");
    // From the first component that does not exist, the rest is kept as given.
    EXPECT_EQ(resolve_path(root + "/TVX_CONFIG/new.bin"), root + "/tvx_config/new.bin");
    EXPECT_EQ(resolve_path(root + "/missing/Sub/x"), root + "/missing/Sub/x");
    // app_file does the same for a path relative to the application directory.
    EXPECT_EQ(app_file("cd_data\\123456789012345.sp"), root + "/cd_data/123456789012345.sp");
}

TEST_F(small_files, newest_file_and_emptying_a_directory)
{
    const QString dir = q(app.path());
    write(dir + "/F252_100.hex", "");
    write(dir + "/f252_120.HEX", "");
    write(dir + "/F252_110.hex", "");
    write(dir + "/other.txt", "");
    QString name;
    // The pattern's ".hex" matches the ".HEX" on disk, and the name comes back without its
    // extension.
    ASSERT_TRUE(find_newest_file(dir, "f252_*.hex", name));
    EXPECT_EQ(name, QString("f252_120"));
    EXPECT_FALSE(find_newest_file(dir, "*.bin", name));

    ASSERT_TRUE(QDir().mkdir(dir + "/keep"));
    write(dir + "/keep/inner", "");
    write(dir + "/.hidden", "");
    // delete_files_in_dir removes regular and hidden files but leaves subfolders and their
    // contents.
    EXPECT_TRUE(delete_files_in_dir(dir));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_TRUE(QFileInfo::exists(dir + "/keep/inner"));

    write(dir + "/a", "");
    write(dir + "/b", "");
    ::chmod(QFile::encodeName(dir + "/a").constData(), 0444);
    // A file made read-only makes the call return false and stays in place.
    EXPECT_FALSE(delete_files_in_dir(dir));
    EXPECT_TRUE(QFileInfo::exists(dir + "/a"));
    // A directory that does not exist counts as success.
    EXPECT_TRUE(delete_files_in_dir(dir + "/nothing-here"));
}

TEST_F(small_files, qstring_to_cstr_is_bounded_and_latin1)
{
    char buf[6];
    std::memset(buf, 'x', sizeof buf);
    // qstring_to_cstr writes Latin-1, so ° becomes the byte 0xB0, and keeps at most size − 1
    // characters plus the terminator: 6 bytes give "ab", 0xB0, "cd".
    EXPECT_STREQ(qstring_to_cstr(QString::fromUtf8("ab°cdefgh"), buf, sizeof buf), "ab\xB0" "cd");
    char one[1] = {'x'};
    // A one-byte buffer holds only the terminator.
    EXPECT_STREQ(qstring_to_cstr("abc", one, 1), "");
}
