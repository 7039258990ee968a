// The text tables' labels and messages as QStrings (Latin-1), for windows, boxes, tool tips
// and printouts. Every page reaches the tables through these.
#pragma once
#include <QString>

namespace txt {
// A label as a control shows it, with its "&" mnemonic marker; empty when there is none.
QString label(long n, bool remove_amp = false);
// A label without its "&" markers: for titles, tool tips, list items and printouts.
QString plain_label(long n);
// A message; empty when there is none.
QString message(long n);
}  // namespace txt
