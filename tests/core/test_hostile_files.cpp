// Files that are not what they seem. Every reader of a file that the user or the system names
// meets a FIFO without a writer, /dev/zero, a directory, a dangling link and a loop of links
// where it expects its file, and must end in its own "cannot open" outcome at once, without
// reading. Every save meets a read-only target, a link, links planted where a temporary file
// might go, a name near the system's limit and a full file system, and must leave the old
// file and every other file as they were whenever it fails.
#include <QDir>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QSortFilterProxyModel>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/files/file_helpers.h"
#include "core/files/parameter_files.h"
#include "core/files/program_file.h"
#include "core/image/core_state.h"
#include "core/image/working_image.h"
#include "files_fixture.h"

namespace {

// The enumerators' order is also the index into the names table in kind_name, so a new kind needs
// a name at the same position there.
enum class kind { regular, fifo, dev_zero, directory, dangling_link, link_loop };
const char* kind_name(kind k)
{
    // The table is indexed by the enum's integer value, so the order of these strings must follow
    // the declaration of kind.
    static const char* names[] = {"regular file", "FIFO", "/dev/zero", "directory", "dangling link", "link loop"};
    return names[int(k)];
}

// What a reader made of the name it was given.
enum class outcome { read, missing, refused };
// The names are returned so the test can compare outcomes as strings, which makes a failure
// message print words instead of integers.
const char* outcome_name(outcome o)
{
    static const char* names[] = {"read", "missing", "refused"};
    return names[int(o)];
}

// ru_maxrss is the peak resident size of the process, in kilobytes on Linux; because a peak never
// falls, a difference between two calls is growth since the first one.
long max_rss_kb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Opens a FIFO for writing as soon as a reader is blocked in it, after a grace time, so a
// reader that waits for a writer fails its time check instead of hanging the test.
class fifo_rescue {
public:
    // The thread polls every 10 ms, tries opening the FIFO for writing only once the 3 s grace has
    // passed, and keeps looping until the destructor sets stop_. A non-blocking write open of a
    // FIFO fails while no reader has it open, so rescued_ becomes true only if something was
    // reading the FIFO at that moment. Closing the writer at once gives such a reader end-of-file,
    // so it returns instead of hanging.
    explicit fifo_rescue(const QByteArray& path) : path_(path)
    {
        thread_ = std::thread([this] {
            // The 3 s grace is longer than the 1 s limit the test checks, so a reader that blocks
            // has already failed its time check before it is released.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!stop_.load()) {
                if (std::chrono::steady_clock::now() >= until) {
                    const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        ::close(fd);
                        rescued_.store(true);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    // Joining here must happen before the members go away, because the thread's lambda reads
    // path_, stop_ and rescued_ through this.
    ~fifo_rescue()
    {
        stop_.store(true);
        thread_.join();
    }
    bool rescued() const { return rescued_.load(); }

private:
    QByteArray path_;
    std::atomic<bool> stop_{false}, rescued_{false};
    // thread_ is declared after path_ and the atomics, so they are already constructed when the
    // constructor starts the thread that uses them.
    std::thread thread_;
};

}  // namespace

class hostile_files : public files_test {
protected:
    // Puts a thing of kind `k` at `path`; `content` is the regular file's.
    static void plant(kind k, const QString& path, const QByteArray& content)
    {
        // The parent folder is created first, because mkfifo and symlink below fail if it does not
        // exist.
        QFileInfo(path).dir().mkpath(".");
        const QByteArray p = QFile::encodeName(path);
        switch (k) {
        case kind::regular:
            write(path, content);
            break;
        case kind::fifo:
            // A fatal assertion in this void helper returns only from plant, not from the test, so
            // the test goes on to run the reader against whatever was or was not created.
            ASSERT_EQ(::mkfifo(p.constData(), 0644), 0);
            break;
        case kind::dev_zero:
            // A link to /dev/zero is planted rather than the device itself, so clear can remove it
            // with an ordinary unlink.
            ASSERT_EQ(::symlink("/dev/zero", p.constData()), 0);
            break;
        case kind::directory:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case kind::dangling_link:
            // The link points at the name with ".nowhere" appended, which nothing ever creates, so
            // following it finds no file.
            ASSERT_EQ(::symlink((p + ".nowhere").constData(), p.constData()), 0);
            break;
        case kind::link_loop:
            // The two links point at each other, path to path.b and back, so resolving either
            // never reaches a file; clear removes the ".b" half.
            ASSERT_EQ(::symlink((p + ".b").constData(), p.constData()), 0);
            ASSERT_EQ(::symlink(p.constData(), (p + ".b").constData()), 0);
            break;
        }
    }
    // Undoes what plant made at path. The unlink calls ignore failure, so names that were never
    // created, or were already removed with a directory, cost nothing.
    static void clear(const QString& path)
    {
        const QByteArray p = QFile::encodeName(path);
        QFileInfo fi(path);
        // isDir follows links, so the isSymLink check keeps a link to a folder from having its
        // target's contents removed.
        if (fi.isDir() && !fi.isSymLink())
            QDir(path).removeRecursively();
        ::unlink(p.constData());
        ::unlink((p + ".b").constData());
    }
};

TEST_F(hostile_files, every_reader_refuses_what_is_not_a_regular_file_at_once)
{
    struct reader {
        const char* name;
        std::function<QString()> path;
        QByteArray content;  // a valid regular file
        std::function<outcome()> run;
        // What the missing-file rule of the reader makes of a name that leads nowhere.
        outcome on_nothing;
    };
    // A freshly reset image is encoded so the regular-file case has valid program-file bytes to
    // read.
    config_image program;
    reset_config_image(program);
    const QByteArray program_bytes = encode_program_file(program);
    const std::vector<reader> readers = {
        {"program file", [] { return data_file("cd_data/prog.cdx"); }, program_bytes,
         [] {
             g_program_file().current_file = data_file("cd_data/prog.cdx");
             error_record e;
             const bool ok = load_configuration_file(false, e);
             // A success that leaves no_file_loaded set is how this reader reports that no file
             // was there, so it counts as missing and not as read.
             if (ok)
                 return g_images().no_file_loaded ? outcome::missing : outcome::read;
             EXPECT_EQ(e.code, 33);
             return outcome::refused;
         },
         outcome::missing},
        {"scanner parameter file", [] { return data_file("cd_data/set.sp"); }, QByteArray(224, 'p'),
         [] {
             g_scanner_params().file_name = data_file("cd_data/set.sp");
             int code = 0;
             // The regular-file case uses 224 bytes; anything this size check rejects must report
             // code 2.
             const bool ok = check_configuration_file_size(code);
             if (ok)
                 return g_scanner_params().no_file ? outcome::missing : outcome::read;
             EXPECT_EQ(code, 2);
             return outcome::refused;
         },
         outcome::missing},
        {"customer configuration", [this] { return q(app.file("tvx_config/ACME.bin")); }, QByteArray(2016, 'c'),
         [this] {
             // The device write is stubbed to succeed, so the regular-file case can report a read
             // without any hardware.
             g_device_calls().write_records36 = [](const uint8_t*, const QString&, error_record&) { return true; };
             g_customer_config().name = "ACME";
             g_customer_config().path = q(app.file("tvx_config/ACME.bin"));
             shown.clear();
             if (send_scanner_configuration_file())
                 return outcome::read;
             EXPECT_EQ(shown.size(), 1u);
             // The empty check keeps the index in range when the size expectation above has
             // already failed.
             EXPECT_EQ(shown.empty() ? 0 : shown[0].code, 42);
             return outcome::refused;
         },
         outcome::refused},
        {"file buffer", [this] { return q(app.file("update/f252.hex")); }, QByteArray(1000, 'h'),
         [this] {
             file_buffer buf;
             error_record e;
             return load_file_buffer(q(app.file("update/f252.hex")), buf, &e) ? outcome::read : outcome::refused;
         },
         outcome::refused},
        {"konfig.cfg", [] { return data_file("konfig.cfg"); }, QByteArray("L:3\r\n"),
         [] {
             // Settings are reset before each attempt, so a language value from an earlier kind
             // cannot make a refused read look like a read.
             reset_konfig_for_tests();
             if (!read_konfig_cfg())
                 return outcome::refused;
             EXPECT_EQ(g_konfig().language, 3);
             return outcome::read;
         },
         outcome::refused},
        {"scannerx.lst", [] { return app_file("scannerx.lst"); }, QByteArray("00010000 P001 First\r\n"),
         [this] {
             shown.clear();
             read_scanner_list();
             EXPECT_TRUE(shown.empty());
             // read_scanner_list returns nothing, so success is judged by whether exactly the one
             // list line in the content was loaded.
             return g_scanner_lists().count == 1 ? outcome::read : outcome::refused;
         },
         outcome::refused},
        {"scannerx.lst rebuild", [] { return app_file("scannerx.lst"); },
         QByteArray("00010000 P001 First\r\n"),
         [this] {
             // The data source is set to the file source, so the rebuild reads the list from disk.
             g_host_context().data_source = [] { return source_file; };
             QStandardItemModel model;
             QSortFilterProxyModel proxy;
             error_record e;
             // The prompt count is taken first, because a refusal must add exactly one prompt.
             const size_t boxes = ui_fake.prompts().size();
             rebuild_scanner_lists(&model, &proxy, e);
             if (g_scanner_lists().count == 1)
                 return outcome::read;
             EXPECT_EQ(ui_fake.prompts().size(), boxes + 1);
             return outcome::refused;
         },
         outcome::refused},
        {"trace file", [] { return data_file("trace/manual.trc"); }, QByteArray("     1 first\r\n"),
         [] {
             int number = -1;
             bool fresh = false;
             const bool ok = open_trace_file(data_file("trace/manual.trc"), number, fresh);
             // Trace state is reset after each attempt, so an open trace from one kind does not
             // carry into the next.
             reset_trace_for_tests();
             return ok ? outcome::read : outcome::refused;
         },
         outcome::refused},
    };
    const kind kinds[] = {kind::regular,   kind::fifo,          kind::dev_zero,
                          kind::directory, kind::dangling_link, kind::link_loop};
    const long rss_before = max_rss_kb();
    for (const reader& r : readers) {
        for (kind k : kinds) {
            SCOPED_TRACE(std::string(r.name) + " / " + kind_name(k));
            const QString path = r.path();
            plant(k, path, r.content);
            // FIFO, /dev/zero and directory are always expected to be refused. The regular file
            // must be read, and the two kinds that lead nowhere follow the reader's missing-file
            // rule: for example, a dangling link gives missing for the program file but refused
            // for the file buffer.
            outcome expected = outcome::refused;
            if (k == kind::regular)
                expected = outcome::read;
            else if (k == kind::dangling_link || k == kind::link_loop)
                expected = r.on_nothing;
            // The rescue is started before the reader runs, so its thread is already counting
            // toward the grace time if the reader blocks in open.
            std::unique_ptr<fifo_rescue> rescue;
            if (k == kind::fifo)
                rescue = std::make_unique<fifo_rescue>(QFile::encodeName(path));
            const auto t0 = std::chrono::steady_clock::now();
            const outcome got = r.run();
            const auto took = std::chrono::steady_clock::now() - t0;
            EXPECT_LT(took, std::chrono::seconds(1));
            EXPECT_EQ(outcome_name(got), std::string(outcome_name(expected)));
            if (rescue) {
                EXPECT_FALSE(rescue->rescued()) << "the reader waited for a writer";
            }
            // The rescue thread is stopped and joined before clear, because the next kind is
            // planted at the same path and the thread must not open whatever appears there.
            rescue.reset();
            clear(path);
        }
    }
    // Nothing was read from /dev/zero: the process did not grow.
    EXPECT_LT(max_rss_kb() - rss_before, 64 * 1024);
}

TEST_F(hostile_files, a_long_comment_line_hides_no_settings_after_it)
{
    QByteArray text = "A:7\r\n;";
    // The comment line holds 10 << 20 = 10,485,760 bytes, so a reader with a fixed line buffer
    // would split it, and the "L:1" at its end would look like a setting.
    text += QByteArray(10 << 20, 'x');
    // Appended straight after the run of x's with no line end between them, "L:1" sits on the
    // comment line. "L:3" is the real language setting, and "M:2" checks that a last line without
    // a line end is still read.
    text += "L:1\r\nL:3\r\nM:2";  // the last line has no line end
    write(data_file("konfig.cfg"), text);
    // The read must still succeed after a comment line this long.
    ASSERT_TRUE(read_konfig_cfg());
    EXPECT_EQ(g_konfig().a, 7);
    EXPECT_EQ(g_konfig().language, 3);  // "L:1" is inside the comment line
    EXPECT_EQ(g_konfig().m, 2);
}

TEST_F(hostile_files, newest_file_takes_regular_files_only)
{
    const QString dir = data_file("update");
    QDir().mkpath(dir);
    write(dir + "/f252_01.hex", "a");
    const QByteArray d = QFile::encodeName(dir);
    // Every decoy below (a FIFO, a dangling link, a hidden file, a folder) sorts after f252_02 by
    // name, so each must be skipped for f252_02 to be the answer.
    ASSERT_EQ(::mkfifo((d + "/f252_09.hex").constData(), 0644), 0);
    ASSERT_EQ(::symlink((d + "/nowhere").constData(), (d + "/f252_08.hex").constData()), 0);
    write(dir + "/.f252_07.hex", "hidden");
    ASSERT_TRUE(QDir().mkpath(dir + "/f252_06.hex"));
    ASSERT_EQ(::symlink((d + "/f252_01.hex").constData(), (d + "/f252_02.hex").constData()), 0);
    QString name;
    // The name is expected back without folder or ".hex" extension.
    ASSERT_TRUE(find_newest_file(dir, "f252_*.hex", name));
    EXPECT_EQ(name, "f252_02");  // a link to a regular file counts
}

namespace {

// Every entry of a folder with what it is and holds, links not followed.
std::map<std::string, std::string> snapshot(const QString& dir)
{
    // Entries are keyed by name, so two snapshots compare equal whatever order the folder listing
    // returns.
    std::map<std::string, std::string> m;
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot)) {
        std::string what;
        if (fi.isSymLink()) {
            what = "link -> " + fi.symLinkTarget().toStdString();
        } else if (fi.isFile()) {
            QFile f(fi.filePath());
            // Permission bits are part of the description, so a save that changes only a file's
            // mode still shows up as a difference; an unreadable file is recorded as "?".
            what = "file " + std::to_string(fi.permissions()) + ": " +
                   (f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("?"));
        } else {
            what = "other";
        }
        m[fi.fileName().toStdString()] = what;
    }
    return m;
}

// Checks the effective user id, since that decides whether permission bits and mounting apply.
bool root() { return ::geteuid() == 0; }

}  // namespace

TEST_F(hostile_files, saves_keep_the_old_file_and_every_other_file_when_they_fail)
{
    struct saver {
        const char* name;
        // Saves `content` to `path`; true on success.
        std::function<bool(const QString& path, const QByteArray& content)> save;
    };
    const std::vector<saver> savers = {
        {"replace_file", [](const QString& path, const QByteArray& c) { return replace_file(path, c).ok; }},
        {"program file",
         [](const QString& path, const QByteArray& c) {
             // The content becomes the name of function 0 in a reset image, so a successful write
             // produces a file different from "old contents"; a result of 0 means success.
             reset_config_image(g_config_image());
             g_config_image().function(0).set_in_use(true);
             g_config_image().function(0).set_name(c.toStdString());
             return write_file_with_permissions(path) == 0;
         }},
        {"scanner parameter file",
         [](const QString& path, const QByteArray& c) {
             g_scanner_params().source = source_file;
             g_scanner_params().file_name = path;
             g_scanner_params().user.clear();
             // At most 15 bytes are copied into the cleared user block; "NEW" fills 3 of them.
             std::memcpy(g_scanner_params().user.bytes.data(), c.constData(), size_t(std::min(c.size(), 15)));
             error_record e;
             return send_scanner_parameters(false, e);
         }},
    };
    struct row {
        const char* name;
        // Prepares the folder; returns the path to save to, empty to skip the row.
        std::function<QString(const QString& dir, const QByteArray& old)> prepare;
        // Whether the save is expected to report success in this row.
        bool succeeds;
    };
    const std::vector<row> rows = {
        {"read-only target",
         [](const QString& dir, const QByteArray& old) {
             const QString p = dir + "/target";
             write(p, old);
             // Only owner and group read bits remain, so the file has no write permission for
             // anyone.
             QFile(p).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
             return p;
         },
         false},
        {"symbolic link to the target",
         [](const QString& dir, const QByteArray& old) {
             write(dir + "/real", old);
             ::symlink("real", QFile::encodeName(dir + "/target").constData());
             return dir + "/target";
         },
         true},
        {"links planted at temporary names",
         [](const QString& dir, const QByteArray& old) {
             write(dir + "/target", old);
             write(dir + "/victim", "victim");
             const QByteArray t = QFile::encodeName(dir + "/target");
             const QByteArray v = QFile::encodeName(dir + "/victim");
             // Four likely temporary names, one with this process id, each link to victim. A save
             // that wrote through any of them would change victim, which the snapshot comparison
             // then catches.
             for (const QByteArray& name : {t + ".tmp", t + ".tmp" + QByteArray::number(::getpid()), t + "~", t + ".new"})
                 ::symlink(v.constData(), name.constData());
             return dir + "/target";
         },
         true},
        {"250-character name",
         [](const QString& dir, const QByteArray& old) {
             // 246 n's plus ".cdx" make 250 characters, a few below the usual 255-byte limit for
             // one name on Linux file systems, so adding a suffix to the name can exceed it.
             const QString p = dir + "/" + QString(246, 'n') + ".cdx";
             write(p, old);
             return p;
         },
         true},
        {"target in a folder that cannot be written",
         [](const QString& dir, const QByteArray& old) {
             if (root())
                 return QString();  // root writes any folder
             write(dir + "/target", old);
             // With only read and search bits for the owner, the folder can be listed and its
             // files reached, but no entry in it can be created, renamed or removed.
             QFile(dir).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return dir + "/target";
         },
         false},
        {"full file system",
         [](const QString& dir, const QByteArray& old) {
             // Mounting a 64 KiB tmpfs over the folder needs root; if either the root check or the
             // mount fails, the row is skipped through the empty path.
             if (!root() || ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=64k") != 0)
                 return QString();
             write(dir + "/target", old);
             // Fill what is left.
             QFile fill(dir + "/fill");
             fill.open(QIODevice::WriteOnly);
             const QByteArray block(4096, 'f');
             // Blocks of 4 KiB are written until a write or flush comes up short, which leaves the
             // small file system full before the save runs.
             while (fill.write(block) == block.size() && fill.flush()) {
             }
             fill.close();
             return dir + "/target";
         },
         false},
    };
    for (const saver& s : savers) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(s.name) + " / " + r.name);
            const QString dir = q(data.file("save"));
            ASSERT_TRUE(QDir().mkpath(dir));
            // What a save of `content` writes, to compare the target with afterwards.
            const QByteArray old = "old contents";
            const QString path = r.prepare(dir, old);
            // A skipped row still removes the folder, so the next row starts empty.
            if (path.isEmpty()) {
                std::printf("skipped: %s / %s (%s)\n", s.name, r.name,
                            root() ? "root writes any folder, or no tmpfs could be mounted"
                                   : "needs root to mount a small tmpfs");
                QDir(dir).removeRecursively();
                continue;
            }
            const auto before = snapshot(dir);
            const bool ok = s.save(path, "NEW");
            EXPECT_EQ(ok, r.succeeds);
            const auto after = snapshot(dir);
            if (!ok) {
                // On failure every entry, including the old target and any link, must match the
                // snapshot exactly.
                EXPECT_EQ(after, before);
            } else {
                // Only the file the name leads to changed, and a link stays a link.
                const QString written = QFileInfo(path).canonicalFilePath();
                // rfind at position 0 tests whether the description starts with "link", so a name
                // that was a link before must still be a link after the save.
                EXPECT_EQ(QFileInfo(path).isSymLink(), before.at(QFileInfo(path).fileName().toStdString())
                                                               .rfind("link", 0) == 0);
                for (const auto& [name, what] : before) {
                    if (QFileInfo(dir + "/" + QString::fromStdString(name)).canonicalFilePath() == written)
                        continue;
                    // An entry that vanished is reported as "gone", so the failure names it
                    // instead of throwing from at().
                    EXPECT_EQ(after.count(name) ? after.at(name) : "gone", what) << name;
                }
                // Equal sizes, together with the unchanged entries, mean the save left no extra
                // file in the folder.
                EXPECT_EQ(after.size(), before.size());  // no temporary file left behind
                EXPECT_NE(read(written), old);
            }
            // The owner's write bit is restored before the unmount and the removal, so the folder
            // from the unwritable-folder row can be emptied. Unmounting a folder that was never
            // mounted fails, and its result is ignored.
            QFile(dir).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
            // Removing the whole folder gives each saver and row pair a fresh folder.
            QDir(dir).removeRecursively();
        }
    }
}
