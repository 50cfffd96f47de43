// printf-style formatting in the C locale, with '%p' printed as 16 upper-case
// hex digits like the original system.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace plat {

int FormatV(char* out, size_t size, const char* format, va_list args);
int Format(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
double ParseDouble(const char* text);      // strtod in the C locale
// The same, with *end set past the number (to text when there is none).
double ParseDouble(const char* text, const char** end);

}  // namespace plat
