// The description texts the benchmarks compile. Each is made the same
// way on every run, so figures from different runs compare.
#pragma once

#include <cstddef>
#include <string>

// A description as a model's description file is written: comments, the
// scalar statements, a few entries in most lists, forms for twenty
// paper sizes; CR LF line ends. About 5 KB.
std::string RealisticDescription();

// Every list full (16, 32 or 64 entries), both names at 127 characters
// and every other text at 79, so the image is as large as it gets.
std::string MaximalDescription();

// The realistic description with blankLines blank lines (empty, blanks,
// tabs; CR LF, LF and lone CR) spread between its lines.
std::string DescriptionWithBlankLines(int blankLines);

// Comment lines of 20 to 120 characters, LF ended, up to exactly bytes.
std::string CommentLines(size_t bytes);
