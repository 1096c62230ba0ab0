#ifndef TESTS_ICON_WRITER_H
#define TESTS_ICON_WRITER_H
/* The icon files the tests write, by the names they know them by (qvtest::). */
#include <iconfile/IconWriter.h>

namespace qvtest {
using namespace iconfile;
} // namespace qvtest

#endif
