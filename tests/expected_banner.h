// The banner that every run prints first, typed out line by line so that
// the tests do not take it from the program they check.

#ifndef QUILLET_TESTS_EXPECTED_BANNER_H_
#define QUILLET_TESTS_EXPECTED_BANNER_H_

#include <string_view>

namespace quillet::testing {

// Sixteen lines; the indented ones stand under the text after "Please note: ".
// clang-format off
inline constexpr std::string_view kExpectedBanner =
    "\n"
    "Quillet v0.1\n"
    "\n"
    "Converts WATCOM .IHP files into the following ASCII files:\n"
    "\n"
    "             FILE.TOC: Table of Contents (With 'page' numbers)\n"
    "             FILE.TXT: The actual text\n"
    "             FILE.IDX: Index (With 'page' numbers)\n"
    "\n"
    "Please note: Topics in Table of Contents are sometimes too long\n"
    "             to fit on one line. You may want to edit this file\n"
    "             in a text editor before printing it out.\n"
    "\n"
    "             This program is SLOW. It was written for functionality -\n"
    "             not for speed.\n"
    "\n";
// clang-format on

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_EXPECTED_BANNER_H_
