#pragma once

#include <cstdio>
#include <string_view>

// stdio streams that need no file: a text read as a file, and a stream that keeps nothing written
// to it. Neither needs /dev/null, which a confined or broken system may not have. Each returns
// null, with errno set, where the C library cannot make one.

// A stream that reads `text`, which must outlive it.
std::FILE* reading_stream(std::string_view text);
// A stream that takes every byte written to it and keeps none.
std::FILE* discarding_stream();
