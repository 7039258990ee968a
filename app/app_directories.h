// The start-up's check of the names of the application and data directories.
#pragma once
#include <QString>
#include <cstddef>

// The longest name of either directory the program starts with, in bytes of the system's
// 8-bit file-name encoding.
constexpr std::size_t max_directory_name_bytes = 575;

// True when the names of both directories are at most max_directory_name_bytes long.
bool directory_names_fit(const QString& app_dir, const QString& data_dir);
