/*
 * Wraps txt_label and txt_message in QString, reading their bytes as Latin-1.
 */
#include "core/text/text_strings.h"

#include "core/text/text_tables.h"

namespace txt {

QString label(long n, bool remove_amp) { return QString::fromLatin1(txt_label(n, remove_amp).c_str()); }

QString plain_label(long n) { return label(n, true); }

QString message(long n) { return QString::fromLatin1(txt_message(n).c_str()); }

}  // namespace txt
