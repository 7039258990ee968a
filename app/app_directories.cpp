/*
 * Checks that the application and data directory names each fit within a byte limit once encoded.
 */
#include "app/app_directories.h"

#include <QByteArray>
#include <QFile>

namespace {

// Measures encoded bytes rather than characters, so a non-ASCII name can exceed the limit sooner.
bool fits(const QString& dir) { return size_t(QFile::encodeName(dir).size()) <= max_directory_name_bytes; }

}  // namespace

bool directory_names_fit(const QString& app_dir, const QString& data_dir) { return fits(app_dir) && fits(data_dir); }
