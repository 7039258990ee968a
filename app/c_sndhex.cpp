#include "app/c_sndhex.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <chrono>
#include <vector>

#include "platform/child_process.h"

sndhex_limits& g_sndhex_limits()
{
    static sndhex_limits l;
    return l;
}

c_sndhex::c_sndhex(QObject* parent) : QThread(parent) {}

c_sndhex::~c_sndhex() { wait(); }

void c_sndhex::set_command(const QString& command) { command_ = command; }

bool c_sndhex::get_result(int32_t& run_state, int32_t& exit_code, QString& error_text) const
{
    run_state = runState_;
    exit_code = exitCode_;
    error_text = errorText_;
    return runState_ == sndhex_ok && exitCode_ == 0;
}

QList<QByteArray> c_sndhex::take_output()
{
    QMutexLocker lock(&chunkLock_);
    QList<QByteArray> out;
    out.swap(chunks_);
    return out;
}

void c_sndhex::add_output(const std::string& chunk)
{
    if (chunk.empty())
        return;
    qDebug("%s", chunk.c_str());
    bool first = false;
    {
        QMutexLocker lock(&chunkLock_);
        first = chunks_.isEmpty();
        chunks_.append(QByteArray(chunk.data(), int(chunk.size())));
    }
    // Only the first chunk since the last take wakes the window: the rest wait with it, and a
    // dump in hundreds of pieces a second does not post hundreds of events to the window.
    if (first)
        emit sndHexOutput();
}

void c_sndhex::on_finished(int exitCode)
{
    qDebug("Slot on_finished exitCode: %d", exitCode);
    exitCode_ = exitCode;
}

void c_sndhex::run()
{
    const sndhex_limits limits = g_sndhex_limits();
    qDebug("c_sndhex Start-Cmd: %s", command_.toUtf8().constData());
    exitCode_ = 0;
    runState_ = sndhex_ok;
    errorText_.clear();

    std::vector<std::string> argv;
    for (const QString& a : QProcess::splitCommand(command_))
        argv.push_back(QFile::encodeName(a).toStdString());
    platform::child_process child;
    int error = 0;
    // The texts of a child that does not start, does not end in time or crashes are those the
    // user has always read in the error box.
    if (argv.empty() || argv.front().empty()) {
        runState_ = sndhex_not_started;
        errorText_ = QStringLiteral("No program defined");
    } else if (!child.start(argv, error)) {
        runState_ = sndhex_not_started;
        errorText_ = QStringLiteral("execvp: ") + qt_error_string(error);
    }
    if (runState_ == sndhex_not_started) {
        qDebug("c_sndhex Error P_ERRS_START");
    } else {
        // flashcli gets no input (its standard input reads end of file): a setting it would
        // have to ask for ends it at once instead of after the end limit.
        const auto deadline = platform::child_process::clock::now() + std::chrono::milliseconds(limits.end_ms);
        for (;;) {
            std::string chunk;
            const platform::child_process::event e = child.wait(chunk, deadline);
            add_output(chunk);
            if (e == platform::child_process::event::ended)
                break;
            if (e == platform::child_process::event::timed_out) {
                runState_ = sndhex_not_ended;
                qDebug("c_sndhex Error P_ERRS_FINISHED");
                errorText_ = QStringLiteral("Process operation timed out");
                // A child left running would keep the controller's USB interface while the
                // program talks to it again, and a retry would start a second one beside it.
                child.kill_and_reap(5000);
                break;
            }
        }
        if (runState_ == sndhex_ok) {
            // A child ended by a signal has failed, whatever it printed: its code is the
            // signal's number.
            on_finished(child.exit_code());
            if (child.signalled()) {
                errorText_ = QStringLiteral("Process crashed");
                if (exitCode_ == 0)
                    exitCode_ = 255;
            }
        }
    }
    QThread::msleep(static_cast<unsigned long>(limits.settle_ms));
    // What a process the child left behind wrote meanwhile.
    std::string rest;
    child.read_available(rest);
    add_output(rest);

    emit sndHexFinished(runState_, exitCode_, errorText_);
    qDebug("c_sndhex::run End");
}
