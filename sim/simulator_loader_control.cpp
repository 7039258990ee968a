// The control commands of the simulated boot loader: its memory, its timing, its log and
// the faults of its transfers. A new command is one row.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "sim/simulator.h"
#include "sim/simulator_control.h"

namespace sim {
namespace {

// Appends one byte per pair of hex digits, so "0aFF" pushes 0x0A and 0xFF. An odd length or a
// non-hex character fails, but bytes decoded before the bad pair stay in `out`. Empty text
// succeeds and appends nothing. The uint8_t cast keeps negative char values away from isxdigit.
bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& out)
{
    if (text.size() % 2)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        if (!std::isxdigit(uint8_t(text[i])) || !std::isxdigit(uint8_t(text[i + 1])))
            return false;
        out.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return true;
}

// parse_number is reached only when the word starts with the key followed by '='. For key "at",
// "at=3" parses "3", while "attimes=3" and "at3" do not match.
bool key_value(const std::string& word, const char* key, long& v)
{
    std::string k = std::string(key) + "=";
    return word.compare(0, k.size(), k) == 0 && parse_number(word.substr(k.size()), v);
}

// Every command casts addresses to uint32_t for the loader memory, so a negative or larger long is
// refused here rather than wrapped.
bool is_address(long a) { return a >= 0 && a <= 0xFFFFFFFFL; }

}  // namespace

// The table is a function-local static built on first call and returned by reference. Each row is
// a name, an argument synopsis and a handler. A handler fills c.result, c.out or c.error and
// returns false for a refused call; being in a member function, it reaches members such as loader_
// and sdo_.
const std::vector<simulator::control_command>& simulator::loader_commands()
{
    using call = control_call;
    static const std::vector<control_command> table = {
        {"personality", "", [](simulator& s, call& c) {
             // The profile name is reported only while the loader says the application runs;
             // otherwise the reply is "loader".
             c.result = s.loader_.application() ? "application " + s.world_.profile_name : std::string("loader");
             return true;
         }},
        {"memory-write", "<address> <hex bytes>", [](simulator& s, call& c) {
             long a = 0;
             std::vector<uint8_t> bytes;
             // c.w starts with the command word, so the three words are the name, the address and
             // one run of hex digits without spaces.
             if (c.w.size() != 3 || !c.numbers({&a}) || !is_address(a) || !parse_hex_bytes(c.w[2], bytes))
                 return false;
             s.loader_.memory().write(uint32_t(a), bytes.data(), bytes.size());
             return true;
         }},
        {"memory-read", "<address> <count up to 4096>", [](simulator& s, call& c) {
             long a = 0, n = 0;
             // The 4096-byte cap limits the reply to 8192 hex characters; a count of 0 gives an
             // empty result.
             if (c.w.size() != 3 || !c.numbers({&a, &n}) || !is_address(a) || n < 0 || n > 4096)
                 return false;
             // Two digits plus the terminator fill x exactly, so "%02X" of one byte never
             // truncates.
             char x[4];
             for (uint8_t v : s.loader_.memory().read(uint32_t(a), uint32_t(n))) {
                 std::snprintf(x, sizeof x, "%02X", v);
                 c.result += x;
             }
             return true;
         }},
        {"memory-save", "<address> <count> <file>", [](simulator& s, call& c) {
             long a = 0, n = 0;
             // The 64 MiB cap (64 << 20 = 67108864) bounds the buffer read before the file is
             // written.
             if (c.w.size() != 4 || !c.numbers({&a, &n}) || !is_address(a) || n < 0 || n > (64L << 20))
                 return false;
             std::vector<uint8_t> bytes = s.loader_.memory().read(uint32_t(a), uint32_t(n));
             // An existing file is replaced. A failed open leaves the stream failed, so the write
             // does nothing and the check below reports it with the same message as a failed
             // write.
             std::ofstream f(c.w[3], std::ios::binary | std::ios::trunc);
             f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
             if (!f)
                 c.error = "cannot write " + c.w[3];
             return bool(f);
         }},
        {"memory-load", "<address> <file>", [](simulator& s, call& c) {
             long a = 0;
             if (c.w.size() != 3 || !c.numbers({&a}) || !is_address(a))
                 return false;
             std::ifstream f(c.w[2], std::ios::binary);
             if (!f) {
                 c.error = "cannot read " + c.w[2];
                 return false;
             }
             // The extra parentheses stop this from parsing as a function declaration.
             // istreambuf_iterator reads raw bytes without formatting; an empty file writes
             // nothing and answers "0".
             std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
             s.loader_.memory().write(uint32_t(a), bytes.data(), bytes.size());
             c.result = std::to_string(bytes.size());
             return true;
         }},
        {"erase-delay", "<ms per sector>", [](simulator& s, call& c) {
             long ms = 0;
             if (c.w.size() != 2 || !c.numbers({&ms}) || ms < 0 || ms > 600000)
                 return false;
             s.loader_.set_erase_delay(uint32_t(ms));
             return true;
         }},
        {"restart-delays", "<D1 ms> <D2 ms>", [](simulator& s, call& c) {
             long d1 = 0, d2 = 0;
             // Both values are checked before either is stored, so a bad D2 leaves D1 unchanged
             // too. 600000 ms is the ceiling shared with erase-delay and fault ms.
             if (c.w.size() != 3 || !c.numbers({&d1, &d2}) || d1 < 0 || d2 < 0 || d1 > 600000 || d2 > 600000)
                 return false;
             s.restartD1Ms_ = uint32_t(d1);
             s.restartD2Ms_ = uint32_t(d2);
             return true;
         }},
        {"flash-start", "<n>", [](simulator& s, call& c) {
             long n = 0;
             // The range matches the uint16_t the loader takes.
             if (c.w.size() != 2 || !c.numbers({&n}) || n < 0 || n > 0xFFFF)
                 return false;
             s.loader_.set_flash_start(uint16_t(n));
             return true;
         }},
        {"firmware", "0|1", [](simulator& s, call& c) {
             // Only the exact words "0" and "1" are accepted; "01" or "true" are refused.
             if (c.w.size() != 2 || (c.w[1] != "0" && c.w[1] != "1"))
                 return false;
             s.loader_.set_firmware_present(c.w[1] == "1");
             return true;
         }},
        {"loader-log", "", [](simulator& s, call& c) {
             // The log goes to c.out, not c.result.
             c.out = s.loader_.log();
             return true;
         }},
        {"loader-log-clear", "", [](simulator& s, call&) {
             s.loader_.clear_log();
             return true;
         }},
        {"loader-fault", "drop|abort|toggle|duplicate|delay|unplug|index|confirm [at=N] [times=N] [reason=R] [ms=N] [replug=N]",
         [](simulator& s, call& c) {
             // The order is the index into both tables below: 0..3 map to server faults and 4..7
             // map to front-end faults at k - 4. A new kind must be added in step with them.
             static const char* const kinds[] = {"drop",  "abort",  "toggle", "duplicate",
                                                 "delay", "unplug", "index",  "confirm"};
             int kind = -1;
             // The size test in the loop condition keeps c.w[1] from being read when only the name
             // was given. kind then stays -1 and the error is left empty.
             for (int k = 0; k < 8 && c.w.size() >= 2; ++k)
                 if (c.w[1] == kinds[k])
                     kind = k;
             if (kind < 0) {
                 c.error = c.w.size() >= 2 ? "unknown fault " + c.w[1] : std::string();
                 return false;
             }
             // By default the fault hits the next request once, with reason wrong_parameters and
             // no delay. replug -1 is stored unchanged in replug_ms.
             long at = 1, times = 1, reason = boot_reason::wrong_parameters, ms = 0, replug = -1;
             // Every extra word must match a key, and a later word overrides an earlier one, so
             // "at=2 at=5" gives 5. Any unmatched word fails the command before anything is
             // injected.
             for (size_t i = 2; i < c.w.size(); ++i)
                 if (!(key_value(c.w[i], "at", at) || key_value(c.w[i], "times", times) ||
                       key_value(c.w[i], "reason", reason) || key_value(c.w[i], "ms", ms) ||
                       key_value(c.w[i], "replug", replug))) {
                     c.error = "bad argument " + c.w[i];
                     return false;
                 }
             // All keys are checked whatever the kind, so ms is checked even for drop. reason must
             // fit the uint8_t it is stored as.
             if (at < 1 || times < 1 || reason < 0 || reason > 255 || ms < 0 || ms > 600000) {
                 c.error = "value out of range";
                 return false;
             }
             // `at` counts from the next transfer request.
             uint32_t from = s.sdo_.requests() + uint32_t(at);
             // Server faults get one entry per affected request. With 10 requests made, at=2
             // times=3 injects entries for requests 12, 13 and 14.
             if (kind <= 3) {
                 static const boot_fault::kind_t server_kind[] = {boot_fault::no_reply, boot_fault::aborted,
                                                                  boot_fault::toggle_error, boot_fault::duplicate_reply};
                 for (long t = 0; t < times; ++t)
                     s.sdo_.inject({server_kind[kind], from + uint32_t(t), uint8_t(reason)});
                 return true;
             }
             // Front-end faults are one record that carries the count in times, rather than one
             // entry per request.
             static const sdo_fault::kind_t front_end_kind[] = {sdo_fault::delay, sdo_fault::unplugged,
                                                                sdo_fault::wrong_index, sdo_fault::confirm_one};
             sdo_fault f;
             f.kind = front_end_kind[kind - 4];
             f.from = from;
             f.times = uint32_t(times);
             f.ms = uint32_t(ms);
             f.replug_ms = int32_t(replug);
             s.sdoFaults_.push_back(f);
             return true;
         }},
        {"loader-faults-clear", "", [](simulator& s, call&) {
             // Both lists are emptied: the server's injected entries and the front-end records.
             s.sdo_.clear_faults();
             s.sdoFaults_.clear();
             return true;
         }},
    };
    return table;
}

}  // namespace sim
